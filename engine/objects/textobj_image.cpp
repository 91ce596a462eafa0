// Image class 8: the text samples that traces, loci and iterated images
// keep of a text object, and their drawing with the object as prototype.
#include <cstring>

#include "engine/base/intgeom.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/classdata.h"
#include "engine/objects/instances.h"
#include "engine/objects/textobj.h"

void TextObj_RegisterImageClass();

namespace {

TextObjSample ReadSample(const uint8_t* bytes) { return Instances_Sample<TextObjSample>(bytes); }

void WriteSample(uint8_t* bytes, const TextObjSample& sample) { std::memcpy(bytes, &sample, sizeof sample); }

void SampleSize(GObjRef, int32_t, uint32_t* sizeOut) {
    if (sizeOut) *sizeOut = sizeof(TextObjSample);
}

void FreeSamples(void* samples, uint64_t count, uint32_t elementSize) {
    if (!samples) return;
    if (elementSize >= sizeof(TextObjSample)) {
        auto* bytes = static_cast<uint8_t*>(samples);
        for (uint64_t i = 0; i < count; ++i) {
            TextObjSample sample = ReadSample(bytes + i * elementSize);
            MFS_DisposeNode(sample.text);
            sample.text = nullptr;
            sample.exists = 0;
            WriteSample(bytes + i * elementSize, sample);
        }
    }
    ImageClass_FreeSamples(samples, count, elementSize);
}

// Records one sample: the description text (a copy), the existence and the
// bounds; the copy is measured in the object's class style.
void StoreSample(GObjRef obj, void* sampleOut, void*) {
    auto* bytes = static_cast<uint8_t*>(sampleOut);
    TextObjSample sample = ReadSample(bytes);
    MFS_DisposeNode(sample.text);
    sample.text = nullptr;
    Bool first = 0, second = 0, third = 0, copied = 0;
    MFS_NodeStruct* text = TextObj_GetDescriptionText(obj, 0, &first, &second, &third, nullptr, &copied, 0);
    sample.text = copied ? text : MFS_CopyTreeOrNull(text);
    sample.exists = obj->geomExists;
    sample.geomBounds = obj->geomBounds;
    if (const TextObjData* block = TextObj_Block(obj)) TextObj_MeasureTree(sample.text, &block->classStyle);
    WriteSample(bytes, sample);
}

ImageClassStoreProc SampleWriter(GObjRef, int32_t) { return StoreSample; }

// The owner's samples that existed, each as bounds; visit answers true to
// stop at a sample.
template <typename Visit>
Bool AnyExistingSample(GObjRef owner, Visit visit) {
    InstanceSamples set{};
    if (!Instances_GetSamples(owner, &set) || set.size < sizeof(TextObjSample)) return 0;
    for (uint64_t i = 0; i < set.count; ++i) {
        const TextObjSample sample = ReadSample(set.samples + i * set.size);
        if (sample.exists && visit(sample.geomBounds)) return 1;
    }
    return 0;
}

Bool HitSample(INT_Point pt, GObjRef owner, void*) {
    return AnyExistingSample(owner, [&](const INT_Rect& r) { return INT_PtInRect(pt, &r); });
}

Bool SampleMeetsRect(const INT_Rect* rect, GObjRef owner, void*) {
    return rect && AnyExistingSample(owner, [&](const INT_Rect& r) { return INT_RectsIntersect(rect, &r); });
}

// The prototype shows one sample: its text and bounds, in its own class style.
Bool PlaceText(GObjRef text, const uint8_t* bytes) {
    const TextObjSample sample = ReadSample(bytes);
    if (!sample.exists || !sample.text) return 0;
    TextObjData* t = TextObj_Block(text);
    if (!t) return 0;
    t->text = sample.text;
    text->geomBounds = sample.geomBounds;
    INT_Point inset{};
    Label_GetDefaultOffset(text, &inset);
    text->r.origin = {INT_Saturate16(int64_t{sample.geomBounds.top} + inset.y + sample.text->m.pixelEffectiveAscent),
                      INT_Saturate16(int64_t{sample.geomBounds.left} + inset.x)};
    return 1;
}

}  // namespace

void TextObj_DrawSampledInstances(GCtx* context, GObjRef owner, int32_t mode) {
    InstanceSamples set{};
    if (!Instances_GetSamples(owner, &set) || !TextObj_Block(set.prototype)) return;
    Instances_Draw(context, owner, mode, PlaceText, sizeof(TextObjData), sizeof(TextObjSample));
}

void TextObj_RegisterImageClass() {
    GObjImageClassRow row{};
    row.sampleSize = SampleSize;
    row.allocateSamples = ImageClass_AllocateSamples;
    row.freeSamples = FreeSamples;
    row.sampleWriter = SampleWriter;
    row.hitTest = HitSample;
    row.rectTest = SampleMeetsRect;
    ImageClass_Register(8, row);
}
