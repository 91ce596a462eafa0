// Superscript and subscript (kinds 10 and 12): a base and a script one
// reduction level smaller, the script's baseline raised by r (negative r
// lowers it) at the base's right end.
//
//   superscript: r = 3a/7, at least enough for the script's top to reach
//                the base's top (a - script ascent), at least the script's
//                descent;
//   subscript:   r = a/2 - script ascent (the script's top at half the
//                base's ascent), unless that leaves the script's bottom
//                above the base's bottom, when the two bottoms align;
// a being the base's effective ascent.
#include "engine/base/intgeom.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// Stands in for a part that is missing, so that the layout arithmetic needs no null checks.
const MFS_NodeMetrics kNoPart{};

const MFS_NodeMetrics& MetricsOf(const MFS_NodeStruct* part) { return part ? part->m : kNoPart; }

// The colour service is optional. It is called after the running style has changed, so that it
// works from the new style.
void SetColor(MFS_MeasuringContext* context) {
    if (MFS_GetServices()->setColor) MFS_GetServices()->setColor(context);
}

// The running style one reduction level down, for the script.
void EnterScriptStyle(MFS_Style* running) {
    // Stops at the largest value, as one more step would not fit the attribute.
    if (running->attr[kMFSStyleReduction] < INT16_MAX) ++running->attr[kMFSStyleReduction];
}

}  // namespace

// Places the script and derives the box from the two parts. The two own tokens lie between base
// and script and after the script, so a base of 5 and a script of 3 tokens give 10.
Bool MFS_Script_Measure(MFS_NodeStruct* n, MFS_MeasuringContext*) {
    MFS_NodeStruct* base = MFS_FormulaBox_Part(n, 0);
    MFS_NodeStruct* script = MFS_FormulaBox_Part(n, 1);
    const MFS_NodeMetrics& B = MetricsOf(base);
    const MFS_NodeMetrics& S = MetricsOf(script);
    const int32_t a = B.pixelEffectiveAscent;
    int32_t r;
    if (n->s.type == kMFSSuperscript) {
        // With a = 14 and a script of ascent 10 and descent 3, r is 6 and the box's top is at 16.
        // With a script ascent of only 5, 6 + 5 falls short of 14, so r becomes 9.
        r = 3 * a / 7;
        if (r + S.pixelEffectiveAscent < a) r = a - S.pixelEffectiveAscent;
        if (r < S.pixelDescent) r = S.pixelDescent;
    } else {
        r = a / 2 - S.pixelEffectiveAscent;
        // With a = 14, a base descent of 4 and a script of ascent 4 and descent 1, r starts at 3
        // and leaves the script's bottom above the base's. It becomes 1 - 4 = -3, and the script's
        // bottom is then 1 + 3 = 4, level with the base.
        if (r - S.pixelDescent > -B.pixelDescent) r = S.pixelDescent - B.pixelDescent;
    }
    MFS_NodeMetrics m{};
    const int32_t scriptTop = S.pixelEffectiveAscent + r;
    m.pixelEffectiveAscent = m.pixelNativeAscent = a > scriptTop ? a : scriptTop;
    const int32_t scriptBottom = S.pixelDescent - r;
    m.pixelDescent = B.pixelDescent > scriptBottom ? B.pixelDescent : scriptBottom;
    m.nativePixelWidth = B.nativePixelWidth + S.nativePixelWidth;
    m.extraPixelWidthIfRightmost = S.extraPixelWidthIfRightmost;
    m.numTokens = B.numTokens + S.numTokens + 2;
    if (base) base->p.originInParent = INT_Point{0, 0};
    // The raise is negated because y grows downwards.
    if (script) script->p.originInParent = INT_Point{INT_Saturate16(-int64_t{r}), INT_Saturate16(B.nativePixelWidth)};
    return MFS_FormulaBox_StoreMetrics(n, &m);
}

void MFS_Script_Draw(MFS_NodeStruct* n, MFS_DrawingContext* context) {
    const INT_Point origin = context->r.origin;
    const MFS_Style saved = context->r.m.runningStyle;
    int32_t index = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling, ++index) {
        context->r.origin = INT_Point{INT_Saturate16(int64_t{origin.y} + c->p.originInParent.y),
                                      INT_Saturate16(int64_t{origin.x} + c->p.originInParent.x)};
        const MFS_NodeKindTable* kind = MFS_KindOf(c);
        // Skipping comes before the style change, so a script outside the clip leaves the running
        // style untouched.
        if (!kind->draw || !MFS_BoxMeetsClip(c, context->r.origin, context)) continue;
        if (index == 1) {
            EnterScriptStyle(&context->r.m.runningStyle);
            SetColor(&context->r.m);
        }
        kind->draw(c, context);
        // The style and colour are restored right after the script, so that what is drawn next
        // does not inherit its reduction.
        if (index == 1) {
            context->r.m.runningStyle = saved;
            SetColor(&context->r.m);
        }
    }
    context->r.origin = origin;
}

