// Face records: the bold, italic and underline flags with a point size, the
// text style form of sections written before style tables.
#include "engine/documents/docfonts.h"
#include "engine/mfs/mfs.h"

namespace {
constexpr uint32_t kFaceAttributes[3] = {kMFSStyleWeight, kMFSStyleSlant, kMFSStyleUnderline};
constexpr int16_t kFaceOn = 2;
}  // namespace

void MFS_Style_FromFaceFlags(const MFS_FaceRecord* face, MFS_Style* style) {
    const int16_t font = style->attr[kMFSStyleFont];
    for (int16_t& a : style->attr) a = 1;
    style->attr[kMFSStyleFont] = font;
    style->attr[kMFSStyleSize] = static_cast<int16_t>(face->size);
    for (uint32_t bit = 0; bit < 3; ++bit)
        if (face->flags & (1u << bit)) style->attr[kFaceAttributes[bit]] = kFaceOn;
    style->attr[kMFSStyleReduction] = 0;
}

void MFS_Style_ToFaceFlags(const MFS_Style* style, MFS_FaceRecord* face) {
    face->flags = 0;
    for (uint32_t bit = 0; bit < 3; ++bit)
        if (style->attr[kFaceAttributes[bit]] == kFaceOn) face->flags |= static_cast<uint16_t>(1u << bit);
    face->size = static_cast<uint16_t>(style->attr[kMFSStyleSize]);
}
