/*
 * Answers the drawing layer of sampled curves and derives a new locus's sample count from the
 * application's preferences.
 */
#include "engine/objects/locus.h"

#include "engine/commands/prefs.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"

namespace {

// The fewest samples a default locus count gives.
constexpr int64_t kMinimumDefaultSamples = 5;

}  // namespace

uint32_t Locus_GetDrawingLayer(GObjRef) { return kLayerPerObject; }

int64_t Locus_DefaultSampleCount(uint32_t imageClass, uint32_t genus) {
    int64_t locusSamples = Prefs_App().numLocusSamples;
    // Points take the setting as it stands, without the minimum.
    if (imageClass == 0) {
        return Genus_IsA(genus, kGenusFunctionPlot) ? Prefs_App().numFunctionSamples : locusSamples;
    }
    const GObjImageClassRow* row = ImageClass_Row(imageClass);
    if (!row) return kMinimumDefaultSamples;  // no image class: nothing to sample
    // With 500 locus samples and a weight of 8, divisor 64 gives 62 and divisor 16 gives 250.
    int64_t divisor = Genus_IsA(genus, row->genus) ? 64 : 16;
    int64_t count = locusSamples * row->sampleWeight / divisor;
    return count < kMinimumDefaultSamples ? kMinimumDefaultSamples : count;
}
