// Writes the seed corpora of the fuzz targets, each into a folder of its
// own under the folder given (as fuzz/corpus/ holds them): documents saved
// by the book writer, formula texts copied from edit sessions and written
// by the template writer, and ini texts.  Only the targets named are
// written; without names every one.
//
//   make_corpus FOLDER [documents] [paste] [ini]
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/rand.h"
#include "fuzz/seeds_documents.h"
#include "fuzz/seeds_ini.h"
#include "fuzz/seeds_paste.h"

namespace {

void ExitProc() { std::abort(); }

struct Writer {
    std::filesystem::path folder;
    int written = 0;
    void operator()(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ++written;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER [documents] [paste] [ini]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Mem_Init(&ExitProc);
    book_support::EngineForDocuments();
    Prefs_InitAppPrefs(&Prefs_App(), 1);
    Rand_SetSeed(1);

    std::vector<std::string> targets(argv + 2, argv + argc);
    if (targets.empty()) targets = {"documents", "paste", "ini"};
    for (const std::string& target : targets) {
        Writer writer{std::filesystem::path(argv[1]) / target};
        std::filesystem::create_directories(writer.folder);
        if (target == "documents") {
            fuzz_seeds::ForEachSeed([&](const char* name, const std::vector<uint8_t>& bytes) { writer(name, bytes); });
        } else if (target == "paste") {
            fuzz_seeds_paste::ForEachSeed(std::ref(writer));
        } else if (target == "ini") {
            fuzz_seeds_ini::ForEachSeed(std::ref(writer));
        } else {
            std::fprintf(stderr, "no fuzz target is named %s\n", target.c_str());
            return 2;
        }
        std::printf("%d seeds written to %s\n", writer.written, writer.folder.c_str());
    }
    return 0;
}
