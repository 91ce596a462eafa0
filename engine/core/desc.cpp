#include "engine/core/desc.h"

#include <cstdio>
#include <cstring>

#include "engine/base/kindname.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/units.h"
#include "engine/base/ustr.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "engine/objects/point.h"

namespace {

// String lists and entries the placeholders read.
constexpr uint32_t kMiscList = 3;
constexpr uint16_t kSeparatorEntry = 20;  // between listed labels
constexpr uint16_t kEllipsisEntry = 31;
constexpr uint16_t kFieldFormEntry = 50;  // "This value|This button|..."
constexpr uint16_t kArrowEntry = 51;      // " →"
constexpr uint32_t kUnitList = 6;
constexpr uint16_t kDistanceUnitEntry = 10;
constexpr uint16_t kAngleUnitEntry = 13;
constexpr uint32_t kFunctionNameList = 13;
constexpr uint16_t kFunctionNameEntry = 44;
constexpr uint32_t kJoinList = 20;
constexpr uint16_t kPairJoinEntry = 14;  // " to "

constexpr uint16_t kExplanationOneMissing = 2;
constexpr uint16_t kExplanationSomeMissing = 3;

constexpr uint32_t kMaxListed = 6;  // labels (or pairs) listed before the ellipsis

// A bounded text of at most kDescTextUnits units being built.
struct DescText {
    UniChar u[kDescTextUnits];
    size_t n = 0;

