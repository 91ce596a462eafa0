#include "platform/textenc.h"

#include "engine/core/mem.h"

namespace {

// Decodes one UTF-8 sequence at bytes[i]; answers the code point, or
// 0xFFFD with *bad set for a malformed or truncated sequence (one byte is
// then consumed).
uint32_t DecodeUtf8(const uint8_t* bytes, size_t count, size_t& i, bool& bad) {
    uint8_t c = bytes[i];
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
        ++i;
        return c;
    } else if (c >= 0xC2 && c < 0xE0) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF5) {
        extra = 3;
        cp = c & 0x07;
    } else {
        bad = true;
        ++i;
        return 0xFFFD;
    }
    if (count - i <= extra) {
        bad = true;
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k <= extra; ++k) {
        uint8_t b = bytes[i + k];
        if ((b & 0xC0) != 0x80) {
            bad = true;
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        bad = true;
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

template <typename Unit>
size_t Emit(Unit** outPtr, size_t maxOut, Unit* scratch, size_t n, size_t& written, Unit* dest) {
    (void)outPtr;
    (void)scratch;
    for (size_t k = 0; k < n; ++k) {
        if (dest && written < maxOut) dest[written] = scratch[k];
        ++written;
    }
    return written;
}

}  // namespace

size_t TextEnc_ToUTF16(const uint8_t* bytes, size_t count, UniChar** outPtr, size_t maxOut,
                       int encodingIndex, Bool* lossyOut) {
    bool lossy = false;
    // Two passes: measure, then write (into a new block when asked).
    auto run = [&](UniChar* dest, size_t limit) {
        size_t written = 0;
        size_t i = 0;
        while (i < count) {
            uint32_t cp;
            if (encodingIndex == kTextEncUTF8) {
                cp = DecodeUtf8(bytes, count, i, lossy);
            } else {
                cp = bytes[i++];
                if (cp >= 0x80) {
                    cp = '?';
                    lossy = true;
                }
            }
            UniChar units[2];
            size_t n = 1;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                units[0] = static_cast<UniChar>(0xD800 | (cp >> 10));
                units[1] = static_cast<UniChar>(0xDC00 | (cp & 0x3FF));
                n = 2;
            } else {
                units[0] = static_cast<UniChar>(cp);
            }
            Emit<UniChar>(nullptr, limit, units, n, written, dest);
        }
        return written;
    };
    size_t total = run(nullptr, 0);
    if (outPtr) {
        if (!*outPtr) {
            auto* block = static_cast<UniChar*>(Mem_Allocate((total + 1) * sizeof(UniChar), 0));
            if (!block) {
                if (lossyOut) *lossyOut = lossy;
                return 0;
            }
            run(block, total);
            block[total] = 0;
            *outPtr = block;
        } else {
            total = run(*outPtr, maxOut);
            if (total > maxOut) total = maxOut;
        }
    }
    if (lossyOut) *lossyOut = lossy;
    return total;
}

size_t TextEnc_FromUTF16(const UniChar* text, size_t units, uint8_t** outPtr, size_t maxOut,
                         int encodingIndex, Bool* lossyOut) {
    bool lossy = false;
    auto run = [&](uint8_t* dest, size_t limit) {
        size_t written = 0;
        for (size_t i = 0; i < units; ++i) {
            uint32_t cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = '?';
                lossy = true;
            }
            uint8_t b[4];
            size_t n;
            if (encodingIndex != kTextEncUTF8) {
                if (cp >= 0x80) {
                    cp = '?';
                    lossy = true;
                }
                b[0] = static_cast<uint8_t>(cp);
                n = 1;
            } else if (cp < 0x80) {
                b[0] = static_cast<uint8_t>(cp);
                n = 1;
            } else if (cp < 0x800) {
                b[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
                b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                n = 2;
            } else if (cp < 0x10000) {
                b[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
                b[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                n = 3;
            } else {
                b[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                b[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                b[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                n = 4;
            }
            Emit<uint8_t>(nullptr, limit, b, n, written, dest);
        }
        return written;
    };
    size_t total = run(nullptr, 0);
    if (outPtr) {
        if (!*outPtr) {
            auto* block = static_cast<uint8_t*>(Mem_Allocate(total + 1, 0));
            if (!block) {
                if (lossyOut) *lossyOut = lossy;
                return 0;
            }
            run(block, total);
            block[total] = 0;
            *outPtr = block;
        } else {
            total = run(*outPtr, maxOut);
            if (total > maxOut) total = maxOut;
        }
    }
    if (lossyOut) *lossyOut = lossy;
    return total;
}
