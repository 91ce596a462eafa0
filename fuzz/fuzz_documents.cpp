// Fuzz target of the document reader: every input is opened as a
// document; one that opens is saved and opened again (book_harness.h).
// Linked with libFuzzer it is fuzz_documents, with replay_main.cpp the
// corpus replay of the tests.
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "fuzz/book_harness.h"
#include "tests/support/book_support.h"

namespace {

void ExitProc() {
    std::fprintf(stderr, "the engine asked to exit the process\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_documents";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Mem_Init(&ExitProc);
    book_support::EngineForDocuments();
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_book::ReadOne(data, size);
    return 0;
}
