// Little-endian byte order: the one place stored integers are taken apart
// and put together.
//
// Every stored layout (documents, chunks, records, preference files) keeps
// its integers least significant byte first, whatever the machine's own
// order, and at any alignment:
//
//   value 0x11223344   ->   bytes  44 33 22 11
//
// Signed fields go through their unsigned form (static_cast), which keeps
// the two's-complement bits.
#pragma once

#include "engine/base/types.h"

inline constexpr uint16_t Bytes_GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline constexpr uint32_t Bytes_GetLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline constexpr uint64_t Bytes_GetLE64(const uint8_t* p) {
    return uint64_t{Bytes_GetLE32(p)} | uint64_t{Bytes_GetLE32(p + 4)} << 32;
}

inline constexpr void Bytes_PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline constexpr void Bytes_PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
