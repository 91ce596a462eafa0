// Sampled instances: the copies of an object that its owner keeps as
// samples (a sampled curve of circles, an iteration of pictures, ...) and
// that are drawn in the owner's appearance through the renderer's
// OS_DrawObjectAlongPath.
//
//   owner (kind 6 or 15) ── samples [sample | colour?] x count
//     └─ first parent: the prototype, positioned at each sample in turn
//
// The least form the renderer asks of the object classes until loci and
// iterations draw themselves: the owners' sample buffers as their class
// data keeps them (SampledCurveData, IteratedImageData), one walker shared
// by the classes, and each class's procedure that places its prototype at
// one of its samples.  The prototype's geometry is put back afterwards.
#pragma once

#include <cstring>

#include "engine/base/types.h"

struct GCtx;

struct InstanceSamples {
    const uint8_t* samples;
    uint64_t count;
    uint32_t size;      // bytes a sample, the colour included
    Bool colourized;    // each sample ends in an RGBColorStruct
    GObjRef prototype;  // the owner's first parent
};

// The owner's samples: a sampled curve (kind 6) or an iterated image (kind
// 15) with a prototype and a sample size that holds the colour; false
// otherwise.
Bool Instances_GetSamples(GObjRef owner, InstanceSamples* out);

// A sample copied out of its buffer: samples followed by a colour are not
// aligned for their own layout.
template <typename Sample>
inline Sample Instances_Sample(const uint8_t* bytes) {
    Sample sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

// Places the prototype at one sample (its class data and geomBounds);
// answers whether the sample exists.
using InstancePlaceProc = Bool (*)(GObjRef prototype, const uint8_t* sample);

// Draws the owner's samples of at least placedBytes bytes each through the
// renderer in the mode, with the prototype placed by place; the first
// classBytes bytes of the prototype's class data, its text rendering data,
// geomBounds and geomExists are put back afterwards.
void Instances_Draw(GCtx* context, GObjRef owner, int32_t mode, InstancePlaceProc place, uint32_t classBytes,
                    uint32_t placedBytes);