    size_t Room() const { return kDescTextUnits - n; }
    void Put(const UniChar* s, size_t len) {
        if (len > Room()) len = Room();
        std::memcpy(u + n, s, len * sizeof(UniChar));
        n += len;
    }
    void PutRes(uint32_t list, uint32_t index) {
        UniChar tmp[kDescTextUnits + 1];
        StrRes_GetUTF16(list, index, tmp, kDescTextUnits + 1);
        Put(tmp, UStr_Length(tmp));
    }
    // Descriptions name the objects they mention, as formula-text names do
    // (naming level 2: composed from the parents, else automatic).
    void PutLabel(GObjRef obj) {
        const size_t full = Label_GetText(obj, kLabelStateComposed, u + n, Room(), 0);
        n += full < Room() ? full : Room();
    }
    void PutKindAndLabel(GObjRef obj, int32_t form) {
        const size_t full = Label_GetKindAndLabel(obj, form, kLabelStateComposed, u + n, Room(), 0);
        n += full < Room() ? full : Room();
    }
    void PutNoun(uint32_t genus, Bool plural, int32_t form) {
        UniChar tmp[kDescTextUnits + 1];
        KindName_Get(genus, plural, form, tmp, kDescTextUnits + 1);
        Put(tmp, UStr_Length(tmp));
    }
    void PutInt(int64_t value) {
        char digits[24];
        const int len = std::snprintf(digits, sizeof digits, "%lli", static_cast<long long>(value));
        for (int i = 0; i < len && Room() > 0; ++i) u[n++] = static_cast<UniChar>(digits[i]);
    }
    void PutNumber(double value) {
        UniChar tmp[64];
        Num_FormatUTF16(tmp, 64, &value, 2);
        Put(tmp, UStr_Length(tmp));
    }
};

DescValueProc gValueProc = nullptr;

// Copies the text to the caller's buffer within capacity; the full length.
size_t Emit(const DescText& text, size_t capacity, UniChar* buffer) {
    if (buffer && capacity > 0) std::memcpy(buffer, text.u, (text.n < capacity ? text.n : capacity) * sizeof(UniChar));
    return text.n;
}

uint32_t ParentCount(GObjRef obj) { return GObjList_Count(obj->parents); }

GObjRef ParentAt(GObjRef obj, int64_t k) {
    if (k < 0 || k >= static_cast<int64_t>(ParentCount(obj))) return nullptr;
    return GObjList_GetItem(obj->parents, k);
}

// Bytes of class data the object's kind gives it.
size_t ClassDataBytes(GObjRef obj) {
    const uint32_t size = GObj_KindRow(obj->d.kind).instanceSize;
    return size > sizeof(GObjectStruct) ? size - sizeof(GObjectStruct) : 0;
}

// Class-data word i (32-bit) when the kind's class data holds it.
Bool ClassWord(GObjRef obj, size_t i, uint32_t* out) {
    if ((i + 1) * sizeof(uint32_t) > ClassDataBytes(obj)) return 0;
    std::memcpy(out, reinterpret_cast<const unsigned char*>(GObj_ClassData<unsigned char>(obj)) + i * sizeof(uint32_t),
                sizeof(uint32_t));
    return 1;
}

uint32_t ClassWordOr0(GObjRef obj, size_t i) {
    uint32_t w = 0;
    return ClassWord(obj, i, &w) ? w : 0;
}

// Data-thread word i as a real, when the thread has it.
Bool ThreadWord(GObjRef obj, uint32_t i, double* out) {
    if (i >= GObjList_Count(obj->dataThread)) return 0;
    GObjRef item = GObjList_GetItem(obj->dataThread, i);
    std::memcpy(out, &item, sizeof *out);
    return 1;
}

// The low half of the integer value of a data-thread word (a unit choice).
Bool ThreadLowHalf(GObjRef obj, uint32_t i, uint32_t* out) {
    double v = 0;
    if (!ThreadWord(obj, i, &v) || !(v >= 0.0 && v < 4294967296.0)) return 0;
    *out = static_cast<uint32_t>(v) & 0xffffu;
    return 1;
}

// Parent indices listed by I, i, y, W, w: [start, end) stepping by step.
void PutLabels(DescText& text, GObjRef obj, int64_t start, int64_t end, int64_t step) {
    uint32_t listed = 0;
    for (int64_t k = start; k < end; k += step) {
        GObjRef parent = ParentAt(obj, k);
        if (!parent) continue;
        if (listed == kMaxListed) {
            text.PutRes(kMiscList, kEllipsisEntry);
            return;
        }
        if (listed > 0) text.PutRes(kMiscList, kSeparatorEntry);
        text.PutLabel(parent);
        ++listed;
    }
}

// The common genus of the parents [start, end) stepping by step, and how
// many there are.
uint32_t CommonGenus(GObjRef obj, int64_t start, int64_t end, int64_t step, uint32_t* countOut) {
    uint32_t genus = 0, count = 0;
    for (int64_t k = start; k < end; k += step) {
        GObjRef parent = ParentAt(obj, k);
        if (!parent) continue;
        genus = Genus_CommonSuper(GObj_GetEffectiveGenus(parent), genus);
        ++count;
    }
    *countOut = count;
    return genus;
}

void PutNounAndLabels(DescText& text, GObjRef obj, int64_t start, int64_t end, int64_t step, int32_t form) {
    uint32_t count = 0;
    const uint32_t genus = CommonGenus(obj, start, end, step, &count);
    if (count == 0) return;
    text.PutNoun(genus, count != 1, form);
    const UniChar space = u' ';
    text.Put(&space, 1);
    PutLabels(text, obj, start, end, step);
}

void PutPairs(DescText& text, GObjRef obj, int64_t start, int64_t pairs) {
    for (int64_t p = 0; p < pairs; ++p) {
        GObjRef a = ParentAt(obj, start + 2 * p), b = ParentAt(obj, start + 2 * p + 1);
        if (!a || !b) return;
        if (p == kMaxListed) {
            text.PutRes(kMiscList, kEllipsisEntry);
            return;
        }
        if (p > 0) text.PutRes(kMiscList, kSeparatorEntry);
        text.PutLabel(a);
        text.PutRes(kJoinList, kPairJoinEntry);
        text.PutLabel(b);
    }
}

// Numbers from the data thread: 0..9 and Q.
void PutThreadNumber(DescText& text, GObjRef obj, UniChar c) {
    struct NumberRow {
        UniChar character;
        uint32_t word;
        double scale;
        uint32_t unitBase;   // 0: no unit
        int32_t unitWord;    // word whose low half selects the unit, -1: the base entry itself
    };
    static constexpr NumberRow kRows[] = {
        {u'0', 2, 1, 0, -1},
        {u'1', 1, 1, kDistanceUnitEntry, 2},
        {u'2', 5, 1, kDistanceUnitEntry, 6},
        {u'3', 4, 1, kDistanceUnitEntry, 2},
        {u'4', 2, 1, kAngleUnitEntry, 3},
        {u'6', 0, 1, 0, -1},
        {u'7', 1, 1, 0, -1},
        {u'8', 0, 100, 0, -1},
        {u'9', 1, 1, 0, -1},
    };
    if (c == u'5' || c == u'Q') {
        // Word 1, then word 0, each with the angle unit.
        double first = 0, second = 0;
        if (!ThreadWord(obj, 1, &first) || !ThreadWord(obj, 0, &second)) return;
        text.PutNumber(first);
        text.PutRes(kUnitList, kAngleUnitEntry);
        const UniChar space = u' ';
        text.Put(&space, 1);
        text.PutNumber(second);
        text.PutRes(kUnitList, kAngleUnitEntry);
        return;
    }
    for (const NumberRow& row : kRows) {
        if (row.character != c) continue;
        double v = 0;
        if (!ThreadWord(obj, row.word, &v)) return;
        uint32_t offset = 0;
        if (row.unitBase && row.unitWord >= 0 && !ThreadLowHalf(obj, static_cast<uint32_t>(row.unitWord), &offset))
            return;
        const uint64_t unit = uint64_t{row.unitBase} + offset;
        if (row.unitBase && unit >= StrRes_EntryCount(kUnitList)) return;
        text.PutNumber(v * row.scale);
        if (row.unitBase) text.PutRes(kUnitList, static_cast<uint32_t>(unit));
        return;
    }
}

// Parent index named by a noun-and-label or label-alone placeholder, or -1.
int64_t ParentLetter(UniChar c, Bool* withNoun) {
    *withNoun = 1;
    if ((c >= u'B' && c <= u'H') || (c >= u'J' && c <= u'P') || c == u'R' || c == u'S' ||
        (c > u'Z' && c <= 0x60))
        return c - u'B';
    *withNoun = 0;
    if ((c >= u'b' && c <= u'h') || (c >= u'j' && c <= u'q') || c == u's') return c - u'b';
    return -1;
}

size_t CaretProvider(UniChar letter, int32_t variant, void* refcon, size_t maxUnits, UniChar* destination);

struct NestedContext {
    DescContext desc;
    int32_t depth;
};

size_t ExpandWith(GObjRef obj, int32_t depth, const UniChar* tmpl, size_t len, size_t capacity, UniChar* out) {
    NestedContext ctx{{obj}, depth};
    return UStr_ExpandCaretTemplate(tmpl, len, 1, capacity, out, CaretProvider, &ctx);
}

size_t CaretProvider(UniChar letter, int32_t variant, void* refcon, size_t maxUnits, UniChar* destination) {
    auto* ctx = static_cast<NestedContext*>(refcon);
    return Desc_ExpandPlaceholder(letter, variant, &ctx->desc, maxUnits, destination, ctx->depth);
}

}  // namespace

