// Symbol nodes (kind 11): one character of the Symbol encoding (codes
// 0..255) or one of the engine's symbols 256..259, measured and drawn in the
// running style's font at its ascent.  The ring (256) and the triangle (258)
// are shapes the node draws itself; the back end draws every other code.
// A code outside the 260-entry symbol table never enters a node.
#include <cstdlib>
#include <cstring>

#include "engine/base/strres.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/textenc.h"

namespace {

// The symbol texts: even entries a code in decimal, the following entry its text.
constexpr uint32_t kSymbolNamesList = 22;
constexpr uint32_t kSymbolTextsList = 28;

// Symbols that stand for a quantity (letters, pi, theta, infinity, degree,
// angle) and so need no parentheses as an operand; every other code is an
// operator or a relation.
constexpr uint32_t kQuantitySymbols[] = {63, 97, 98, 101, 103, 106, 112, 113, 165, 176, 208};

MFS_SymbolNode* SymbolOf(MFS_NodeStruct* n) { return reinterpret_cast<MFS_SymbolNode*>(n); }
const MFS_SymbolNode* SymbolOf(const MFS_NodeStruct* n) { return reinterpret_cast<const MFS_SymbolNode*>(n); }

bool InTable(uint32_t code) { return code < uint32_t(kMfsOSSymbolCount); }

int32_t WriteBytes(const char* text, size_t count, uint8_t** cursor) {
    if (cursor && *cursor && count) {
        std::memcpy(*cursor, text, count);
        *cursor += count;
    }
    return static_cast<int32_t>(count);
}

// The text of code in a symbol-text list, or null when the list has none.
const char* ListedText(uint32_t list, uint32_t code) {
    const uint32_t entries = StrRes_EntryCount(list);
    for (uint32_t k = 0; k + 1 < entries; k += 2) {
        const char* key = StrRes_GetText(list, k);
        if (!*key) continue;
        char* end = nullptr;
        const long value = std::strtol(key, &end, 10);
        if (end != key && *end == 0 && value == long(code)) return StrRes_GetText(list, k + 1);
    }
    return nullptr;
}

}  // namespace

MFS_NodeStruct* MFS_NewSymbolNode(uint32_t code, MFS_NodeStruct* parent) {
    if (!InTable(code)) return nullptr;
    MFS_NodeStruct* n = MFS_NewNode(kMFSSymbol, nullptr, nullptr);
    if (!n) return nullptr;
    SymbolOf(n)->code = code;
    if (parent) {
        MFS_AppendChild(parent, n);
        MFS_MarkDirty(n);
    }
    return n;
}

Bool MFS_Symbol_SetCode(MFS_NodeStruct* n, uint32_t code) {
    if (!n || !InTable(code)) return 0;
    SymbolOf(n)->code = code;
    MFS_MarkDirty(n);
    return 1;
}

Bool MFS_Symbol_MeasureShapeGlyph(MFS_MeasuringContext*, uint32_t code, int32_t ascent, int32_t, int32_t* width) {
    if (code != uint32_t(kMfsOSSymbolRing) && code != uint32_t(kMfsOSSymbolTriangle)) return 0;
    if (width) *width = ascent;
    return 1;
}

Bool MFS_Symbol_DrawShapeGlyph(MFS_DrawingContext* context, uint32_t code, int32_t ascent, int32_t, int32_t x,
                               int32_t y) {
    if (code != uint32_t(kMfsOSSymbolRing) && code != uint32_t(kMfsOSSymbolTriangle)) return 0;
    GCtx* gc = MFS_OS_ContextFor(context->r.m.MfsOS_Ptr, 0);
    if (!gc) return 1;
    const int32_t s = ascent;
    const int32_t t = s / 16 + 1;  // the pen width
    GCtx_SaveState(gc);
    MFS_OS_ApplyColor(gc, &context->r.m.runningStyle, context->r.opacity);
    GCtx_SetLineDash(gc, 0, nullptr, 0);
    GCtx_SetLineWidth(gc, t);
    if (code == uint32_t(kMfsOSSymbolRing)) {
        const int32_t r = s / 2 - t;
        const int32_t cx = x + s / 2;
        const int32_t cy = y - r;
        // A filled dot of (cx - t, cy - t)..(cx + t, cy + t) and a circle
        // framed inside (cx - r, cy - r)..(cx + r - 1, cy + r - 1), the pen
        // running inside the frame's rectangle.
        GCtx_AddEllipseInRect(gc, cx - t, cy - t, 2.0 * t, 2.0 * t);
        GCtx_FillPath(gc);
        const double side = 2.0 * r - 1;
        if (side > t) {
            GCtx_AddEllipseInRect(gc, cx - r + t / 2.0, cy - r + t / 2.0, side - t, side - t);
            GCtx_StrokePath(gc);
        }
    } else {
        const int32_t h = s - 3 * t;
        const int32_t x0 = x + t;
        int32_t x1 = x0 + h;
        if ((x0 + x1) % 2 != 0) x1 -= 1;
        const int32_t y0 = y - t / 2 - 1;
        GCtx_BeginPath(gc);
        GCtx_MoveTo(gc, x1 + 0.5, y0 + 0.5);
        GCtx_LineTo(gc, (x0 + x1) / 2 + 0.5, y0 - h + 0.5);
        GCtx_LineTo(gc, x0 + 0.5, y0 + 0.5);
        GCtx_ClosePath(gc);
        GCtx_StrokePath(gc);
    }
    GCtx_RestoreState(gc);
    return 1;
}

