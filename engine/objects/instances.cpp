/*
 * Draws one prototype object at the placements its owner has recorded, by letting the renderer
 * walk the owner's sample buffer. Instances_GetSamples reads either kind of owner into one common
 * description, Instances_Draw checks it against the sizes the caller needs, and Walker runs the
 * place procedure before each visit. The walk overwrites the prototype itself, so its class data,
 * text data and bounds are saved before the renderer is called and copied back after it returns.
 */
#include "engine/objects/instances.h"

#include <cstring>

#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/objects/classdata.h"
#include "platform/renderer.h"

namespace {

// The class data saved around a walk; the figures' layouts fit.
constexpr uint32_t kMostSavedClassBytes = 512;
constexpr uint32_t kColorBytes = sizeof(RGBColorStruct);

struct Walk {
    InstanceSamples set;
    InstancePlaceProc place;
};

void Walker(GObjRef obj, void* state, OSAlongPathVisitProc visit, void* visitState) {
    const Walk* walk = static_cast<const Walk*>(state);
    for (uint64_t i = 0; i < walk->set.count; ++i) {
        const uint8_t* sample = walk->set.samples + i * walk->set.size;
        // A sample that place refuses is passed over whole: no colour is copied and no visit is
        // made for it.
        if (!walk->place(obj, sample)) continue;
        obj->geomExists = 1;
        // The colour takes the last bytes of the sample. If a colour took 6 bytes, a 22-byte
        // sample would hold it from offset 16.
        if (walk->set.colourized) std::memcpy(&obj->d.color, sample + walk->set.size - kColorBytes, kColorBytes);
        visit(visitState);
    }
}

}  // namespace

Bool Instances_GetSamples(GObjRef owner, InstanceSamples* out) {
    *out = InstanceSamples{};
    if (!owner) return 0;
    if (owner->d.kind == kKindSampledCurve) {
        const SampledCurveData* d = Locus_Data(owner);
        *out = {static_cast<const uint8_t*>(d->samples), d->sampleCount, d->sampleSize, d->perSampleColors ? Bool{1} : Bool{0},
                nullptr};
    } else if (owner->d.kind == kKindIteratedImage) {
        const IteratedImageData* d = Iterate_ImageData(owner);
        *out = {static_cast<const uint8_t*>(d->samples), d->sampleCount, d->sampleSize, d->colourized ? Bool{1} : Bool{0},
                nullptr};
    } else {
        return 0;
    }
    out->prototype = GObjList_GetItem(owner->parents, 0);
    if (!out->samples || !out->prototype || out->size == 0) return 0;
    // A sample smaller than a colour would put the colour's start before the sample itself in
    // Walker.
    return !out->colourized || out->size >= kColorBytes;
}

void Instances_Draw(GCtx* context, GObjRef owner, int32_t mode, InstancePlaceProc place, uint32_t classBytes,
                    uint32_t placedBytes) {
    Walk walk{};
    if (!context || !place || classBytes > kMostSavedClassBytes || !Instances_GetSamples(owner, &walk.set)) return;
    const uint64_t colour = walk.set.colourized ? kColorBytes : 0;
    // Both sides are widened to 64 bits, so a large placedBytes cannot wrap the sum and let a
    // short sample through.
    if (uint64_t{walk.set.size} < uint64_t{placedBytes} + colour) return;
    walk.place = place;
    GObjRef prototype = walk.set.prototype;
    uint8_t saved[kMostSavedClassBytes];
    // Class data lies directly behind the object structure, hence prototype + 1.
    std::memcpy(saved, prototype + 1, classBytes);
    const TextRenderData savedText = prototype->r;
    const INT_Rect savedBounds = prototype->geomBounds;
    OS_DrawObjectAlongPath(context, prototype, owner, 0, Walker, &walk, mode);
    std::memcpy(prototype + 1, saved, classBytes);
    prototype->r = savedText;
    prototype->geomBounds = savedBounds;
}
