// The image-class table: the rows start with the shared sample storage,
// the weights and dense genera of the default sample counts and the version
// gates; their owners register the rest at engine start.

#include "engine/core/imageclass.h"

#include <cstdint>
#include <cstring>

#include "engine/base/mem.h"

namespace {

constexpr GObjImageClassRow ImageClassRow(Bool sharedStorage, uint16_t weight, uint32_t genus,
                                          ImageClassVersionGateProc gate) {
    GObjImageClassRow row{};
    if (sharedStorage) {
        row.allocateSamples = ImageClass_AllocateSamples;
        row.freeSamples = ImageClass_FreeSamples;
    }
    row.sampleWeight = weight;
    row.genus = genus;
    row.versionGate = gate;
    return row;
}

constexpr ImageClassVersionGateProc kAlways = ImageClass_AlwaysCurrent;
constexpr ImageClassVersionGateProc kCurrent = ImageClass_IsCurrentVersion;

constexpr GObjImageClassRow kInitialImageClasses[kImageClassRows] = {
    // shared storage, weight, dense genus, version gate
    ImageClassRow(1, 16, 59, kAlways),   // 0 points
    ImageClassRow(1, 8, 59, kAlways),    // 1 straight objects
    ImageClassRow(1, 8, 16, kAlways),    // 2 circles
    ImageClassRow(1, 4, 59, kAlways),    // 3 polygons
    ImageClassRow(1, 8, 25, kAlways),    // 4 arcs
    ImageClassRow(0, 1, 59, kCurrent),   // 5 locus samples
    ImageClassRow(1, 1, 59, kCurrent),   // 6 pictures
    ImageClassRow(1, 4, 59, kCurrent),   // 7 pixel maps
    ImageClassRow(0, 1, 17, kCurrent),   // 8 text
};

template <typename Word>
void Overwrite(Word* slot, Word value) {
    if (value) *slot = value;
}

}  // namespace

GObjImageClassRow GObjImageClassTable[kImageClassRows] = {
    kInitialImageClasses[0], kInitialImageClasses[1], kInitialImageClasses[2],
    kInitialImageClasses[3], kInitialImageClasses[4], kInitialImageClasses[5],
    kInitialImageClasses[6], kInitialImageClasses[7], kInitialImageClasses[8],
};

const GObjImageClassRow* ImageClass_Row(uint32_t imageClass) {
    return imageClass < kImageClassRows ? &GObjImageClassTable[imageClass] : nullptr;
}

Bool ImageClass_Register(uint32_t imageClass, const GObjImageClassRow& procs) {
    if (imageClass >= kImageClassRows) return 0;
    GObjImageClassRow& row = GObjImageClassTable[imageClass];
    Overwrite(&row.sampleSize, procs.sampleSize);
    Overwrite(&row.allocateSamples, procs.allocateSamples);
    Overwrite(&row.freeSamples, procs.freeSamples);
    Overwrite(&row.sampleWriter, procs.sampleWriter);
    Overwrite(&row.draw, procs.draw);
    Overwrite(&row.drawSelected, procs.drawSelected);
    Overwrite(&row.drawScaled, procs.drawScaled);
    Overwrite(&row.hitTest, procs.hitTest);
    Overwrite(&row.rectTest, procs.rectTest);
    Overwrite(&row.versionGate, procs.versionGate);
    return 1;
}

void ImageClass_ResetTable() {
    for (uint32_t i = 0; i < kImageClassRows; ++i) GObjImageClassTable[i] = kInitialImageClasses[i];
}

void* ImageClass_AllocateSamples(uint64_t count, uint32_t elementSize) {
    // The product is checked: a count read from a document can be anything.
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    return Mem_Allocate(static_cast<size_t>(count * elementSize), kMemZeroFill | kMemNoReserve);
}

void ImageClass_FreeSamples(void* samples, uint64_t, uint32_t) { Mem_Free(samples); }

Bool ImageClass_AlwaysCurrent(const ArchiveVersionInfo*) { return 1; }

Bool ImageClass_IsCurrentVersion(const ArchiveVersionInfo* version) {
    if (!version) return 0;
    // The version record is four 32-bit fields: part, text encoding, part
    // version, format version.
    uint32_t formatVersion;
    std::memcpy(&formatVersion, reinterpret_cast<const unsigned char*>(version) + 12, sizeof formatVersion);
    return formatVersion >= kNativeBookHeaderVersion;
}