Bool MFS_Symbol_Measure(MFS_NodeStruct* n, MFS_MeasuringContext* context) {
    const uint32_t code = SymbolOf(n)->code;
    GCtx* gc = MFS_OS_ContextFor(context->MfsOS_Ptr, 1);
    const MFS_Style* style = &context->runningStyle;
    int32_t ascent = 0, descent = 0, leading = 0;
    MFS_OS_GetFontMetrics(gc, style, &ascent, &descent, &leading);
    MFS_NodeMetrics m{};
    m.pixelNativeAscent = m.pixelEffectiveAscent = ascent;
    m.pixelDescent = descent;
    if (!MFS_Symbol_MeasureShapeGlyph(context, code, ascent, descent, &m.nativePixelWidth))
        m.nativePixelWidth = InTable(code) ? MFS_OS_MeasureSpecialGlyph(gc, style, int32_t(code), ascent, 0) : 0;
    if (style->attr[kMFSStyleSlant] >= kMFSStyleOn) m.extraPixelWidthIfRightmost = ascent / 8 + 1;
    if (style->attr[kMFSStyleOverbar] >= kMFSOverbarSegment)
        MFS_OS_MeasureDecoration(gc, style, m.nativePixelWidth, &m.pixelEffectiveAscent);
    m.numTokens = 1;
    if (!MFS_MetricsDiffer(&m, &n->m) && m.pixelNativeAscent == n->m.pixelNativeAscent) return 0;
    n->m = m;
    return 1;
}

void MFS_Symbol_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    const uint32_t code = SymbolOf(n)->code;
    if (!InTable(code)) return;  // a code written into the node behind its back
    GCtx* gc = MFS_OS_ContextFor(context->r.m.MfsOS_Ptr, 0);
    const MFS_Style* style = &context->r.m.runningStyle;
    const INT_Point o = context->r.origin;
    if (!MFS_Symbol_DrawShapeGlyph(context, code, n->m.pixelNativeAscent, n->m.pixelDescent, o.x, o.y))
        MFS_OS_DrawSpecialGlyph(gc, style, o, context->r.opacity, int32_t(code), n->m.pixelNativeAscent, 0);
    if (style->attr[kMFSStyleOverbar] >= kMFSOverbarSegment)
        MFS_OS_DrawDecoration(gc, style, o, context->r.opacity, n->m.nativePixelWidth, n->m.pixelEffectiveAscent);
}

int32_t MFS_Symbol_GetPlainText(uint32_t code, Bool useNames, uint8_t** cursor) {
    if (!InTable(code)) return WriteBytes("?", 1, cursor);
    if (const char* listed = ListedText(useNames ? kSymbolNamesList : kSymbolTextsList, code))
        return WriteBytes(listed, std::strlen(listed), cursor);
    const UniChar c = MFS_OS_SymbolCharacter(int32_t(code));
    if (c == kMfsOSNoCharacter) return WriteBytes("?", 1, cursor);
    const size_t count = TextEnc_FromUTF16(&c, 1, nullptr, 0, kTextEncUTF8, nullptr);
    if (!cursor || !*cursor) return static_cast<int32_t>(count);
    uint8_t* out = *cursor;
    const size_t written = TextEnc_FromUTF16(&c, 1, &out, count, kTextEncUTF8, nullptr);
    *cursor += written;
    return static_cast<int32_t>(written);
}

int32_t MFS_Symbol_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    const uint32_t code = SymbolOf(n)->code;
    const uint16_t flags = options ? options->flags : 0;
    if ((flags & kMFSWriteDashAsHyphen) && code == uint32_t(kMfsOSSymbolEnDash)) return WriteBytes("-", 1, cursor);
    return MFS_Symbol_GetPlainText(code, (flags & kMFSWriteSymbolNames) != 0, cursor);
}

Bool MFS_Symbol_Copy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    SymbolOf(newNode)->code = SymbolOf(oldNode)->code;
    return 1;
}

Bool MFS_Symbol_NeedsParentheses(MFS_NodeStruct* n) {
    const uint32_t code = SymbolOf(n)->code;
    for (uint32_t q : kQuantitySymbols)
        if (q == code) return 0;
    return 1;
}

// ---- Markup -----------------------------------------------------------------------------

uint32_t MFS_Symbol_Parse(uint32_t, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    // Codes come from documents and the pasteboard: one outside the table
    // would index past the back end's symbol table when drawn.
    const uint32_t code = MFS_TemplateReadHex(stream);
    if (!InTable(code)) return kMFSParseSyntaxError;
    *out = MFS_NewSymbolNode(code, parent);
    return *out ? kMFSParseOK : kMFSParseOutOfMemory;
}

int32_t MFS_Symbol_WriteAttributes(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    return MFS_TemplateWriteHex(stream, SymbolOf(n)->code);
}
