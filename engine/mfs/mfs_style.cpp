// Text styles: the style algebra, style colours and the default style of
// each text type.
#include <cmath>

#include "engine/base/intgeom.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_style.h"

namespace {

// The reduction level lies outside this range because it adds up instead of being inherited.
constexpr int kLastInherited = kMFSStyleBlue;  // attributes 0..9 inherit
constexpr int kLastOnOff = kMFSStyleWidth;     // attributes 0..6 stand alone

Bool ColorDiffers(const MFS_Style& a, const MFS_Style& b) {
    return a.attr[kMFSStyleRed] != b.attr[kMFSStyleRed] || a.attr[kMFSStyleGreen] != b.attr[kMFSStyleGreen] ||
           a.attr[kMFSStyleBlue] != b.attr[kMFSStyleBlue];
}

// The channels are cleared together, since zero in red alone already marks a style without colour.
void ClearColor(MFS_Style* style) {
    style->attr[kMFSStyleRed] = 0;
    style->attr[kMFSStyleGreen] = 0;
    style->attr[kMFSStyleBlue] = 0;
}

// Reduction levels add; held within the attribute's range.
int16_t AddLevels(int16_t a, int16_t b) { return INT_Saturate16(int32_t{a} + int32_t{b}); }

// A stored channel (byte + 1) back to 16 bits.  Documents may hold any value;
// outside 1..256 it reads as the nearest channel in range.
uint16_t ChannelFromAttribute(int16_t value) {
    // The stored values 1 and 256 become 0 and 65535; multiplying by 257 repeats the byte in both
    // halves, so full intensity is reached.
    int32_t byte = int32_t{value} - 1;
    if (byte < 0) byte = 0;
    if (byte > 255) byte = 255;
    return static_cast<uint16_t>(byte * 257);
}

void UpdateDefault(TextPrefStruct* text, uint32_t type, const MFS_Style* style) {
    if (!text->updateTextPrefsWhenApplyingTextStyles) return;
    MFS_Style* stored = &text->textStyle[type];
    // The stored style is both input and output here, which works because the inheriting code
    // builds its result separately. Attributes that the new style leaves at 0 keep their stored
    // value.
    MFS_Style_Inherit(stored, style, stored);
    stored->attr[kMFSStyleOverbar] = kMFSStyleOff;
}

}  // namespace

// ---- Style algebra ------------------------------------------------------------------------

void MFS_Style_Fill(MFS_Style* style, int16_t value) {
    for (int16_t& a : style->attr) a = value;
}

Bool MFS_Style_IsEmpty(const MFS_Style* style) {
    for (int16_t a : style->attr)
        if (a != 0) return 0;
    return 1;
}

Bool MFS_Style_Equal(const MFS_Style* a, const MFS_Style* b) {
    for (int i = 0; i < kMFSStyleAttributes; ++i)
        if (a->attr[i] != b->attr[i]) return 0;
    return 1;
}

// Zero means not set, so it never overwrites. The reduction level is not carried over.
void MFS_Style_Overlay(MFS_Style* dst, const MFS_Style* src) {
    for (int i = 0; i <= kLastInherited; ++i)
        if (src->attr[i] != 0) dst->attr[i] = src->attr[i];
}

// The result is built in a local, so out may be the same object as style or parent. A size of 0
// under a parent of 12 gives 12, while reductions of 1 and 1 give 2.
void MFS_Style_Inherit(MFS_Style* out, const MFS_Style* style, const MFS_Style* parent) {
    MFS_Style result;
    for (int i = 0; i <= kLastInherited; ++i) result.attr[i] = style->attr[i] != 0 ? style->attr[i] : parent->attr[i];
    result.attr[kMFSStyleReduction] = AddLevels(style->attr[kMFSStyleReduction], parent->attr[kMFSStyleReduction]);
    *out = result;
}

// Called over a series of styles: the first call, with start set, copies, and later ones blank
// whatever differs. The reduction level stays that of the first style.
void MFS_Style_KeepCommon(MFS_Style* style, const MFS_Style* other, Bool start) {
    if (start) {
        *style = *other;
        return;
    }
    // Tested before the loop, which zeroes single channels. Colours (256, 1, 1) and (256, 1, 256)
    // would otherwise leave the half colour (256, 1, 0), so a difference in one channel drops all
    // three.
    Bool colorDiffers = ColorDiffers(*style, *other);
    for (int i = 0; i <= kLastInherited; ++i)
        if (style->attr[i] != other->attr[i]) style->attr[i] = 0;
    if (colorDiffers) ClearColor(style);
}