void MFS_Script_Walk(MFS_NodeStruct* n, MFS_WalkState* state) { MFS_FormulaBox_Walk(n, state); }

void MFS_Script_WalkToken(MFS_NodeStruct* n, MFS_WalkState* state, int32_t ownIndex, int32_t position) {
    // Scripts fill nothing of their own when selected.
    if (state->mode == kMFSWalkDrawSelection) return;
    MFS_FormulaBox_OwnToken(n, state, ownIndex, position, ownIndex == 0 ? 2 : 0);
}

// Chooses between base and script by x alone, then handles points off the chosen part before
// passing the rest down. If the box itself answers, *node stays n and the index counts the box's
// tokens; with 5 and 3 tokens, 5 is the end of the base, 6 the start of the script and 9 its end.
int32_t MFS_Script_HitTest(MFS_NodeStruct** node, MFS_RenderingContext* context, INT_Point point, Bool* after) {
    MFS_NodeStruct* n = *node;
    MFS_NodeStruct* base = MFS_FormulaBox_Part(n, 0);
    MFS_NodeStruct* script = MFS_FormulaBox_Part(n, 1);
    const MFS_NodeMetrics& B = MetricsOf(base);
    const int32_t baseTokens = B.numTokens;
    *after = 0;
    if (point.x >= n->m.nativePixelWidth) {
        *after = 1;
        return n->m.numTokens;
    }
    MFS_NodeStruct* part = nullptr;
    MFS_RenderingContext inner = *context;
    if (point.x >= B.nativePixelWidth) {
        if (!script) return baseTokens;
        const int32_t scriptBottom = script->p.originInParent.y + script->m.pixelDescent;
        // Below the script there is nothing to enter: the left half gives the end of the base, the
        // right half the end of the whole box.
        if (point.y >= scriptBottom) {
            const bool right = point.x - script->p.originInParent.x > script->m.nativePixelWidth / 2;
            *after = right;
            return right ? n->m.numTokens : baseTokens;
        }
        part = script;
        // The reduction is raised in the copy only, so the script is hit-tested at the size it was
        // drawn with while the caller's style stays as it was.
        if (inner.m.runningStyle.attr[kMFSStyleReduction] < INT16_MAX) ++inner.m.runningStyle.attr[kMFSStyleReduction];
    } else {
        // Above the base, or without one, the left half gives the start of the box and the right
        // half the position where the script begins.
        if (point.y < -B.pixelEffectiveAscent || !base) {
            const bool right = point.x > B.nativePixelWidth / 2;
            *after = right;
            return right ? baseTokens + 1 : 0;
        }
        part = base;
    }
    int32_t x = point.x - part->p.originInParent.x;
    int32_t y = point.y - part->p.originInParent.y;
    // The point is pulled into the part, so that the part's own hit test always gets a position
    // within its bounds.
    if (x < 0) x = 0;
    if (x > part->m.nativePixelWidth) x = part->m.nativePixelWidth;
    if (y < -part->m.pixelEffectiveAscent) y = -part->m.pixelEffectiveAscent;
    if (y > part->m.pixelDescent) y = part->m.pixelDescent;
    const MFS_NodeKindTable* kind = MFS_KindOf(part);
    if (!kind->hitTest) {
        *after = 1;
        // The part cannot be entered, so the position just behind it is given in the box's own
        // tokens.
        return part == base ? baseTokens : n->m.numTokens - 1;
    }
    inner.origin.x = INT_Saturate16(int64_t{context->origin.x} + part->p.originInParent.x);
    inner.origin.y = INT_Saturate16(int64_t{context->origin.y} + part->p.originInParent.y);
    *node = part;
    return kind->hitTest(node, &inner, INT_Point{INT_Saturate16(y), INT_Saturate16(x)}, after);
}

// The script starts one token after the base, behind the box's own token between them. Without a
// base the offset is 0.
int32_t MFS_Script_ChildTokenOffset(MFS_NodeStruct* n, MFS_NodeStruct* child) {
    const MFS_NodeStruct* base = MFS_FormulaBox_Part(n, 0);
    const int32_t offset = child == base || !base ? 0 : base->m.numTokens + 1;
    return MFS_NodeTokenStart(n) + offset;
}