// ---- Template choice --------------------------------------------------------------
//
// A relation row's description template is an entry of the template lists,
// except the selectors 152..161: those name a rule that picks the entry
// from the object itself.  One row per selector gives the rule and the
// entries it picks among, in the order the rule's comment gives them.

namespace {

// What a rule looks at: the object, its number of parents, its genus and
// whether the variant (the second form) is asked for.
struct TemplateQuery {
    GObjRef obj;
    uint32_t parents;
    uint32_t genus;
    int32_t variant;
};

using TemplateRule = uint16_t (*)(const TemplateQuery& q, const uint16_t* e);

// e: four parents, three parents, any other count.
uint16_t ByParentCount(const TemplateQuery& q, const uint16_t* e) {
    return q.parents == 4 ? e[0] : q.parents == 3 ? e[1] : e[2];
}

// e: four parents, three parents; otherwise the first parent an arc, or not.
uint16_t ByParentCountOrFirstParent(const TemplateQuery& q, const uint16_t* e) {
    if (q.parents == 4 || q.parents == 3) return ByParentCount(q, e);
    GObjRef first = ParentAt(q.obj, 0);
    return first && first->d.kind == kKindArc ? e[2] : e[3];
}

// Action buttons: the button kind is the first class-data word, its flags
// the second.  e: kind 3 with three parents or more; kind 2 with one
// parent; kinds 0 and 1 marked 4 with one parent, and with more; kind 0,
// kind 1 and kind 7 with one parent; then the first of the entries that
// follow one another by button kind (kinds from 64 on take kind 0's).
uint16_t ByActionButton(const TemplateQuery& q, const uint16_t* e) {
    const uint32_t kind = ClassWordOr0(q.obj, 0);
    const uint32_t flags = ClassWordOr0(q.obj, 1);
    const uint32_t n = q.parents;
    if (kind == 3 && n >= 3) return e[0];
    if (kind == 2 && n == 1) return e[1];
    if (kind < 2 && (flags & 0x4)) return n == 1 ? e[2] : e[3];
    if (kind == 0 && n == 1) return e[4];
    if (kind == 1 && n == 1) return e[5];
    if (kind == 7 && n == 1) return e[6];
    return static_cast<uint16_t>(e[7] + (kind < 64 ? kind : 0));
}

// By the object's kind.  e: a text object; a button of kind 6, of kind 5;
// a calculation that is a function, that is not; a picture that is a
// drawing, that is not.  Any other object, and any other button, has none.
uint16_t ByObjectKind(const TemplateQuery& q, const uint16_t* e) {
    switch (q.obj->d.kind) {
    case kKindText:
        return e[0];
    case kKindButton: {
        const uint32_t kind = ClassWordOr0(q.obj, 0);
        return kind == 6 ? e[1] : kind == 5 ? e[2] : 0;
    }
    case kKindCalculation:
        return Genus_IsA(q.genus, kGenusFunction) ? e[3] : e[4];
    case kKindPicture:
        return Genus_IsA(q.genus, kGenusDrawing) ? e[5] : e[6];
    default:
        return 0;
    }
}

// e: the variant of an object whose first class-data byte is 0; otherwise.
uint16_t ByFlagByte(const TemplateQuery& q, const uint16_t* e) {
    unsigned char flagByte = 0;
    if (ClassDataBytes(q.obj) >= 1) flagByte = *GObj_ClassData<unsigned char>(q.obj);
    return q.variant && flagByte == 0 ? e[0] : e[1];
}

// e: the variant of an object whose label state is below 6; otherwise.
uint16_t ByLabelState(const TemplateQuery& q, const uint16_t* e) {
    return q.variant && q.obj->l.state < 6 ? e[0] : e[1];
}

// Iteration maps.  e: first class-data word 1, unshifted and shifted (the
// map by parametric depth); any other word, unshifted and shifted.
uint16_t ByIterationMap(const TemplateQuery& q, const uint16_t* e) {
    const Bool shifted = q.obj->d.relation == kConstraintIterateMapByParametricDepth;
    const uint16_t* pair = ClassWordOr0(q.obj, 0) == 1 ? e : e + 2;
    return shifted ? pair[1] : pair[0];
}

// e: two parents; otherwise the data thread's first word of form 0x3-
// (in its second hex digit), or of any other form.
uint16_t ByThreadWord(const TemplateQuery& q, const uint16_t* e) {
    if (q.parents == 2) return e[0];
    double w = 0;
    const uint32_t word = ThreadWord(q.obj, 0, &w) && w >= 0.0 && w < 4294967296.0 ? static_cast<uint32_t>(w) : 0;
    return (word & 0xf0) == 0x30 ? e[1] : e[2];
}

// The entry the relation's number gives, counted from e[0] for a drawing
// and from e[1] otherwise; none past the 16-bit range.
uint16_t ByRelation(const TemplateQuery& q, const uint16_t* e) {
    const uint32_t base = Genus_IsA(q.genus, kGenusDrawing) ? e[0] : e[1];
    const uint32_t result = base + q.obj->d.relation;
    return result <= 0xffff ? static_cast<uint16_t>(result) : 0;
}

struct TemplateChoiceRow {
    uint16_t selector;
    TemplateRule rule;
    uint16_t entries[8];
};

constexpr TemplateChoiceRow kTemplateChoices[] = {
    {152, ByParentCount, {56, 57, 56}},
    {153, ByParentCountOrFirstParent, {53, 52, 109, 111}},
    {154, ByParentCount, {51, 50, 110}},
    {155, ByActionButton, {94, 96, 100, 95, 97, 98, 99, 84}},
    {156, ByObjectKind, {126, 90, 89, 127, 128, 124, 118}},
    {157, ByFlagByte, {158, 58}},
    {158, ByLabelState, {159, 79}},
    {159, ByIterationMap, {14, 15, 16, 17}},
    {160, ByThreadWord, {101, 102, 103}},
    {161, ByRelation, {23, 17}},
};

}  // namespace