// Blanks what the parent already provides and answers 1 when nothing is left to set. A reduction
// level is never redundant, since it adds to the parent's, so any nonzero level gives 0.
Bool MFS_Style_RemoveRedundant(MFS_Style* style, const MFS_Style* parent) {
    Bool setsNothing = 1;
    for (int i = 0; i <= kLastOnOff; ++i) {
        if (style->attr[i] == parent->attr[i]) style->attr[i] = 0;
        if (style->attr[i] != 0) setsNothing = 0;
    }
    // Colour is compared as a whole: a channel that happens to match the parent's must stay when
    // another one differs.
    if (!ColorDiffers(*style, *parent)) ClearColor(style);
    if (style->attr[kMFSStyleRed] != 0) setsNothing = 0;
    if (style->attr[kMFSStyleReduction] != 0) setsNothing = 0;
    return setsNothing;
}

// Setting the value already in force turns the attribute off. An index out of range does nothing.
void MFS_Style_ToggleAttribute(const MFS_Style* current, MFS_Style* style, uint32_t attribute, int16_t value) {
    if (attribute >= static_cast<uint32_t>(kMFSStyleAttributes)) return;
    style->attr[attribute] = current->attr[attribute] == value ? kMFSStyleOff : value;
}

uint32_t MFS_Style_AttributeFromCode(UniChar code) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMFSStyleAttributes); ++i)
        if (code == static_cast<UniChar>(kMFSStyleCodes[i])) return i;
    return kMFSStyleNoAttribute;
}

char MFS_Style_AttributeCode(uint32_t index) {
    return index < static_cast<uint32_t>(kMFSStyleAttributes) ? kMFSStyleCodes[index] : '\0';
}

// ---- Colours --------------------------------------------------------------------------------

void MFS_Style_SetColor(const RGBColorStruct* rgb, MFS_Style* style) {
    // Keeps the upper byte of each channel plus one, so black is stored as 1, 1, 1 and stays
    // distinct from 0, which means no colour.
    style->attr[kMFSStyleRed] = static_cast<int16_t>((rgb->red >> 8) + 1);
    style->attr[kMFSStyleGreen] = static_cast<int16_t>((rgb->green >> 8) + 1);
    style->attr[kMFSStyleBlue] = static_cast<int16_t>((rgb->blue >> 8) + 1);
}

Bool MFS_Style_GetColor(const MFS_Style* style, RGBColorStruct* rgb) {
    if (style->attr[kMFSStyleRed] == 0) {
        *rgb = kColorUndefined;
        return 0;
    }
    rgb->red = ChannelFromAttribute(style->attr[kMFSStyleRed]);
    rgb->green = ChannelFromAttribute(style->attr[kMFSStyleGreen]);
    rgb->blue = ChannelFromAttribute(style->attr[kMFSStyleBlue]);
    return 1;
}

// ---- Default styles of the text types ---------------------------------------------------------

MFS_Style* MFS_Style_GetDefaultForTextType(MFS_Style* out, uint32_t type, const Sketch* sketch) {
    // An unknown type yields a style that sets nothing. Without a sketch the application's
    // preferences supply the default.
    if (type >= kTextTypeCount) {
        MFS_Style_Fill(out, 0);
        return out;
    }
    const TextPrefStruct& text = sketch ? sketch->d.pref.text : Prefs_App().sketch.text;
    *out = text.textStyle[type];
    return out;
}

void MFS_Style_SetDefaultForTextType(uint32_t type, const MFS_Style* style, Sketch* sketch) {
    if (type >= kTextTypeCount) return;
    // Copied first: style may be one of the defaults about to change.
    MFS_Style applied = *style;
    // The sketch and the application are both updated, each only if its own preference switch
    // allows it.
    if (sketch) UpdateDefault(&sketch->d.pref.text, type, &applied);
    UpdateDefault(&Prefs_App().sketch.text, type, &applied);
}

// Moves to the nearest rung strictly above or below, so a size between two rungs snaps to one of
// them. This relies on the ladder being in ascending order. At either end, or with direction 0,
// the size comes back unchanged.
int32_t MFS_Style_StepFontSize(int32_t size, int32_t direction) {
    constexpr int kSteps = sizeof kMFSFontSizeLadder / sizeof kMFSFontSizeLadder[0];
    if (direction > 0) {
        for (int i = 0; i < kSteps; ++i)
            if (kMFSFontSizeLadder[i] > size) return kMFSFontSizeLadder[i];
    } else if (direction < 0) {
        for (int i = kSteps - 1; i >= 0; --i)
            if (kMFSFontSizeLadder[i] < size) return kMFSFontSizeLadder[i];
    }
    return size;
}