// Gives the style relative to the surroundings: nothing for the base and one reduction level for
// the script. Levels add on inheritance, so a script inside a script ends up two levels down.
void MFS_Script_ChildStyle(MFS_NodeStruct* n, MFS_NodeStruct* child, const MFS_Style*, MFS_Style* out) {
    *out = MFS_Style{};
    if (child && child == MFS_FormulaBox_Part(n, 1)) out->attr[kMFSStyleReduction] = 1;
}

// Answers the node that now stands in n's place: a common style node, the base alone, or n itself
// when a part is missing or the script has content.
MFS_NodeStruct* MFS_Script_Reintegrate(MFS_NodeStruct* n, const MFS_Style*) {
    MFS_NodeStruct* hoisted = MFS_HoistCommonStyle(n);
    if (hoisted != n) return hoisted;
    MFS_NodeStruct* base = MFS_FormulaBox_Part(n, 0);
    MFS_NodeStruct* script = MFS_FormulaBox_Part(n, 1);
    if (!base || !script || script->s.type != kMFSEmpty) return n;
    // An empty script: only the base remains.
    MFS_DisposeNode(script);
    MFS_UnwrapNode(n);
    base->s.needsReintegration = 1;
    MFS_MarkDirty(base);
    return base;
}

// Both edges are answered by the base, even though the script lies to its right, so the text that
// follows lines up with the base and not with the raised or lowered script.
Bool MFS_Script_EdgeAscent(MFS_NodeStruct* n, Bool leftEdge, int32_t* verticalOffset, int32_t* ascent) {
    MFS_NodeStruct* base = MFS_FormulaBox_Part(n, 0);
    if (!leftEdge && base) *verticalOffset += base->p.originInParent.y;
    return MFS_FormulaBox_ChildEdgeAscent(base, leftEdge, verticalOffset, ascent);
}

// Has to use the same two own tokens as the measuring code, or token positions would shift between
// an edit and the next layout.
void MFS_Script_RecountTokens(MFS_NodeStruct* n) {
    n->m.numTokens = MetricsOf(MFS_FormulaBox_Part(n, 0)).numTokens + MetricsOf(MFS_FormulaBox_Part(n, 1)).numTokens + 2;
}

// The brackets are written in each case, so a base x with script 2 comes out as (x^2).
int32_t MFS_Superscript_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    int32_t bytes = MFS_FormulaBox_WriteText(cursor, "(");
    bytes += MFS_FormulaBox_ChildPlainText(MFS_FormulaBox_Part(n, 0), cursor, options);
    bytes += MFS_FormulaBox_WriteText(cursor, "^");
    bytes += MFS_FormulaBox_ChildPlainText(MFS_FormulaBox_Part(n, 1), cursor, options);
    return bytes + MFS_FormulaBox_WriteText(cursor, ")");
}

int32_t MFS_Subscript_PlainText(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    int32_t bytes = MFS_FormulaBox_ChildPlainText(MFS_FormulaBox_Part(n, 0), cursor, options);
    MFS_NodeStruct* script = MFS_FormulaBox_Part(n, 1);
    // Only a script with text of its own is written, in brackets.
    if (!script || MFS_FormulaBox_ChildPlainText(script, nullptr, options) == 0) return bytes;
    bytes += MFS_FormulaBox_WriteText(cursor, "[");
    bytes += MFS_FormulaBox_ChildPlainText(script, cursor, options);
    return bytes + MFS_FormulaBox_WriteText(cursor, "]");
}

// Only the base decides; the script's content is not asked.
Bool MFS_Script_NeedsParentheses(MFS_NodeStruct* n) { return MFS_NeedsParentheses(MFS_FormulaBox_Part(n, 0)); }

MFS_NodeStruct* MFS_Script_NewEmpty(uint32_t kind, MFS_NodeStruct** firstSlot, MFS_NodeStruct** secondSlot,
                                    MFS_NodeStruct** caretSlot) {
    // For another kind, each slot pointer that was passed is cleared, so the caller does not go on
    // with a stale node.
    if (kind != kMFSSuperscript && kind != kMFSSubscript) {
        if (firstSlot) *firstSlot = nullptr;
        if (secondSlot) *secondSlot = nullptr;
        if (caretSlot) *caretSlot = nullptr;
        return nullptr;
    }
    return MFS_FormulaBox_NewTwoSlots(kind, firstSlot, secondSlot, caretSlot);
}

MFS_NodeStruct* MFS_Superscript_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Script_NewEmpty(kMFSSuperscript, a, b, c);
}
MFS_NodeStruct* MFS_Subscript_NewEmpty(MFS_NodeStruct** a, MFS_NodeStruct** b, MFS_NodeStruct** c) {
    return MFS_Script_NewEmpty(kMFSSubscript, a, b, c);
}