uint16_t Desc_GetTemplateID(GObjRef obj, int32_t variant) {
    if (!obj) return 0;
    const uint16_t id = Construct_Row(obj->d.relation).descTemplate;
    for (const TemplateChoiceRow& row : kTemplateChoices) {
        if (row.selector != id) continue;
        const TemplateQuery query{obj, ParentCount(obj), obj->d.genus, variant};
        return row.rule(query, row.entries);
    }
    return id;
}

// ---- Expansion ----------------------------------------------------------------------

size_t Desc_ExpandInto(GObjRef obj, const UniChar* tmpl, size_t templateLength, size_t capacity, UniChar* out) {
    if (!out || capacity == 0) return ExpandWith(obj, 0, tmpl, templateLength, 0, nullptr);
    size_t n = ExpandWith(obj, 0, tmpl, templateLength, capacity - 1, out);
    if (n > capacity - 1) n = capacity - 1;
    out[n] = 0;
    return n;
}

UniChar* Desc_ExpandTemplate(GObjRef obj, uint32_t list, uint32_t entry) {
    if (!obj) return nullptr;
    UniChar tmpl[kDescTextUnits + 1];
    StrRes_GetUTF16(list, entry, tmpl, kDescTextUnits + 1);
    const size_t len = UStr_Length(tmpl);
    const size_t full = ExpandWith(obj, 0, tmpl, len, 0, nullptr);
    const size_t units = full + kDescSlackUnits;
    auto* text = static_cast<UniChar*>(Mem_Allocate(units * sizeof(UniChar), kMemZeroFill));
    if (!text) return nullptr;
    size_t n = ExpandWith(obj, 0, tmpl, len, units - 1, text);
    if (n > units - 1) n = units - 1;
    text[n] = 0;
    return text;
}

