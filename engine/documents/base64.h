// Base64: the standard encoding of RFC 4648 that turns the PNG bytes of
// pictures into the text of "data:" URLs.
//
// The encoder works block by block on caller buffers.  Its state carries
// an incomplete group of three input bytes from one block to the next, so
// a large picture can be encoded in pieces and the text is the same as
// for one block over the whole input:
//
//   step 0  at the start of a group     (nothing carried)
//   step 1  one byte of the group read  carry = its low 2 bits << 4
//   step 2  two bytes read              carry = the second's low 4 bits << 2
//
// The alphabet is A-Z a-z 0-9 + /, with "=" as padding; no line breaks.
#pragma once

#include "engine/base/types.h"

struct Base64EncodeState {
    int32_t step;   // 0, 1 or 2
    int32_t carry;  // 0..63, already shifted into place
};

void Base64_InitEncoder(Base64EncodeState* state);

// The alphabet character of value 0..63; "=" for anything larger.
char Base64_EncodeValue(uint32_t value);

// Encodes length bytes into out (no terminator) and answers the number of
// characters written (4 for every group completed); out needs room for
// 4 * (length / 3 + 1) characters.
size_t Base64_EncodeBlock(const uint8_t* bytes, size_t length, char* out, Base64EncodeState* state);

// Writes the last characters of an incomplete group with their padding
// (no terminator): 3 at step 1, 2 at step 2, none at step 0.  The state
// is back at the start afterwards.
size_t Base64_EncodeBlockEnd(char* out, Base64EncodeState* state);

// The characters of the whole text of n bytes (4 for every started group
// of 3), without the terminator.
uint64_t Base64_EncodedLength(uint64_t n);
