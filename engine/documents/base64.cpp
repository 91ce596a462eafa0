/*
 * Turns bytes into Base64 text with a small state machine held by the caller. Base64_InitEncoder
 * must come first, then Base64_EncodeBlock for the pieces in order. Base64_EncodeBlockEnd flushes
 * what is left and resets the state for another text.
 */
#include "engine/documents/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void Base64_InitEncoder(Base64EncodeState* state) {
    state->step = 0;
    state->carry = 0;
}

char Base64_EncodeValue(uint32_t value) { return value < 64 ? kAlphabet[value] : '='; }

size_t Base64_EncodeBlock(const uint8_t* bytes, size_t length, char* out, Base64EncodeState* state) {
    size_t written = 0;
    uint32_t carry = static_cast<uint32_t>(state->carry) & 63;
    int32_t step = state->step;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t b = bytes[i];
        switch (step) {
        case 0:
            out[written++] = Base64_EncodeValue(b >> 2);
            // For byte 77, 77 >> 2 = 19 gives T and the low bits 01 become carry 16; if the input
            // ends there, the text is TQ==.
            carry = (b & 3) << 4;
            step = 1;
            break;
        case 1:
            out[written++] = Base64_EncodeValue(carry | b >> 4);
            carry = (b & 15) << 2;
            step = 2;
            break;
        default:
            out[written++] = Base64_EncodeValue(carry | b >> 6);
            out[written++] = Base64_EncodeValue(b & 63);
            carry = 0;
            step = 0;
            break;
        }
    }
    state->step = step;
    state->carry = static_cast<int32_t>(carry);
    return written;
}

size_t Base64_EncodeBlockEnd(char* out, Base64EncodeState* state) {
    size_t written = 0;
    if (state->step == 1 || state->step == 2) {
        out[written++] = Base64_EncodeValue(static_cast<uint32_t>(state->carry) & 63);
        out[written++] = '=';
        if (state->step == 1) out[written++] = '=';
    }
    Base64_InitEncoder(state);
    return written;
}

// 4 bytes give 4 + 4 = 8 characters, 3 give 4, and 0 give 0.
uint64_t Base64_EncodedLength(uint64_t n) { return n / 3 * 4 + (n % 3 ? 4 : 0); }
