// What the drawing tests share: pixels read back from image contexts, and
// object records built by hand for kinds whose modules are not in yet.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "platform/gctx.h"

namespace draw_test {

struct Rgba {
    int r, g, b, a;
};

inline Rgba PixelAt(const GCtx* gc, int x, int y) {
    uint8_t p[4] = {};
    EXPECT_TRUE(GCtx_ReadPixel(gc, x, y, p)) << x << "," << y;
    return {p[0], p[1], p[2], p[3]};
}

inline Rgba Of(const RGBColorStruct& c) { return {c.red >> 8, c.green >> 8, c.blue >> 8, 255}; }

inline bool Near(Rgba got, Rgba want, int tolerance = 8) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

inline ::testing::AssertionResult PixelIs(const GCtx* gc, int x, int y, Rgba want, int tolerance = 8) {
    const Rgba got = PixelAt(gc, x, y);
    if (Near(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << got.r << "," << got.g << "," << got.b
                                         << "," << got.a << ", not " << want.r << "," << want.g << "," << want.b << ","
                                         << want.a;
}

// Pixels of the rectangle [x, x + w) x [y, y + h) near a colour (alpha at
// least 64), and those touched at all.
inline int CountNear(const GCtx* gc, int x, int y, int w, int h, Rgba want, int tolerance = 40) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            uint8_t p[4];
            if (!GCtx_ReadPixel(gc, i, j, p) || p[3] < 64) continue;
            if (std::abs(p[0] - want.r) < tolerance && std::abs(p[1] - want.g) < tolerance &&
                std::abs(p[2] - want.b) < tolerance)
                ++n;
        }
    return n;
}

inline int CountTouched(const GCtx* gc, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            uint8_t p[4];
            if (GCtx_ReadPixel(gc, i, j, p) && p[3] != 0) ++n;
        }
    return n;
}

// An object record of a kind with its class data, zero-filled, shown,
// unselected, opaque, in a colour: the record and the class data lie one
// after the other as GObj_ClassData expects.
template <typename Data>
class TestObject {
public:
    TestObject(uint32_t kind, RGBColorStruct color = {0, 0, 0xFFFF}) {
        static_assert(offsetof(Record, data) == sizeof(GObjectStruct));
        record_ = std::make_unique<Record>();
        std::memset(static_cast<void*>(record_.get()), 0, sizeof(Record));
        GObjectStruct& o = record_->object;
        o.d.kind = kind;
        o.d.alpha = 1.0f;
        o.d.color = color;
        o.d.render.line.width = 1;
        o.d.render.line.stroke = 2;
        o.d.render.point.style = 1;
        o.prevGObj = o.nextGObj = o.nextSelGObj = o.nextArg = kNotListed;
        o.geomExists = 1;
    }
    GObjRef obj() { return &record_->object; }
    Data* data() { return &record_->data; }
    operator GObjRef() { return obj(); }

private:
    struct Record {
        GObjectStruct object;
        Data data;
    };
    std::unique_ptr<Record> record_;
};

}  // namespace draw_test
