// Helpers shared by the test executables.
#pragma once

#include <string>

#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/types.h"

namespace testing_support {

// An engine string from ASCII or UTF-8 text (BMP characters only).
std::u16string U(const char* utf8);

// A std::string (UTF-8) from an engine string.
std::string Utf8(const UniChar* s);
std::string Utf8(const std::u16string& s);

// Makes heap requests fail while alive: the first `allowed` requests
// succeed, every later one fails (allowed < 0: fail every request whose
// size is at least minSize).
class FailAllocations {
public:
    explicit FailAllocations(long allowed, size_t minSize = 0);
    ~FailAllocations();
    long Requests() const { return requests_; }

private:
    static bool Proc(size_t size, void* refcon);
    long allowed_;
    size_t minSize_;
    long requests_ = 0;
};

// Restores the decimal separator a test changes.
struct DecimalSeparatorGuard {
    char saved = Num_GetDecimalSeparator();
    ~DecimalSeparatorGuard() { Num_SetDecimalSeparator(saved); }
};

// The exit procedure the test mains hand to Mem_Init: the engine never asks
// a test to exit, so it aborts with a message.
void AbortOnEngineExit();

}  // namespace testing_support
