// The main of a fuzz target built without libFuzzer: every file of the
// folders given goes once through the target's own entry, in name order,
// each in a block of exactly its size as the fuzzer hands inputs over.
// The tests replay each corpus this way under the sanitizers
// (tests/CMakeLists.txt), so that a fault found once stays mended.
//
//   fuzz_replay_NAME [-min=COUNT] FOLDER-OR-FILE...
//
// Exits 1 when fewer than COUNT inputs (default 1) were found: a corpus
// that went missing must not pass as an empty one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RunOne(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    // A block of its own, so that a read one byte past the input is the
    // sanitizer's to see.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(block.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    long minimum = 1;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-min=", 5) == 0) {
            minimum = std::strtol(argv[i] + 5, nullptr, 10);
            continue;
        }
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(path)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 1;
        }
    }
    for (const auto& path : inputs) {
        std::fprintf(stderr, "replaying %s\n", path.filename().c_str());
        RunOne(path);
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    if (static_cast<long>(inputs.size()) < minimum) {
        std::fprintf(stderr, "expected at least %ld inputs\n", minimum);
        return 1;
    }
    return 0;
}
