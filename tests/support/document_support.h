// The fixture and the chunk walker of the tests of documents.
//
//   DocumentTest  every built kind, the stream table, the tables reset
//                 before and after
//   Chunks        the chunks of a document after its magic, in order
//   U16At, ...    little-endian fields at byte offsets
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/book_support.h"
#include "tests/support/sketch_support.h"

namespace testing_support {

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetObjectTables();
        book_support::EngineForDocuments();
    }
    void TearDown() override { ResetObjectTables(); }
};

struct ChunkAt {
    size_t offset;  // of the chunk header
    uint32_t length;
    uint32_t tag;
};

inline std::vector<ChunkAt> Chunks(const std::vector<uint8_t>& bytes, size_t at = 4) {
    std::vector<ChunkAt> out;
    while (at + 8 <= bytes.size()) {
        uint32_t length = 0, tag = 0;
        std::memcpy(&length, &bytes[at], 4);
        std::memcpy(&tag, &bytes[at + 4], 4);
        out.push_back({at, length, tag});
        at += 8 + length + (length & 1);
    }
    return out;
}

inline size_t CountTag(const std::vector<ChunkAt>& chunks, uint32_t tag) {
    size_t n = 0;
    for (const ChunkAt& c : chunks) n += c.tag == tag;
    return n;
}

inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace testing_support
