// Writes the seed corpus of the document fuzz target: documents saved by
// the book writer, one file each, into the folder given.
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <string>

#include "engine/base/rand.h"
#include "fuzz/seeds.h"

namespace {
void ExitProc() { std::abort(); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Mem_Init(&ExitProc);
    book_support::EngineForDocuments();
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    Rand_SetSeed(1);
    int written = 0;
    fuzz_seeds::ForEachSeed([&](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ++written;
    });
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
