// The helpers of test_support.h; they need nothing above the foundation.
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>

namespace testing_support {

std::u16string U(const char* utf8) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t c = *p++;
        // Tested before 0xC0 because a three-byte lead also passes that test. E2 82 AC gives
        // 0x2000 | 0x80 | 0x2C = 0x20AC.
        if (c >= 0xE0) {
            c = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (c >= 0xC0) {
            c = ((c & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
        }
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) {
        uint32_t c = u;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Utf8(const UniChar* s) {
    // A null pointer gives an empty string, as does an immediate terminator.
    std::u16string t;
    while (s && *s) t.push_back(*s++);
    return Utf8(t);
}

FailAllocations::FailAllocations(long allowed, size_t minSize) : allowed_(allowed), minSize_(minSize) {
    Mem_SetFailureProc(&FailAllocations::Proc, this);
}

// Clears the procedure rather than restoring an earlier one, so lifetimes of two instances must
// not overlap.
FailAllocations::~FailAllocations() { Mem_SetFailureProc(nullptr, nullptr); }

// True makes the request fail. Failed requests are counted too.
bool FailAllocations::Proc(size_t size, void* refcon) {
    auto* self = static_cast<FailAllocations*>(refcon);
    ++self->requests_;
    if (self->allowed_ < 0) return size >= self->minSize_;
    // Requests of any size use up the allowance; minSize matters only afterwards. With allowed 2
    // and minSize 64, the third request fails only from 64 bytes up.
    if (self->allowed_ > 0) {
        --self->allowed_;
        return false;
    }
    return size >= self->minSize_;
}

void AbortOnEngineExit() {
    // Printed first because abort does not return.
    std::fprintf(stderr, "the engine asked to exit the process\n");
    std::abort();
}

}  // namespace testing_support
