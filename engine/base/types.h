// Shared engine types.
//
// Every engine module includes this header.  The types are plain and
// trivially copyable so that records built from them can be allocated with
// Mem_Allocate, zero-filled, copied byte for byte and stored field by field.
//
//   INT_Point   { y, x }                     sketch pixels, 16-bit
//   INT_Rect    { top, left, bottom, right } inclusive bounds, 16-bit
//   RealPoint   { x, y }                     sketch pixels, doubles
//
// Note the two point orders: the integer point keeps y first, the real
// point keeps x first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdint>

// Error code: 0 none, 1..19 notices, above 19 fatal, 100 out of memory.
using TnqErr = uint32_t;

// The engine's 8-bit truth value, always 0 or 1.
using Bool = uint8_t;

// One UTF-16 code unit of an engine string.
using UniChar = char16_t;

// One signed 16-bit sketch coordinate.
using INT_Coord = int16_t;

struct INT_Point {
    INT_Coord y;
    INT_Coord x;
};

// Empty when bottom < top or right < left.
struct INT_Rect {
    INT_Coord top;
    INT_Coord left;
    INT_Coord bottom;
    INT_Coord right;
};

struct RealPoint {
    double x;
    double y;
};

// A colour as three 16-bit channels.
struct RGBColorStruct {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// Records of the object model; their layouts live with the object core.
struct GObjectStruct;
using GObjRef = GObjectStruct*;
struct Sketch;
