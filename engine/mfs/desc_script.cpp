// The step lines of the script view, the definition lines of
// calculations, the names of marked transformation targets, and the
// drawing of a text object's body.
//
// Script keys (templates of string list 12): "#" the step number, "=" the
// "Let A = " head, "&" the name in bold (between quotes when the name is
// matched in tools), "$" the subtree "&" prepared, "*" " (hidden)", "^x"
// one plain description placeholder; every other key is an object key.
#include <cstdio>
#include <cstring>

#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/calc/fnplot.h"
#include "engine/calc/measure.h"
#include "engine/commands/dialogdata.h"
#include "engine/core/desc.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/imageclass.h"
#include "engine/core/role.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/desc_private.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/gctx.h"
#include "platform/mfsos.h"
#include "platform/textenc.h"

namespace {

// Builds the node trees for script step lines, calculation definitions and the names of marked
// targets, and draws a text object's body. A tree starts as a template, often read from a string
// list, that MFSTemplate_Parse walks, handing its placeholders to the key procedure in the
// context. ScriptKey and TargetKey answer their own keys and pass the rest to
// Desc_ExpandObjectPlaceholder. The DescParseContext carries what the keys share: the object, the
// step number, the bound objects and the pending subtree that "&" leaves for "$".
constexpr uint32_t kStepList = 12;
constexpr uint32_t kLetEntry = 151;          // "<H<%#><T'Let '><%&><T' = '>>"
constexpr uint32_t kHiddenEntry = 157;       // " (hidden)"
constexpr uint32_t kBoldNameEntry = 172;     // "<SW2<%$>>"
constexpr uint32_t kMatchedNameEntry = 173;  // the name in bold between quotes
constexpr uint32_t kCalcTextList = 13;
constexpr uint32_t kMeasureDefinitionEntry = 53;
constexpr uint32_t kFunctionDefinitionEntry = 54;
constexpr uint32_t kDataFunctionEntry = 55;
constexpr uint32_t kTargetList = 19;
constexpr uint32_t kAboutCenterEntry = 30;
constexpr uint32_t kThreePointAngleEntry = 31;
constexpr uint32_t kSegmentRatioEntry = 32;
constexpr uint32_t kPointRatioEntry = 33;
constexpr uint32_t kPlotDomainEntry = 34;
constexpr uint32_t kValueDomainEntry = 35;
constexpr uint32_t kParameterNameEntry = 51;
constexpr size_t kTextUnits = 256;

// The subtree "&" uses when it is given no template of its own.
constexpr UniChar kOwnName[] = {u'<', u'%', u'0', u'>', 0};



// Called both for whole templates and from inside a running parse, when ScriptKey expands a
// wrapper entry. It therefore borrows the caller's context and leaves its encoding as it was
// found.
uint32_t ParseEntry(MFS_NodeStruct** tree, uint32_t list, uint32_t entry, MFS_ParseContext* context) {
    UniChar text[kTextUnits + 1];
    StrRes_GetUTF16(list, entry, text, kTextUnits + 1);
    const uint32_t saved = context->encoding;
    // Desc_KeyUnit reads two bytes per unit only under this encoding, and string list texts are
    // UTF-16. The old value must return afterwards, because an enclosing parse may still be
    // reading a template of another width.
    context->encoding = kTextEncUTF16;
    const uint32_t status = MFSTemplate_Parse(tree, text, context);
    context->encoding = saved;
    return status;
}

// Leaves its tree in d->pending and answers only the status, just as the nested expansion in
// ScriptKey does, so "&" can treat both cases alike.
uint32_t ParseOwnName(DescParseContext* d);

// Dispatches on the first unit of the key. The one-unit keys leave the switch when more units
// follow, so a longer key with the same start is still tried as an object placeholder.
uint32_t ScriptKey(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                   MFS_ParseContext* context) {
    *out = nullptr;
    DescParseContext* d = Desc_ContextOf(context);
    GObjRef obj = d->object;
    if (nameLength <= 0) return Desc_ExpandObjectPlaceholder(out, name, nameLength, parent, context);
    const UniChar key = Desc_KeyUnit(name, 0, context);
    switch (key) {
    case u'#': {
        if (nameLength != 1) break;
        // Step number 0 means an unnumbered line, as the calculation definitions ask for. Step 3
        // gives "3. ", with the trailing space.
        if (d->stepNumber == 0) return Desc_LinkResult(out, MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
        char digits[24];
        std::snprintf(digits, sizeof digits, "%i. ", d->stepNumber);
        return Desc_LinkResult(out, MFS_NewTextNodeFromBytes(reinterpret_cast<const uint8_t*>(digits),
                                                             static_cast<int32_t>(std::strlen(digits)), nullptr),
                               parent);
    }
    case u'$': {
        if (nameLength != 1) break;
        MFS_NodeStruct* pending = d->pending;
        // The tree changes owner here. Clearing the field before linking keeps it from being
        // disposed again by "&" or at the end of the step, and makes a second "$" give an empty
        // node.
        d->pending = nullptr;
        return Desc_LinkResult(out, pending ? pending : MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
    }
    case u'&': {
        // A tree that no "$" has taken is still owned by the context, so it is freed before the
        // field is used for the new one.
        MFS_DisposeNode(d->pending);
        d->pending = nullptr;
        const uint32_t status =
            nameLength > 1 ? MFSTemplate_ExpandNested(&d->pending, static_cast<const uint8_t*>(name) +
                                                                      (context->encoding == kTextEncUTF16 ? 2 : 1),
                                                      nameLength - 1, nullptr, context)
                           : ParseOwnName(d);
        // On this return a partly built tree may stay in d->pending; Desc_NewScriptStepMFS
        // disposes of it when the parse has ended. Statuses below kMFSParseOutOfMemory are not
        // treated as failures.
        if (status >= kMFSParseOutOfMemory) return status;
        // The quoted form needs both a label state of at least kLabelStateShown and the useInTools
        // mark; otherwise the name is only bold.
        const Bool matched = obj && obj->l.state >= kLabelStateShown && obj->l.useInTools;
        MFS_NodeStruct* tree = nullptr;
        // The wrapper entry is parsed with the same context, so its "$" comes back into ScriptKey
        // and takes the tree just prepared. The pending tree must be complete before this call.
        const uint32_t shown = ParseEntry(&tree, kStepList, matched ? kMatchedNameEntry : kBoldNameEntry, context);
        MFS_DisposeNode(d->pending);
        d->pending = nullptr;
        if (shown >= kMFSParseOutOfMemory) return shown;
        return Desc_LinkResult(out, tree, parent);
    }
    case u'*':
        if (nameLength != 1) break;
        if (obj && obj->d.hidden != 0) return Desc_LinkResult(out, Desc_NewStringListText(kStepList, kHiddenEntry), parent);
        return Desc_LinkResult(out, MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
    case u'=': {
        if (nameLength != 1) break;
        MFS_NodeStruct* tree = nullptr;
        // The entry contains "#" and "&" itself, and both are answered by this same procedure, so
        // the number and the name look as they do in any other step.
        const uint32_t status = ParseEntry(&tree, kStepList, kLetEntry, context);
        if (status >= kMFSParseOutOfMemory) return status;
        return Desc_LinkResult(out, tree, parent);
    }
    case u'^': {
        // The key needs a letter after "^" and an object to describe, so either one missing is a
        // syntax error and not an object key.
        if (nameLength < 2 || !obj) return kMFSParseSyntaxError;
        const UniChar letter = Desc_KeyUnit(name, 1, context);
        int32_t form = 0;
        // A form can follow the letter after a bar: "^x|b" gives 'b' - 'a' = 1. Shorter keys, or
        // keys without the bar, keep form 0.
        if (nameLength >= 4 && Desc_KeyUnit(name, 2, context) == u'|') form = Desc_KeyUnit(name, 3, context) - u'a';
        // Only a, b and c are forms. A "d" would give 3, and a unit that sorts before "a" gives a
        // negative number; both end here.
        if (form < 0 || form > 2) return kMFSParseSyntaxError;
        DescContext plain{obj};
        UniChar text[kDescTextUnits];
        const size_t full = Desc_ExpandPlaceholder(letter, form, &plain, kDescTextUnits, text);
        // The count is held to the buffer's size, so the node is not made from units beyond the
        // local array when the expansion reports more.
        const int32_t n = static_cast<int32_t>(full < kDescTextUnits ? full : kDescTextUnits);
        return Desc_LinkResult(out, MFS_NewTextNode(text, n, nullptr), parent);
    }
    default:
        break;
    }
    return Desc_ExpandObjectPlaceholder(out, name, nameLength, parent, context);
}

// "&" without a template: the object's own name, "<%0>".
uint32_t ParseOwnName(DescParseContext* d) {
    const uint32_t saved = d->base.encoding;
    // kOwnName is a UTF-16 constant whatever the enclosing template's width, so the encoding is
    // switched for this parse alone.
    d->base.encoding = kTextEncUTF16;
    const uint32_t status = MFSTemplate_Parse(&d->pending, kOwnName, &d->base);
    d->base.encoding = saved;
    return status;
}

// ---- Marked targets ---------------------------------------------------------------------------

GObjRef SlotObject(uint32_t slot) {
    Sketch* sketch = Sketch_GetCurrent();
    // Slots from kRoleMarkedSlots on are refused, which keeps the index inside MarkedObject.
    if (!sketch || slot >= static_cast<uint32_t>(kRoleMarkedSlots)) return nullptr;
    const Role_Data& marked = sketch->MarkedObject[slot];
    // The object counts only while the slot's state is kRoleStateSet; in any other state the
    // answer is null, whatever theGObj holds.
    return marked.theState == kRoleStateSet ? marked.theGObj : nullptr;
}

// The name of a marked object: its measurement name, or its name with the
// kind noun (without it for an angle marker).
MFS_NodeStruct* TargetName(GObjRef obj, int32_t nounForm) {
    if (!obj) return nullptr;
    if (Genus_IsA(obj->d.genus, kGenusMeasurement)) return Measure_NewNameMFS(obj, nullptr);
    return Desc_NewNameMFS(obj, nullptr, nounForm, 0);
}

MFS_NodeStruct* SlotName(uint32_t slot) {
    // Null covers an unset group as well as a slot without an object, since TargetName passes a
    // null object through as null.
    if (!Role_IsGroupSet(slot)) return nullptr;
    return TargetName(SlotObject(slot), slot == kRoleSlotAngleMarker ? -1 : 0);
}

uint32_t TargetKey(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                   MFS_ParseContext* context) {
    *out = nullptr;
    DescParseContext* d = Desc_ContextOf(context);
    // A key of any other length becomes 0, which matches none of the bound keys and falls through
    // to the object placeholder.
    const UniChar key = nameLength == 1 ? Desc_KeyUnit(name, 0, context) : 0;
    if (d->binds && key >= u'1' && key <= u'3') {
        // Key "1" reads bound[0] and key "3" reads bound[2]; the range test above keeps the index
        // within 0 to 2.
        GObjRef obj = d->bound[key - u'1'];
        if (obj) {
            MFS_NodeStruct* node = Genus_IsA(obj->d.genus, kGenusMeasurement) ? Measure_NewNameMFS(obj, nullptr)
                                                                             : Desc_NewNameMFS(obj, nullptr, -1, 1);
            return Desc_LinkResult(out, node, parent);
        }
        // An unbound second key shows the parameter's name from the string list in place of an
        // object's. The plot domain relies on this by leaving bound[1] null.
        if (key == u'2')
            return Desc_LinkResult(out, Desc_WrapMathItalic(Desc_NewStringListText(kTargetList, kParameterNameEntry)),
                                   parent);
        // An empty node, and not an error, lets the rest of the template still be built when
        // object 1 or 3 is absent.
        return Desc_LinkResult(out, MFS_NewNode(kMFSEmpty, nullptr, nullptr), parent);
    }
    return Desc_ExpandObjectPlaceholder(out, name, nameLength, parent, context);
}

// A template of string list 19 with keys 1, 2, 3 bound to the objects of
// three slots; null unless all three groups are set.
MFS_NodeStruct* BoundTemplate(uint32_t entry, uint32_t s1, uint32_t s2, uint32_t s3) {
    // The three slots are all required, so a template that needs fewer repeats one of them: the
    // centre target passes its slot three times.
    if (!Role_IsGroupSet(s1) || !Role_IsGroupSet(s2) || !Role_IsGroupSet(s3)) return nullptr;
    DescParseContext context = Desc_NewParseContext(nullptr, TargetKey, kTextEncUTF16);
    context.binds = 1;
    context.bound[0] = SlotObject(s1);
    context.bound[1] = SlotObject(s2);
    context.bound[2] = SlotObject(s3);
    MFS_NodeStruct* tree = nullptr;
    if (ParseEntry(&tree, kTargetList, entry, &context.base) >= kMFSParseOutOfMemory) return nullptr;
    return tree;
}

GObjRef RecordObject(DialogDataRecord* data, uint32_t index) {
    // The array's length is not known here, so the caller must supply a record at each index it
    // asks for, up to 4 for target kind 11. The pointer is taken as an object without a check, so
    // the record must hold one.
    return data ? static_cast<GObjRef>(data[index].d.p) : nullptr;
}

}  // namespace

// ---- Steps ------------------------------------------------------------------------------------

MFS_NodeStruct* Desc_NewScriptStepMFS(int32_t stepNumber, GObjRef obj, const UniChar* templ) {
    if (!templ) return nullptr;
    DescParseContext context = Desc_NewParseContext(obj, ScriptKey, kTextEncUTF16);
    context.stepNumber = stepNumber;
    const int32_t saved = Desc_GetNestingLevel();
    // The level is 1 only while the template is parsed. It is put back before the status is looked
    // at, so a failed parse restores it too.
    Desc_SetNestingLevel(1);
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = MFSTemplate_Parse(&tree, templ, &context.base);
    Desc_SetNestingLevel(saved);
    // Frees the tree of an "&" that failed before any "$" could take it; after a full expansion
    // the field is already null.
    MFS_DisposeNode(context.pending);
    return status >= kMFSParseOutOfMemory ? nullptr : tree;
}

MFS_NodeStruct* Desc_NewObjectStepMFS(int32_t stepNumber, GObjRef obj) {
    if (!obj) return nullptr;
    UniChar templ[kTextUnits + 1];
    StrRes_GetUTF16(kStepList, Desc_GetTemplateID(obj, 1), templ, kTextUnits + 1);
    return Desc_NewScriptStepMFS(stepNumber, obj, templ);
}

MFS_NodeStruct* Desc_NewCalculationDefinitionMFS(GObjRef obj) {
    if (!obj) return nullptr;
    static const UniChar kValueName[] = {u'<', u'%', u'0', u'>', 0};
    // This compares the genus exactly and does not use Genus_IsA, so a genus derived from
    // measurement goes on to the templates below. A plain measurement shows just its own name.
    if (obj->d.genus == kGenusMeasurement) return Desc_NewScriptStepMFS(0, obj, kValueName);
    uint32_t entry = kMeasureDefinitionEntry;
    // Tested ahead of Calc_IsFunction, so a data-defined function gets its own entry whatever that
    // test would answer.
    if (obj->d.genus == kGenusDataDefinedFunction) {
        entry = kDataFunctionEntry;
    } else if (Calc_IsFunction(obj)) {
        entry = kFunctionDefinitionEntry;
    }
    UniChar templ[kTextUnits + 1];
    StrRes_GetUTF16(kCalcTextList, entry, templ, kTextUnits + 1);
    return Desc_NewScriptStepMFS(0, obj, templ);
}

// ---- Marked targets -----------------------------------------------------------------------------

MFS_NodeStruct* Desc_NewMarkedTargetMFS(uint32_t targetKind, DialogDataRecord* dialogData) {
    // Null is the answer for an unknown kind, for a target that is not marked and for a failed
    // parse. Only kinds 8 to 13 read dialogData.
    switch (targetKind) {
    case 0:
        // The plot-table-data title belongs to the tables, which are not
        // built yet.
        return nullptr;
    case 1: return SlotName(kRoleSlotVectorEnd);
    case 2: return SlotName(kRoleSlotVectorStart);
    case 3:
        // The order sets which marking wins: a measurement first, then an angle marker, and the
        // three points only when neither group is set.
        if (Role_IsGroupSet(kRoleSlotAngleMeasurement)) return SlotName(kRoleSlotAngleMeasurement);
        if (Role_IsGroupSet(kRoleSlotAngleMarker)) return SlotName(kRoleSlotAngleMarker);
        return BoundTemplate(kThreePointAngleEntry, kRoleSlotAngleFirst, kRoleSlotAngleVertex, kRoleSlotAngleLast);
    case 4:
        if (Role_IsGroupSet(kRoleSlotRatioMeasurement)) return SlotName(kRoleSlotRatioMeasurement);
        // The head slot tells which kind of ratio is marked. Two segments fill only two keys, so
        // the denominator is passed again to satisfy the three-group test.
        if (Role_IsGroupSet(kRoleSlotSegmentRatioHead))
            return BoundTemplate(kSegmentRatioEntry, kRoleSlotRatioNumerator, kRoleSlotRatioDenominator,
                                 kRoleSlotRatioDenominator);
        if (Role_IsGroupSet(kRoleSlotPointRatioHead))
            return BoundTemplate(kPointRatioEntry, kRoleSlotRatioOrigin, kRoleSlotRatioUnit, kRoleSlotRatioTarget);
        return nullptr;
    case 5: return SlotName(kRoleSlotDistance);
    case 6: return SlotName(kRoleSlotSecondDistance);
    case 7: return BoundTemplate(kAboutCenterEntry, kRoleSlotCenter, kRoleSlotCenter, kRoleSlotCenter);
    case 8: {
        GObjRef obj = RecordObject(dialogData, 0);
        const Bool plot = obj && Genus_IsA(obj->d.genus, kGenusFunctionPlot);
        DescParseContext context = Desc_NewParseContext(obj, TargetKey, kTextEncUTF16);
        context.binds = 1;
        context.bound[0] = obj;
        // For a function plot the second key is left unbound on purpose, so TargetKey writes the
        // parameter name there.
        context.bound[1] = plot ? nullptr : RecordObject(dialogData, 1);
        MFS_NodeStruct* tree = nullptr;
        if (ParseEntry(&tree, kTargetList, plot ? kPlotDomainEntry : kValueDomainEntry, &context.base) >=
            kMFSParseOutOfMemory)
            return nullptr;
        return tree;
    }
    case 9:
        // For this kind record 0 holds a text and not an object, so it must not be read through
        // RecordObject.
        return dialogData ? Label_NewExampleMFS(static_cast<const UniChar*>(dialogData[0].d.p)) : nullptr;
    case 10:
    case 11: {
        GObjRef obj = RecordObject(dialogData, targetKind == 10 ? 2 : 4);
        return obj ? Measure_NewNameMFS(obj, nullptr) : nullptr;
    }
    case 12:
    case 13: {
        GObjRef obj = RecordObject(dialogData, targetKind == 12 ? 1 : 2);
        return obj ? FnPlot_NewParametricNameMFS(obj, nullptr) : nullptr;
    }
    default:
        return nullptr;
    }
}

// ---- Text bodies ------------------------------------------------------------------------------

void TextObj_DrawBody(GCtx* context, GObjRef obj, const INT_Rect* clip, float opacity) {
    if (!context || !obj) return;
    const GObjTextTypeProcs* procs = GObj_GetTextTypeProcs(GObj_GetTextType(obj));
    MFS_NodeStruct** tree = nullptr;
    MFS_Style* bodyStyle = nullptr;
    // The tests run left to right and each guards the next: textBody must exist before it is
    // called, and must succeed before the tree and style it filled in are used.
    if (!procs || !procs->textBody || !procs->textBody(obj, &tree, &bodyStyle) || !tree || !*tree || !bodyStyle)
        return;
    INT_Point inset{};
    Label_GetDefaultOffset(obj, &inset);
    int owner = 0;
    // The scope lasts to the end of the function, so measuring and drawing both run with this
    // context current. The address of owner is the shared tag given to the scope and to the
    // rendering context.
    GCtxCurrentScope scope(context, &owner);
    MFS_RenderingContext rc{};
    rc.m.MfsOS_Ptr = &owner;
    rc.m.runningStyle = *bodyStyle;
    rc.opacity = opacity;
    // Measuring must come before the origin is set, because the vertical origin uses the tree's
    // pixelEffectiveAscent.
    if ((*tree)->s.metricsStatus != kMFSMetricsClean) MFS_Measure(*tree, &rc);
    rc.origin.x = static_cast<INT_Coord>(obj->geomBounds.left + inset.x);
    // The origin sits on the first baseline: a top of 100, an inset of 5 and an ascent of 12 give
    // 117.
    rc.origin.y = static_cast<INT_Coord>(obj->geomBounds.top + inset.y + (*tree)->m.pixelEffectiveAscent);
    MFS_Draw(*tree, &rc, clip);
}
