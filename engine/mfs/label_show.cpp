// Showing and hiding labels, and the labels a name is made of.
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

// How deep the walks to the parents' labels go; construction graphs are
// acyclic, the bound only keeps a damaged one from running away.
constexpr int32_t kMaxSourceDepth = 4096;


Bool Visible(GObjRef obj) { return obj->d.hidden == 0; }

// A user-given vertex name a polygon may pass a request to: one unit, or a
// letter followed by a digit or a prime.
Bool ShortVertexName(GObjRef vertex) {
    if (vertex->l.state < kLabelStateUser) return 1;
    size_t length = 0;
    const UniChar* text = Label_GetTextPtr(vertex, 0, &length);
    if (length == 1) return 1;
    if (length != 2) return 0;
    const UniChar c = text[1];
    return (c >= u'0' && c <= u'9') || c == u'\'';
}

// The vertices of an unnamed small polygon, when a request for its label
// goes to them (all visible, with short names).
Bool PassesToVertices(GObjRef obj, LabelParentRange* range) {
    if (!Label_IsUnnamedSmallPolygon(obj)) return 0;
    *range = Label_GetParentRange(obj);
    for (uint32_t i = range->first; i < range->end; ++i) {
        GObjRef vertex = GObjList_GetItem(obj->parents, i);
        if (!vertex || !Visible(vertex) || !ShortVertexName(vertex)) return 0;
    }
    return 1;
}


void ShowParentLabels(GObjRef obj, int32_t depth) {
    if (depth > kMaxSourceDepth) return;
    const uint32_t count = GObjList_Count(obj->parents);
    const uint32_t first = Construct_HasFlag(obj->d.relation, kConstraintFlagLabelSkipsParent0) ? 1 : 0;
    for (uint32_t i = first; i < count; ++i) {
        GObjRef parent = GObjList_GetItem(obj->parents, i);
        if (!parent) continue;
        const Bool composes = Construct_HasFlag(parent->d.relation, kConstraintFlagLabelFromParents) &&
                              parent->l.state < kLabelStateShown;
        if (composes || Label_IsUnnamedSmallPolygon(parent)) {
            ShowParentLabels(parent, depth + 1);
        } else if (Label_KindCarriesLabel(parent)) {
            Label_SetShowing(parent, 1, nullptr, 1);
        }
    }
}

void ShowDerivedSources(GObjRef obj, int32_t depth) {
    if (depth > kMaxSourceDepth) return;
    const uint32_t state = obj->l.state;
    if (state >= kLabelStateShown) {
        Label_SetShowing(obj, 1, nullptr, 1);
        return;
    }
    if (state != kLabelStateComposed) return;
    const Bool fromParents = Construct_HasFlag(obj->d.relation, kConstraintFlagLabelFromParents) ||
                             (obj->d.relation == kConstraintPolygonFromPoints &&
                              Label_GetParentRange(obj).end - Label_GetParentRange(obj).first <=
                                  kLabelSmallPolygonVertices);
    if (!fromParents) {
        Label_SetShowing(obj, 1, nullptr, 1);
        return;
    }
    const LabelParentRange range = Label_GetParentRange(obj);
    for (uint32_t i = range.first; i < range.end; ++i)
        if (GObjRef parent = GObjList_GetItem(obj->parents, i)) ShowDerivedSources(parent, depth + 1);
}

}  // namespace

void Label_SetShowing(GObjRef obj, Bool show, const INT_Point* hintPoint, Bool autoName) {
    // The areas are redrawn before and after every change, so autoName asks
    // for nothing more here.
    if (!obj) return;
    LabelParentRange vertices{};
    if (PassesToVertices(obj, &vertices)) {
        for (uint32_t i = vertices.first; i < vertices.end; ++i)
            if (GObjRef vertex = GObjList_GetItem(obj->parents, i)) Label_SetShowing(vertex, show, hintPoint, autoName);
        return;
    }
    const Bool wasShowing = obj->l.isShowing;
    // A label that goes away or moves leaves its old area to be redrawn.
    if (wasShowing && Visible(obj)) Label_InvalRect(obj);
    if (show) {
        if (obj->d.kind == kKindPoint && !wasShowing) hintPoint = nullptr;
        if (GObj_GetTextType(obj) == kTextTypeLabels) {
            if (obj->d.kind == kKindPoint && !wasShowing && obj->l.pathParam != kLabelNeverPlaced) {
                obj->l.pathParam = kLabelNeverPlaced;
            } else if (obj->l.state < kLabelStateShown || obj->l.pathParam == kLabelNeverPlaced) {
                GObj_InitTextStyle(obj);
                Label_ReleaseMFS(obj);
            }
        }
        Label_RaiseState(obj, kLabelStateShown, nullptr, 1, 0);
        if (Visible(obj)) {
            Label_Measure(obj, 0);
            if (hintPoint) {
                Label_MoveTo(obj, INT_Point{static_cast<INT_Coord>(hintPoint->y - obj->r.size.y - 1),
                                            static_cast<INT_Coord>(hintPoint->x - obj->r.size.x - 1)});
            }
        }
    }
    const uint8_t showing = show ? 1 : 0;
    if (showing != obj->l.isShowing) {
        obj->l.isShowing = showing;
        Label_MarkDocumentModified();
    }
    if (obj->l.isShowing && Visible(obj)) Label_AutoPlace(obj);
    if (obj->l.isShowing && Visible(obj)) Label_InvalRect(obj);
}

Bool Label_IsShown(GObjRef obj) {
    if (!obj) return 0;
    if (!Label_IsUnnamedSmallPolygon(obj)) return obj->l.isShowing;
    const LabelParentRange range = Label_GetParentRange(obj);
    if (range.end == range.first) return 0;
    for (uint32_t i = range.first; i < range.end; ++i) {
        GObjRef vertex = GObjList_GetItem(obj->parents, i);
        if (!vertex || !Visible(vertex) || !vertex->l.isShowing) return 0;
    }
    return 1;
}

void Label_ShowParentLabels(GObjRef obj) {
    if (obj) ShowParentLabels(obj, 0);
}

void Label_ShowDerivedSources(GObjRef obj) {
    if (obj) ShowDerivedSources(obj, 0);
}

void Label_AutoLabelNewPoint(GObjRef obj) {
    if (!obj || obj->d.kind != kKindPoint || !Visible(obj)) return;
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    if (prefs && prefs->text.autoLabelNewPoints) Label_SetShowing(obj, 1, nullptr, 1);
}
