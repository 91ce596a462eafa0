/*
 * Answers which crop handles a picture shows and recolours pixel buffers in place. The moving
 * query answers no for every object and the anchored-flag update changes nothing. The functions
 * keep no state between calls, so they need no order among themselves.
 */
#include "engine/objects/picture.h"

#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"

namespace {

constexpr uint32_t kRelationPictureFree = 0;
constexpr uint32_t kRelationPictureCropped = 96;
constexpr uint32_t kRelationPicturePlaced = 97;

}  // namespace

Bool Picture_AllowsMoving(GObjRef) { return 0; }

void Picture_UpdateAnchoredFlag(GObjRef) {}

Bool Picture_GetCropHandleRange(GObjRef picture, int32_t* first, int32_t* last) {
    // Every refusal leaves first and last unwritten, so a caller may read them only after a 1.
    if (!picture || picture->d.kind != kKindPicture || picture->nextSelGObj == kNotListed || !picture->geomExists)
        return 0;
    const uint32_t relation = picture->d.relation;
    if (relation == kRelationPictureFree || relation == kRelationPicturePlaced) {
        *first = 0;
        *last = 3;
        return 1;
    }
    if (relation == kRelationPictureCropped) {
        *first = *last = 2;
        return 1;
    }
    return 0;
}

void Picture_TintPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, Bool premultiply,
                        uint32_t packedColor) {
    // The width is widened before the multiplication: 600000000 x 4 would overflow 32 bits. A
    // negative rowBytes fails here too.
    if (!pixels || width < 1 || height < 1 || int64_t{rowBytes} < int64_t{width} * 4) return;
    const uint32_t r = (packedColor >> 16) & 0xFF, g = (packedColor >> 8) & 0xFF, b = packedColor & 0xFF;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes));
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            if (p == 0) continue;
            const uint32_t a = p >> 24;
            // The + 127 rounds to nearest: alpha 128 and red 100 give 12927 / 255 = 50.
            if (premultiply)
                row[x] = (a << 24) | (((a * r + 127) / 255) << 16) | (((a * g + 127) / 255) << 8) | ((a * b + 127) / 255);
            else
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}