UniChar* Desc_GetObjectDescription(GObjRef obj) {
    return Desc_ExpandTemplate(obj, kDescPlainList, Desc_GetTemplateID(obj, 0));
}

size_t Desc_ExpandPlaceholder(UniChar character, int32_t form, void* context, size_t capacity, UniChar* buffer,
                              int32_t number) {
    auto* ctx = static_cast<DescContext*>(context);
    GObjRef obj = ctx ? ctx->object : nullptr;
    if (!obj) return 0;
    DescText text;
    const uint32_t n = ParentCount(obj);
    const Bool shifted = obj->d.relation == kConstraintIterateMapByParametricDepth;

    Bool withNoun = 0;
    const int64_t parentIndex = ParentLetter(character, &withNoun);
    if (parentIndex >= 0) {
        GObjRef parent = ParentAt(obj, parentIndex);
        if (parent) withNoun ? text.PutKindAndLabel(parent, form) : text.PutLabel(parent);
        return Emit(text, capacity, buffer);
    }

    switch (character) {
    case u'A':
        text.PutKindAndLabel(obj, form);
        break;
    case u'a':
        text.PutLabel(obj);
        break;
    case u'#': {
        if (number >= kDescMaxNesting) break;
        UniChar why[kDescTextUnits];
        Bool single = 0;
        GObjRef missing = nullptr;
        if (!GObj_ExplainNonexistence(obj, why, nullptr, &single, &missing)) break;
        GObjRef subject = single && missing ? missing : obj;
        const size_t full = ExpandWith(subject, number + 1, why, UStr_Length(why), text.Room(), text.u);
        text.n = full < text.Room() ? full : text.Room();
        break;
    }
    case u'*': {
        UniChar field[kDescTextUnits + 1];
        StrRes_GetField(kMiscList, kFieldFormEntry, form, field, kDescTextUnits + 1);
        text.Put(field, UStr_Length(field));
        break;
    }
    case u'0': case u'1': case u'2': case u'3': case u'4':
    case u'5': case u'6': case u'7': case u'8': case u'9': case u'Q':
        PutThreadNumber(text, obj, character);
        break;
    case u':': {
        if (ClassDataBytes(obj) < sizeof(uint16_t)) break;
        uint16_t h = 0;
        std::memcpy(&h, GObj_ClassData<unsigned char>(obj), sizeof h);
        text.PutInt(h);
        break;
    }
    case u';': {
        uint32_t w = 0;
        if (ClassWord(obj, 0, &w)) text.PutInt(static_cast<int32_t>(w));
        break;
    }
    case u'I':
    case u'i': {
        uint32_t count = 0;
        if (!ClassWord(obj, 0, &count)) break;
        const int64_t first = shifted ? 1 : 0;
        if (character == u'I') PutLabels(text, obj, first, first + count, 1);
        else PutLabels(text, obj, first + count, n, 1);
        break;
    }
    case u'y':
        PutNounAndLabels(text, obj, 0, n, 1, form);
        break;
    case u'W':
    case u'w':
        PutNounAndLabels(text, obj, character == u'W' ? 0 : 1, n, 2, form);
        break;
    case u'V': {
        uint32_t pairs = 0;
        if (ClassWord(obj, 0, &pairs)) PutPairs(text, obj, shifted ? 1 : 0, pairs);
        break;
    }
    case u'v':
        PutPairs(text, obj, 0, n / 2);
        break;
    case u'X':
        text.PutInt(GObjList_CountDistinct(obj->parents));
        break;
    case u'x':
        text.PutInt(n);
        break;
    case u'Y': {
        uint32_t count = 0;
        const uint32_t genus = CommonGenus(obj, 0, n, 1, &count);
        if (count) text.PutNoun(genus, count != 1, form);
        break;
    }
    case u't': {
        uint32_t first = 0;
        if (!ClassWord(obj, 0, &first)) break;
        const int64_t start = shifted ? 1 : 0;
        uint32_t count = 0;
        const uint32_t genus = CommonGenus(obj, start, start + first, 1, &count);
        if (count) text.PutNoun(genus, first != 1, form);
        break;
    }
    case u'z': {
        uint32_t index = 0;
        if (!ClassWord(obj, 0, &index)) break;
        const uint64_t entry = uint64_t{kFunctionNameEntry} + index;
        if (entry < StrRes_EntryCount(kFunctionNameList)) text.PutRes(kFunctionNameList, static_cast<uint32_t>(entry));
        break;
    }
    case u'r':
        text.PutRes(kMiscList, kArrowEntry);
        break;
    case u'T': {
        static constexpr UniChar kBraces[] = {u'{', u'.', u'.', u'.', u'}'};
        text.Put(kBraces, 5);
        break;
    }
    case u'U':
    case u'u': {
        double number = 0;
        uint32_t unit = 0;
        if (!gValueProc || !gValueProc(obj, character, &number, &unit, nullptr, 0, nullptr)) break;
        text.PutNumber(number);
        const UnitPrefStruct& units = Units_Current();
        if (unit == 1 && units.lengthUnit >= 0 && units.lengthUnit < 3)
            text.PutRes(kUnitList, kDistanceUnitEntry + static_cast<uint16_t>(units.lengthUnit));
        else if (unit == 2 && units.angleUnit >= 0 && units.angleUnit < 3)
            text.PutRes(kUnitList, kAngleUnitEntry + static_cast<uint16_t>(units.angleUnit));
        break;
    }
    case u'Z': {
        size_t length = 0;
        if (gValueProc && gValueProc(obj, character, nullptr, nullptr, text.u + text.n, text.Room(), &length))
            text.n += length < text.Room() ? length : text.Room();
        break;
    }
    default:
        break;
    }
    return Emit(text, capacity, buffer);
}

