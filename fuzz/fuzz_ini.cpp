// Fuzz target of the ini-record reader of the file layer (the sectioned
// key/value text of remote document indexes, platform/file_ini.cpp): the
// first byte is the text encoding the lines are read in (any byte, so
// indexes without a table of their own are read too), the rest is the
// text.  Every record handed to the callback is checked against what the
// reader promises (platform/file.h); a broken promise stops the run.
// Linked with libFuzzer it is fuzz_ini, with replay_main.cpp the corpus
// replay of the tests; the seed corpus is written by make_corpus
// (seeds_ini.h).
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/stream.h"
#include "platform/file.h"

namespace {

void ExitProc() {
    std::fprintf(stderr, "the engine asked to exit the process\n");
    std::abort();
}

bool IsSpace(UniChar u) { return u == ' ' || (u >= '\t' && u <= '\r'); }

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "ini record: %s\n", what);
    std::abort();
}

// Reads the whole string, so that one without its terminator is the
// sanitizer's to see; answers its length.
size_t Checked(const UniChar* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

TnqErr Check(const OSIniRecord* record, void* refcon) {
    ++*static_cast<uint32_t*>(refcon);
    if (!record || !record->name) Broken("no record or no name");
    const size_t name = Checked(record->name);
    if (record->kind == kOSIniSection) {
        if (record->value) Broken("a section with a value");
    } else if (record->kind == kOSIniKeyValue) {
        if (!record->value) Broken("a key without a value");
        const size_t value = Checked(record->value);
        for (size_t i = 0; i < value; ++i)
            if (record->value[i] == '\n') Broken("a line feed left in a value");
        if (name > 0 && (IsSpace(record->name[0]) || IsSpace(record->name[name - 1])))
            Broken("white space around a key");
    } else {
        Broken("a record of another kind");
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_NUMERIC, "C");
    Mem_Init(&ExitProc);
    Stream_Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    StreamID stream = 0;
    if (Stream_OpenMemoryCopy(data + 1, static_cast<uint32_t>(size - 1), 1, &stream)) return 0;
    uint32_t records = 0;
    OS_ReadIniRecords(stream, data[0], &Check, &records);
    Stream_Dispose(stream);
    return 0;
}
