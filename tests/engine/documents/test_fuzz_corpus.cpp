// The fuzz corpus replayed: every seed the writer made and every input the
// fuzzer once found harmful is read, saved and read again as the fuzz
// target does, under the sanitizers.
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
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "fuzz" / "corpus";
}

TEST(FuzzCorpus, EveryInputReadsSavesAndReadsAgain) {
    testing_support::ResetObjectTables();
    book_support::EngineForDocuments();
    const std::filesystem::path folder = CorpusFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0, opened = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        const TnqErr err = fuzz_book::ReadOne(bytes.data(), bytes.size());
        ++seeds;
        if (!TnqErr_IsFatal(err)) ++opened;
        // The seeds the writer made all open without a notice.
        if (entry.path().extension() == ".tnq") {
            EXPECT_EQ(err, 0u);
        }
    }
    EXPECT_GE(seeds, 4);
    EXPECT_GE(opened, 4);
    testing_support::ResetObjectTables();
}

}  // namespace