void Desc_SetValueProc(DescValueProc proc) { gValueProc = proc; }

// ---- Existence explanations ---------------------------------------------------------

uint16_t GObj_ExplanationEntry(GObjRef obj, Bool* single, GObjRef* missing) {
    if (single) *single = 0;
    if (missing) *missing = nullptr;
    if (!obj || obj->geomExists) return 0;
    const Sketch* sketch = Sketch_GetCurrent();
    if (sketch && sketch->numSObjs != 0) return 0;
    uint32_t absent = 0;
    GObjRef lastAbsent = nullptr;
    const uint32_t n = ParentCount(obj);
    for (uint32_t k = 0; k < n; ++k) {
        GObjRef parent = ParentAt(obj, k);
        if (parent && !parent->geomExists) {
            ++absent;
            lastAbsent = parent;
        }
    }
    if (absent == 1) {
        if (single) *single = 1;
        if (missing) *missing = lastAbsent;
        return kExplanationOneMissing;
    }
    if (absent > 1) return kExplanationSomeMissing;
    const uint16_t entry = Construct_Row(obj->d.relation).explanation;
    return entry == kExplanationFromPointKind ? Point_ExplanationEntry(obj) : entry;
}

Bool GObj_ExplainNonexistence(GObjRef obj, UniChar* text, void*, Bool* single, GObjRef* missing) {
    Bool one = 0;
    GObjRef absent = nullptr;
    if (single) *single = 0;
    if (missing) *missing = nullptr;
    if (!obj || obj->geomExists) return 0;
    const Sketch* sketch = Sketch_GetCurrent();
    if (sketch && sketch->numSObjs != 0) return 0;
    const uint16_t entry = GObj_ExplanationEntry(obj, &one, &absent);
    if (single) *single = one;
    if (missing) *missing = absent;
    if (text) StrRes_GetUTF16(kDescExplanationList, entry, text, kDescTextUnits);
    return 1;
}
