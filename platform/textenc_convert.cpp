// The text conversions of the stream layer's readers and writers: whole
// blocks from one encoding to another, and line ends made CR.
#include <cstdint>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "platform/textenc.h"

Bool TextEnc_ConvertText(void** block, size_t count, Bool terminate, size_t* countOut,
                         int sourceEncoding, int destEncoding, uint32_t allocFlags, Bool* lossyOut) {
    if (countOut) *countOut = count;
    if (lossyOut) *lossyOut = 0;
    if (!block || (!*block && count > 0)) return 0;

    // Between two 8-bit encodings the text passes through UTF-16 in a block
    // of its own, so that a failed allocation cannot pass for an empty text.
    const void* source = *block;
    size_t items = count;
    int from = sourceEncoding;
    UniChar* middle = nullptr;
    Bool lossyIn = 0;
    if (sourceEncoding != kTextEncUTF16 && destEncoding != kTextEncUTF16) {
        items = TextEnc_ToUTF16(static_cast<const uint8_t*>(source), count, &middle, 0, sourceEncoding,
                                &lossyIn);
        if (!middle) return 0;
        source = middle;
        from = kTextEncUTF16;
    }

    const size_t unit = destEncoding == kTextEncUTF16 ? sizeof(UniChar) : 1;
    Bool lossy = 0;
    const size_t produced = TextEnc_Convert(nullptr, 0, destEncoding, source, items, from, &lossy);
    const size_t slots = produced + (terminate ? 1 : 0);
    void* out = slots <= SIZE_MAX / unit ? Mem_Allocate(slots ? slots * unit : 1, allocFlags) : nullptr;
    if (!out) {
        Mem_Free(middle);
        return 0;
    }
    const size_t written = TextEnc_Convert(out, produced, destEncoding, source, items, from, &lossy);
    if (terminate) {
        if (unit == 1) {
            static_cast<uint8_t*>(out)[written] = 0;
        } else {
            static_cast<UniChar*>(out)[written] = 0;
        }
    }
    Mem_Free(middle);
    Mem_Free(*block);
    *block = out;
    if (countOut) *countOut = written;
    if (lossyOut) *lossyOut = (lossy || lossyIn) ? 1 : 0;
    return 1;
}

UniChar* TextEnc_LineEndsToCR(const UniChar* string) {
    size_t length = 0;
    while (string && string[length]) ++length;
    // Never longer than the string: a CR LF pair only shrinks.
    auto* out = static_cast<UniChar*>(Mem_Allocate((length + 1) * sizeof(UniChar), 0));
    if (!out) return nullptr;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const UniChar u = string[i];
        if (u == '\r' && i + 1 < length && string[i + 1] == '\n') ++i;
        out[n++] = (u == '\n') ? UniChar('\r') : u;
    }
    out[n] = 0;
    return out;
}
