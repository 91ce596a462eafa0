// The seed documents of the document fuzz corpus, written by the book
// writer (fuzz/make_corpus.cpp), still open without a notice: a change of
// the format that leaves them behind shows here.  The whole corpus, the
// inputs the fuzzer once found harmful included, is replayed through the
// fuzz target itself (FuzzCorpus.documents).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/book_harness.h"
#include "tests/support/book_support.h"
#include "tests/support/sketch_support.h"

namespace {

std::filesystem::path CorpusFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "fuzz" /
           "corpus" / "documents";
}

TEST(FuzzSeeds, TheSeedDocumentsOpenWithoutANotice) {
    testing_support::ResetObjectTables();
    book_support::EngineForDocuments();
    const std::filesystem::path folder = CorpusFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".tnq") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(fuzz_book::ReadOne(bytes.data(), bytes.size()), 0u);
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
    testing_support::ResetObjectTables();
}

}  // namespace
