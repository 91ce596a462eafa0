// What the drawing tests share: pixels read back from image contexts, and
// object records built by hand for kinds whose modules are not in yet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// The channels of an image context's pixels, read once, with the sums of
// each over the 3 x 3 pixels about each pixel (pixels beyond the edge
// counting as the nearest inside).
class Pixels {
public:
    explicit Pixels(const GCtx* gc) : width_(GCtx_ImageWidth(gc)), height_(GCtx_ImageHeight(gc)) {
        const size_t n = static_cast<size_t>(width_) * height_ * 4;
        v_.resize(n);
        sums_.resize(n);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                uint8_t p[4];
                GCtx_ReadPixel(gc, x, y, p);
                for (int c = 0; c < 4; ++c) v_[index(x, y, c)] = p[c];
            }
        // Across, then down (the tests build without optimization: plain
        // loops over the arrays).
        std::vector<int> across(n);
        const int row = width_ * 4;
        for (int y = 0; y < height_; ++y) {
            const int* in = &v_[static_cast<size_t>(y) * row];
            int* out = &across[static_cast<size_t>(y) * row];
            for (int x = 0; x < width_; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int left = x > 0 ? x - 1 : 0, right = x + 1 < width_ ? x + 1 : x;
                    out[x * 4 + c] = in[left * 4 + c] + in[x * 4 + c] + in[right * 4 + c];
                }
        }
        for (int y = 0; y < height_; ++y) {
            const int up = y > 0 ? y - 1 : 0, down = y + 1 < height_ ? y + 1 : y;
            const int* a = &across[static_cast<size_t>(up) * row];
            const int* b = &across[static_cast<size_t>(y) * row];
            const int* d = &across[static_cast<size_t>(down) * row];
            int* out = &sums_[static_cast<size_t>(y) * row];
            for (int k = 0; k < row; ++k) out[k] = a[k] + b[k] + d[k];
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // A channel (red, green, blue, alpha) of the pixel nearest (x, y) inside.
    int at(int x, int y, int channel) const {
        return v_[index(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1), channel)];
    }
    // The mean of a channel over the 3 x 3 pixels about (x, y) inside.
    double mean(int x, int y, int channel) const { return sums_[index(x, y, channel)] / 9.0; }
    // Whether the 3 x 3 pixels about (x, y) inside are all of one colour.
    bool flat(int x, int y) const {
        for (int c = 0; c < 4; ++c)
            if (sums_[index(x, y, c)] != 9 * at(x, y, c)) return false;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                for (int c = 0; c < 4; ++c)
                    if (at(x + i, y + j, c) != at(x, y, c)) return false;
        return true;
    }

private:
    size_t index(int x, int y, int channel) const {
        return (static_cast<size_t>(y) * width_ + x) * 4 + channel;
    }
    int width_, height_;
    std::vector<int> v_, sums_;
};

// Two drawings of the same thing (image contexts of one size) alike within
// antialiasing: where the first is flat (inside fills, on the background)
// the same pixels, within 4 (the rounding of translucent colours read back
// unpremultiplied); along edges, where two rasterizers may place a
// hairline half a pixel apart or flatten a curve or not, the same colour
// over every 3 x 3 pixels, within 40, and no channel of a pixel more apart
// than 160 (a hairline through pixel centres moved by a pixel differs by
// 255).
inline ::testing::AssertionResult AlikeWithinAntialiasing(const GCtx* first, const GCtx* second) {
    const Pixels a(first), b(second);
    if (a.width() != b.width() || a.height() != b.height() || a.width() == 0)
        return ::testing::AssertionFailure() << "images of different sizes";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool flat = a.flat(x, y);
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(a.at(x, y, c) - b.at(x, y, c));
                const double m = std::fabs(a.mean(x, y, c) - b.mean(x, y, c));
                if ((flat && d > 4) || d > 160 || m > 40.0)
                    return ::testing::AssertionFailure()
                           << "channel " << c << " of pixel " << x << "," << y << ": " << a.at(x, y, c) << " against "
                           << b.at(x, y, c) << (flat ? " inside a flat area" : "") << ", 3 x 3 means " << a.mean(x, y, c)
                           << " against " << b.mean(x, y, c);
            }
        }
    return ::testing::AssertionSuccess();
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
