// Names of objects and the object keys of templates.
//
// A name is a naming template (below) read with the naming key "<%>", the
// object's label tree, and every other key passed to the object keys.  The
// object keys name the object and its parents ("<%2xL1>": parent 1 with
// its kind noun unless its name is symbolic), list them ("<%2x@1>"), show
// their coordinate letters, values and formulas.
#include <cstdio>
#include <cstring>

#include "engine/base/kindname.h"
#include "engine/base/num.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/calc/calc.h"
#include "engine/calc/fnplot.h"
#include "engine/calc/measure.h"
#include "engine/commands/prefs.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/sketch.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/desc_private.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/objects/classdata.h"
#include "engine/objects/mark.h"
#include "platform/textenc.h"

namespace {

// Kept in one variable for the whole process, so a change made for nested text has to be undone on
// the way out; DescNestingGuard does that on early returns as well.
int32_t gNestingLevel = 0;

// Naming templates, by the naming level and kind; "<%>" is the label.
constexpr const char* kNamingTemplates[] = {
    "<%>",                                             //  0 plain label
    "<SO5<%>>",                                        //  1 arcs: arc bar
    "<SO4<%>>",                                        //  2 lines: line bar
    "<SO2<%>>",                                        //  3 segments: segment bar
    "<SO3<%>>",                                        //  4 rays: ray bar
    "<H<!D0><%>>",                                     //  5 tick marks with the angle sign
    "<H<!100><%>>",                                    //  6 circles: circle sign
    "<H<!102><%>>",                                    //  7 triangles: triangle sign
    "<H<%'X2'><T' = '><%'1'><(<%'Y2'>>>",              //  8 x = f(y), axis names
    "<H<%[I<T'x'>]><T' = '><%'1'><(<%[I<T'y'>]>>>",    //  9 x = f(y), letters
    "<H<%'Y2'><T' = '><%'1'><(<%'X2'>>>",              // 10 y = f(x), axis names
    "<H<%[I<T'y'>]><T' = '><%'1'><(<%[I<T'x'>]>>>",    // 11 y = f(x), letters
    "<H<%[I<T'r'>]><T' = '><%'1'><(<%[I<!71>]>>>",     // 12 r = f(theta)
    "<H<%[I<!71>]><T' = '><%'1'><(<%[I<T'r'>]>>>",     // 13 theta = f(r)
};
// The values index kNamingTemplates, so a template added or moved there needs the same change
// here.
enum : uint32_t {
    kNamePlain = 0, kNameArc = 1, kNameLine = 2, kNameSegment = 3, kNameRay = 4, kNameAngleSign = 5,
    kNameCircle = 6, kNameTriangle = 7, kNamePlotXOfYAxes = 8, kNamePlotXOfY = 9, kNamePlotYOfXAxes = 10,
    kNamePlotYOfX = 11, kNamePlotROfTheta = 12, kNamePlotThetaOfR = 13,
};

// Coordinate letters 0 x, 1 y, 2 theta (symbol 113), 3 r.
constexpr const char* kCoordinateLetters[] = {"<T1xx>", "<T1xy>", "<!71>", "<T1xr>"};

// The domain and range letters of the forms 0 y = f(x), 1 x = f(y),
// 2 r = f(theta), 3 theta = f(r), as coordinate letters.
struct FormLetters {
    uint32_t domain;
    uint32_t range;
};
// Indexed by form: entry 0 is y = f(x), with domain letter 0 (x) and range letter 1 (y). A form
// must be checked against the length before it is used as an index.
constexpr FormLetters kFormLetters[] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};

// Relative lists: the most items shown before ", …", by list digit 1..7.
constexpr uint32_t kListMaximum[] = {6, 6, 4, 4, 4, 3, 6};

constexpr uint32_t kMiscList = 3;
constexpr uint32_t kSeparatorEntry = 20;   // ", "
constexpr uint32_t kAndEntry = 29;         // " and "
constexpr uint32_t kEllipsisEntry = 31;    // "…"
constexpr uint32_t kNounSeparatorEntry = 49;  // "|"
constexpr uint32_t kUnitList = 6;
constexpr uint32_t kAngleUnitEntry = 13;
constexpr int32_t kAngleUnits = 3;
constexpr uint32_t kListGroupDigit = 6;

constexpr uint32_t kSymbolSpace = 32;
constexpr uint32_t kSymbolArrow = 174;

constexpr uint32_t kMaxParentDigit = 9;
constexpr size_t kTextUnits = 256;


Bool IsDigit(UniChar c) { return c >= u'0' && c <= u'9'; }


// The target of an object digit: 0 the object, 1..9 its parents.
GObjRef DigitTarget(GObjRef obj, UniChar digit) {
    // Callers have checked that the unit is a digit. A digit beyond the parents gives null, which
    // ObjectDigits turns into a syntax error.
    const uint32_t k = digit - u'0';
    if (k == 0) return obj;
    const uint32_t parents = GObjList_Count(obj->parents);
    if (k > (parents < kMaxParentDigit ? parents : kMaxParentDigit)) return nullptr;
    return GObjList_GetItem(obj->parents, k - 1);
}

// Common end of the placeholder procedures: a null node becomes an out-of-memory status, and a
// node with a parent is appended and marked dirty. Without a parent the caller owns the node it
// receives in out.
uint32_t Link(MFS_NodeStruct** out, MFS_NodeStruct* node, MFS_NodeStruct* parent) {
    *out = nullptr;
    if (!node) return kMFSParseOutOfMemory;
    if (parent) {
        MFS_AppendChild(parent, node);
        MFS_MarkDirty(node);
    }
    *out = node;
    return kMFSParseOK;
}

Bool Nested() { return gNestingLevel >= 1; }

// The naming key: "<%>" is a copy of the label tree, anything else an
// object key.
uint32_t NamingKey(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                   MFS_ParseContext* context) {
    // An empty key stands for the label itself. Keys with text, such as the axis names in the plot
    // templates, go to the object keys with the same context and so refer to the same object.
    if (nameLength != 0) return Desc_ExpandObjectPlaceholder(out, name, nameLength, parent, context);
    return Link(out, Label_CopyMFS(Desc_ContextOf(context)->object), parent);
}

// Puts the kind's noun and a space before the name and takes over the name, which is released if
// the row cannot be made.
MFS_NodeStruct* NounRow(GObjRef obj, int32_t nounForm, MFS_NodeStruct* name) {
    UniChar noun[kTextUnits];
    // One unit of the buffer is held back so that the space can replace the terminator; the node
    // is given its length explicitly.
    KindName_Get(GObj_GetEffectiveGenus(obj), 0, nounForm, noun, kTextUnits - 1);
    const size_t n = UStr_Length(noun);
    noun[n] = u' ';
    MFS_NodeStruct* row = Desc_NewNodeOf(kMFSRow, {MFS_NewTextNode(noun, static_cast<int32_t>(n + 1), nullptr), name});
    return row ? MFS_Reintegrate(row, nullptr) : nullptr;
}

// ---- Relative lists ---------------------------------------------------------------------

struct ListBuilder {
    // Gathers items in a row it does not own. The first item that cannot be made sets failed, and
    // the function that made the row then disposes of it, items included.
    MFS_NodeStruct* row;
    Bool failed = 0;

    void Add(MFS_NodeStruct* node) {
        if (!node) {
            failed = 1;
            return;
        }
        MFS_AppendChild(row, node);
    }
    void Entry(uint32_t entry) { Add(Desc_NewStringListText(kMiscList, entry)); }
};

// List items are bare names built as nested ones, whatever the current level. A missing object
// gives null and so fails the list it belongs to.
MFS_NodeStruct* NameOf(GObjRef obj) { return obj ? Desc_NewNameMFS(obj, nullptr, -1, 1) : nullptr; }

// An arrow pair: first name, space, arrow, space, second name.
MFS_NodeStruct* ArrowPair(GObjRef a, GObjRef b) {
    return Desc_NewNodeOf(kMFSRow, {NameOf(a), MFS_NewSymbolNode(kSymbolSpace, nullptr),
                                    MFS_NewSymbolNode(kSymbolArrow, nullptr), MFS_NewSymbolNode(kSymbolSpace, nullptr),
                                    NameOf(b)});
}

// A group of the images of one mapping, in braces when it has two or more.
MFS_NodeStruct* ImageGroup(GObjRef obj, uint32_t first, uint32_t count) {
    // Names count parents from position first on. In an iteration, count is the number of
    // pre-images, because a mapping has one image for each of them.
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    ListBuilder g{row};
    for (uint32_t i = 0; i < count && !g.failed; ++i) {
        if (i > 0) g.Entry(kSeparatorEntry);
        g.Add(NameOf(GObjList_GetItem(obj->parents, first + i)));
    }
    if (g.failed) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return count < 2 ? row : Desc_NewNodeOf(kMFSBraces, {row});
}

// The relative list of a digit 1..7 (null when an item cannot be named).
MFS_NodeStruct* RelativeList(GObjRef obj, uint32_t digit) {
    const uint32_t parents = GObjList_Count(obj->parents);
    // An iteration rule's counts come from its class data: pre-images, then
    // the images of each mapping, after a table's first parent.
    uint32_t maps = 0, mappings = 0;
    // Parents are laid out as the table's own first parent if there is one, the pre-images, then
    // one block of images per mapping. With skip 0 and two pre-images, the first mapping's images
    // are parents 2 and 3, the second's 4 and 5.
    const uint32_t skip = obj->d.kind == kKindTable ? 1 : 0;
    if (digit >= 3 && digit <= 6) {
        const uint32_t size = GObj_KindRow(obj->d.kind).instanceSize;
        // The two counts are read just from kinds whose instances have room for them after the
        // common object part. For other kinds both stay 0 and lists 3 to 6 come out empty.
        if (size >= sizeof(GObjectStruct) + 2 * sizeof(uint16_t)) {
            uint16_t fields[2];
            std::memcpy(fields, GObj_ClassData<unsigned char>(obj), sizeof fields);
            maps = fields[0];
            mappings = fields[1];
        }
        // Counts from stored data never reach past the parents.
        const uint32_t available = parents > skip ? parents - skip : 0;
        // A table with 8 parents has 7 available. With 2 pre-images 5 remain for images, so a
        // stored mapping count of 3 is cut to 5 / 2 = 2, and the last index read is 1 + 2 + 4 - 1
        // = 6. The test for zero pre-images comes first to keep it out of the division.
        if (maps > available) maps = available;
        const uint32_t imagesRoom = available - maps;
        if (maps == 0 || mappings > imagesRoom / maps) mappings = maps ? imagesRoom / maps : 0;
        // Lists 3 and 5 pair or show images, so without one full mapping they have nothing to
        // list. List 4 needs the pre-images alone and keeps its count.
        if (digit != kListGroupDigit && mappings == 0 && digit != 4) maps = 0;
    }
    uint32_t count = 0;
    switch (digit) {
    case 1: count = parents; break;
    // Parents are taken two at a time, so an odd last one is left out.
    case 2: count = parents / 2; break;
    case 3: case 4: case 5: count = maps; break;
    case 6: count = mappings; break;
    case 7: count = GObjList_Count(obj->children); break;
    default: return nullptr;
    }
    const uint32_t maximum = kListMaximum[digit - 1];
    const Bool joinWithAnd = digit == 1 || digit == 7;
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    ListBuilder list{row};
    const uint32_t shown = count > maximum ? maximum : count;
    for (uint32_t i = 0; i < shown && !list.failed; ++i) {
        // The last separator becomes " and " just in lists 1 and 7 and when nothing is cut off.
        // Three parents read "A, B and C"; eight show six names with commas, then a comma and the
        // ellipsis.
        if (i > 0) list.Entry(joinWithAnd && count <= maximum && i == shown - 1 ? kAndEntry : kSeparatorEntry);
        switch (digit) {
        case 1: list.Add(NameOf(GObjList_GetItem(obj->parents, i))); break;
        case 2: list.Add(ArrowPair(GObjList_GetItem(obj->parents, 2 * i), GObjList_GetItem(obj->parents, 2 * i + 1))); break;
        case 3:
            // Pairs a pre-image with its image under the first mapping; the images of further
            // mappings appear in list 6.
            list.Add(ArrowPair(GObjList_GetItem(obj->parents, skip + i), GObjList_GetItem(obj->parents, skip + maps + i)));
            break;
        case 4: list.Add(NameOf(GObjList_GetItem(obj->parents, skip + i))); break;
        case 5: list.Add(NameOf(GObjList_GetItem(obj->parents, skip + maps + i))); break;
        case 6: list.Add(ImageGroup(obj, skip + maps + i * maps, maps)); break;
        case 7: list.Add(NameOf(GObjList_GetItem(obj->children, i))); break;
        default: break;
        }
    }
    if (!list.failed && count > maximum) {
        list.Entry(kSeparatorEntry);
        list.Entry(kEllipsisEntry);
    }
    if (list.failed) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return row;
}

// ---- Object digits ----------------------------------------------------------------------

// The function form of a target for "d" and "r": a function by its
// expression type, a plot by its form.  False for other targets.
Bool FunctionForm(GObjRef target, uint32_t* form) {
    if (Genus_IsA(target->d.genus, kGenusFunction)) {
        *form = Calc_GetExpressionType(target);
        return 1;
    }
    if (Genus_IsA(target->d.genus, kGenusFunctionPlot)) {
        *form = FnPlot_GetForm(target);
        return 1;
    }
    return 0;
}

// Finds the axis by its orientation, not its position. When the first parent is not the wanted
// axis, the second is taken without a test, as the other of the two.
MFS_NodeStruct* AxisName(GObjRef target, UniChar letter) {
    GObjRef first = GObjList_GetItem(target->parents, 0);
    GObjRef second = GObjList_GetItem(target->parents, 1);
    const Bool wantHorizontal = letter == u'X';
    GObjRef axis = second;
    if (first && first->d.kind == kKindAxis && (Axis_Data(first)->isHorizontal != 0) == wantHorizontal) axis = first;
    return axis ? Desc_NewNameMFS(axis, nullptr, -1, Nested()) : nullptr;
}

// "N": a calculation's name as an equation head.
MFS_NodeStruct* CalculationName(GObjRef target) {
    UniChar name[kTextUnits];
    UniChar value[kTextUnits];
    // An empty value later means a name without parentheses, so it has to be set before the
    // branches.
    value[0] = 0;
    const uint32_t type = Calc_GetExpressionType(target);
    // A function in function notation is named with its variable; in the
    // dependent variable's notation by that variable alone.
    if (type == UniMeasure_ExprType || Calc_GetFunctionNotation(target)) {
        // An ordinary calculation keeps its label alone; a function adds its variable as the
        // value, which gives f(x) below.
        Label_GetText(target, kLabelStateComposed, name, kTextUnits, 1);
        if (type != UniMeasure_ExprType) Calc_GetVariableNames(type, value, nullptr);
    } else {
        Calc_GetVariableNames(type, nullptr, name);
        // One prime per derivative level: each step of relation 90 up the
        // parent chain.
        size_t n = UStr_Length(name);
        GObjRef step = target;
        // A second derivative passes two steps of this relation and gets two primes, as in y''.
        // The guard ends a chain that does not finish, and the length test leaves the last unit
        // for the terminator.
        for (uint32_t guard = 0; step && step->d.relation == kConstraintDerivative_C && guard < 4096; ++guard) {
            if (n + 1 < kTextUnits) name[n++] = u'\'';
            step = GObjList_GetItem(step->parents, 0);
        }
        name[n] = 0;
    }
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    const Bool ok = value[0] ? Desc_AppendTextEquation(name, value, 0, Desc_Italic(), row)
                             : Desc_AppendTextEquation(nullptr, name, 0, Desc_Italic(), row);
    if (!ok) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return MFS_Reintegrate(row, nullptr);
}

// Names the objects inside a formula with their bare names, built as nested text.
MFS_NodeStruct* NameForExpression(GObjRef obj, MFS_NodeStruct* parent, void*) {
    return Desc_NewNameMFS(obj, parent, -1, 1);
}

// "+": the calculation's expression as a formula ("Err" when it has none).
MFS_NodeStruct* Expression(GObjRef target) {
    if (Calc_IsEmpty(target)) {
        static const UniChar kErr[] = {u'E', u'r', u'r'};
        return MFS_NewTextNode(kErr, 3, nullptr);
    }
    UniChar variable[kTextUnits];
    const uint32_t type = Calc_GetExpressionType(target);
    // Variable names are fetched for plain calculations too, but passed on just for functions;
    // otherwise constant slot 0 would be shown as a variable instead of its number.
    Calc_GetVariableNames(type, variable, nullptr);
    uint32_t count = 0;
    // Object tokens in the program are positions in the parent list, so the list is passed in its
    // own order.
    GObjRef* items = GObjList_GetItemsAndCount(target->parents, &count);
    return Desc_NewCalculationMFS(nullptr, nullptr, type != UniMeasure_ExprType ? variable : nullptr, items, count,
                                  Calc_GetProgram(target), nullptr, NameForExpression, nullptr);
}

// The name of one object digit by the key's letter; status 3 when the
// letter does not fit the target.
uint32_t DigitName(UniChar letter, int32_t nounForm, GObjRef target, MFS_NodeStruct** node);
uint32_t DigitName(UniChar letter, int32_t nounForm, GObjRef target, MFS_NodeStruct** node) {
    *node = nullptr;
    switch (letter) {
    // No letter before the digits: the bare name. With L the noun form decides whether the kind is
    // written before it.
    case 0:
        *node = Desc_NewNameMFS(target, nullptr, -1, Nested());
        break;
    case u'L':
        *node = Desc_NewNameMFS(target, nullptr, nounForm, Nested());
        break;
    case u'd':
    case u'r': {
        uint32_t form = 0;
        if (!FunctionForm(target, &form)) return kMFSParseSyntaxError;
        if (Genus_IsA(target->d.genus, kGenusFunctionPlot) && target->d.relation == kConstraintFunctionPlot &&
            form <= 1) {
            // The plot of a function in a coordinate system names the axes
            // instead: form 0 d is X and r is Y, form 1 the other way round.
            GObjRef system = GObjList_GetItem(target->parents, 1);
            if (!system) return kMFSParseSyntaxError;
            const Bool domain = letter == u'd';
            // Calls itself once at most, since the X and Y cases do not come back to the domain
            // and range letters.
            return DigitName((domain == (form == 0)) ? u'X' : u'Y', 0, system, node);
        }
        // The expression type of a plain calculation or an unexpected plot form may have no
        // letters, so it is refused before indexing.
        if (form >= sizeof kFormLetters / sizeof kFormLetters[0]) return kMFSParseSyntaxError;
        const uint32_t index = letter == u'd' ? kFormLetters[form].domain : kFormLetters[form].range;
        *node = Desc_NewCoordinateLetter(index, Desc_Italic());
        break;
    }
    case u'X':
    case u'Y': {
        const Sketch* sketch = Sketch_GetCurrent();
        // An object that is one of the current sketch's givens gets the letters x and y. This
        // comes before the relation test, so such an object need not be a coordinate system and no
        // axis is looked up for it.
        if (target->SObjIndex != -1 && sketch && target->SObjIndex < sketch->numGivens) {
            *node = Desc_NewCoordinateLetter(letter == u'X' ? 0 : 1, Desc_Italic());
            break;
        }
        if (target->d.relation != kConstraintCoordSys) return kMFSParseSyntaxError;
        *node = AxisName(target, letter);
        break;
    }
    case u'N':
        if (target->d.kind != kKindCalculation) return kMFSParseSyntaxError;
        *node = CalculationName(target);
        break;
    case u'+':
        if (target->d.kind != kKindCalculation) return kMFSParseSyntaxError;
        *node = Expression(target);
        break;
    default:
        return kMFSParseSyntaxError;
    }
    // A letter that fits but yields no node is reported as lack of memory, apart from the syntax
    // errors returned above.
    return *node ? kMFSParseOK : kMFSParseOutOfMemory;
}

uint32_t ObjectDigits(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                      MFS_ParseContext* context) {
    // A key is an optional letter, for L an optional separator and noun form, then one or more
    // digits. "L|b2" asks for parent 2 with noun form 1, and its digits start at position 3; in
    // "L2" they start at 1.
    GObjRef obj = Desc_ContextOf(context)->object;
    int32_t i = 0;
    UniChar letter = 0;
    int32_t nounForm = 0;
    const UniChar first = Desc_KeyUnit(name, 0, context);
    if (!IsDigit(first)) {
        letter = first;
        i = 1;
        UniChar separator[4];
        StrRes_GetUTF16(kMiscList, kNounSeparatorEntry, separator, 4);
        if (letter == u'L' && i + 1 < nameLength && Desc_KeyUnit(name, i, context) == separator[0]) {
            const UniChar form = Desc_KeyUnit(name, i + 1, context);
            // The letters a to c give noun forms 0 to 2.
            if (form < u'a' || form > u'c') return kMFSParseSyntaxError;
            nounForm = form - u'a';
            i += 2;
        }
    }
    if (i >= nameLength) return kMFSParseSyntaxError;
    // The remaining units are checked before a name is built, because naming can change an
    // object's label and a malformed key should leave labels as they were.
    for (int32_t k = i; k < nameLength; ++k)
        if (!IsDigit(Desc_KeyUnit(name, k, context))) return kMFSParseSyntaxError;
    MFS_NodeStruct* node = nullptr;
    for (int32_t k = i; k < nameLength; ++k) {
        GObjRef target = obj ? DigitTarget(obj, Desc_KeyUnit(name, k, context)) : nullptr;
        if (!target) return kMFSParseSyntaxError;
        // For the key 12, parent 1 is named and its tree dropped, then parent 2 is named and its
        // tree returned. A digit without a target ends the loop, but labels given by earlier
        // digits remain.
        const uint32_t status = DigitName(letter, nounForm, target, &node);
        if (status >= kMFSParseOutOfMemory) return status;
        // Only the last digit's name stays: the earlier ones were built to
        // settle the order in which objects receive automatic names.
        if (k + 1 < nameLength) {
            MFS_DisposeNode(node);
            node = nullptr;
        }
    }
    return Link(out, node, parent);
}

// "TA": the stored angle of a transformation and its unit.
uint32_t StoredAngle(MFS_NodeStruct** out, GObjRef obj, MFS_NodeStruct* parent) {
    // Entries 2 and 3 are read below, so the list must hold at least four. They are not objects:
    // the bits of a double are stored in the pointer, and memcpy takes them out without following
    // it.
    if (!obj || GObjList_Count(obj->dataThread) < 4) return kMFSParseSyntaxError;
    double value = 0, unit = 0;
    GObjRef word = GObjList_GetItem(obj->dataThread, 2);
    std::memcpy(&value, &word, sizeof value);
    word = GObjList_GetItem(obj->dataThread, 3);
    std::memcpy(&unit, &word, sizeof unit);
    // The unit comes from the document: only 0..2 name an entry.
    if (!(unit >= 0 && unit < kAngleUnits)) return kMFSParseSyntaxError;
    UniChar text[kTextUnits];
    // The number may fill half of the buffer, which leaves the rest for the unit text appended at
    // its end.
    Num_FormatUTF16(text, kTextUnits / 2, &value, 0);
    size_t n = UStr_Length(text);
    StrRes_GetUTF16(kUnitList, kAngleUnitEntry + static_cast<uint32_t>(unit), text + n, kTextUnits - n);
    n = UStr_Length(text);
    return Link(out, MFS_NewTextNode(text, static_cast<int32_t>(n), nullptr), parent);
}

}  // namespace

// ---- Nesting level and contexts -----------------------------------------------------------

int32_t Desc_GetNestingLevel() { return gNestingLevel; }

// Sets the level outright with no range check. Code that raises it for a while should do so
// through DescNestingGuard, which puts the earlier value back.
void Desc_SetNestingLevel(int32_t level) { gNestingLevel = level; }

DescParseContext Desc_NewParseContext(GObjRef obj, MFS_PlaceholderProc proc, uint32_t encoding) {
    // The value-initialized fields mean step number 0, no pending subtree and no bound objects;
    // callers that need those set them afterwards.
    DescParseContext context{};
    context.base.placeholderProc = proc;
    context.base.encoding = encoding;
    context.object = obj;
    return context;
}

Bool Desc_Italic() {
    const SketchPrefStruct* prefs = Sketch_GetPrefs();
    // Without preferences the answer is no, and letters stay upright.
    return prefs && prefs->text.mathItalicization;
}

uint32_t Desc_LinkResult(MFS_NodeStruct** out, MFS_NodeStruct* node, MFS_NodeStruct* parent) {
    return Link(out, node, parent);
}

// ---- Names ----------------------------------------------------------------------------------

MFS_NodeStruct* Desc_NewNameMFS(GObjRef obj, MFS_NodeStruct* parent, int32_t nounForm, Bool nested) {
    if (!obj) return nullptr;
    // Measurements labelled by their template get their name from the measurement code and return
    // before the label is raised; nounForm has no effect on them. Nested, they are built one level
    // deeper, except ratios, which go on to be named by their label.
    if (Genus_IsA(obj->d.genus, kGenusMeasurement) && Measure_GetLabelMode(obj) == kMeasureLabelFromTemplate) {
        if (!nested) return Measure_NewNameMFS(obj, parent);
        if (obj->d.relation != kConstraintMeasurementRatio) {
            DescNestingGuard raise(1);
            return Measure_NewNameMFS(obj, parent);
        }
    }
    // May give the object an automatic name, so the label state is read after this call and not
    // before. The naming key copies the label that results.
    Label_EnsureNamingLevel(obj, kLabelStateComposed);
    uint32_t templ = kNamePlain;
    Bool symbolic = 0;
    const uint32_t genus = obj->d.genus;
    if (obj->l.state == kLabelStateComposedForced && Genus_IsA(genus, kGenusFunctionPlot)) {
        // A plot outside the sketch's numbering writes its equation with the names of the axes, a
        // numbered one with coordinate letters.
        const Bool unnumbered = obj->SObjIndex == -1;
        switch (FnPlot_GetForm(obj)) {
        case 0: templ = unnumbered ? kNamePlotYOfXAxes : kNamePlotYOfX; break;
        case 1: templ = unnumbered ? kNamePlotXOfYAxes : kNamePlotXOfY; break;
        case 2: templ = kNamePlotROfTheta; break;
        case 3: templ = kNamePlotThetaOfR; break;
        default: templ = kNamePlotYOfX; break;
        }
    } else if (obj->l.state == kLabelStateComposed) {
        // The geometric signs are added for this exact state; other labels are shown as plain
        // text. Kinds without a sign set symbolic back to 0, which lets noun form 0 write their
        // noun.
        symbolic = 1;
        switch (obj->d.kind) {
        case kKindStraight:
            templ = genus == kGenusSegment ? kNameSegment : genus == kGenusLine ? kNameLine
                  : genus == kGenusRay ? kNameRay : kNamePlain;
            break;
        case kKindCircle:
        case kKindCircleInterior: templ = kNameCircle; break;
        case kKindPolygon:
            templ = genus == kGenusTriangle ? kNameTriangle : kNamePlain;
            // A triangle has its own sign. Other polygons have none and keep the noun in form 0.
            symbolic = genus == kGenusTriangle;
            break;
        case kKindArc:
        case kKindArcInterior: templ = kNameArc; break;
        default: symbolic = 0; break;
        }
    }
    Bool angleSign = 0;
    // Comes after the choice by kind and overrides it: a marker whose label needs the angle sign
    // counts as symbolic whatever its label state.
    if (obj->d.kind == kKindAngleMarker && Mark_LabelNeedsAngleSign(obj, obj->l.state, &angleSign) && angleSign) {
        templ = kNameAngleSign;
        symbolic = 1;
    }
    DescParseContext context = Desc_NewParseContext(obj, NamingKey, kTextEncMacRoman);
    MFS_NodeStruct* tree = nullptr;
    if (MFSTemplate_Parse(&tree, kNamingTemplates[templ], &context.base) >= kMFSParseOutOfMemory) return nullptr;
    // A segment with its bar has no noun in form 0 but gets one in form 1 or 2. With -1 neither
    // test holds and the name stays bare.
    if (nounForm > 0 || (nounForm == 0 && !symbolic)) tree = NounRow(obj, nounForm, tree);
    if (tree && parent) {
        MFS_AppendChild(parent, tree);
        MFS_MarkDirty(tree);
    }
    return tree;
}

MFS_NodeStruct* Desc_NewReferenceMFS(GObjRef obj, uint32_t aspect, Bool* dropFontAndSize, Bool* writeFlag,
                                     Bool* wrapInStyle, MFS_Style* style, Bool* fresh, Bool reveal) {
    // The flags are written before the object is tested, so a caller can read them even when null
    // is returned. Aspect 0 drops font and size and is not wrapped; other aspects do the opposite.
    if (dropFontAndSize) *dropFontAndSize = aspect == 0;
    if (writeFlag) *writeFlag = 0;
    if (wrapInStyle) *wrapInStyle = aspect != 0;
    if (fresh) *fresh = 1;
    if (!obj) return nullptr;
    if (style) *style = obj->r.style;
    // Has to be read before the name is built, since building it can raise the label state and the
    // object would then seem to have had a name from the start.
    const Bool hadName = obj->l.state >= kLabelStateComposed;
    int32_t nounForm = -1;
    switch (obj->d.kind) {
    case kKindGrid:
    case kKindIteratedImage:
    case kKindTable:
    case kKindPathMarker: nounForm = 0; break;
    default: break;
    }
    MFS_NodeStruct* tree = Desc_NewNameMFS(obj, nullptr, nounForm, 0);
    if (reveal && !hadName && obj->l.state >= kLabelStateComposed) Label_ShowDerivedSources(obj);
    return tree;
}

MFS_NodeStruct* Desc_NewStringListText(uint32_t list, uint32_t index) {
    // One unit more than the longest text leaves room for the terminator.
    UniChar text[kTextUnits + 1];
    StrRes_GetUTF16(list, index, text, kTextUnits + 1);
    return MFS_NewTextNode(text, static_cast<int32_t>(UStr_Length(text)), nullptr);
}

MFS_NodeStruct* Desc_NewCoordinateLetter(uint32_t index, Bool italic) {
    if (index >= sizeof kCoordinateLetters / sizeof kCoordinateLetters[0]) return nullptr;
    MFS_NodeStruct* letter = nullptr;
    if (MFSTemplate_Parse(&letter, kCoordinateLetters[index], kMFSParseMacRoman) >= kMFSParseOutOfMemory) return nullptr;
    return italic ? Desc_WrapInStyle(letter, kMFSStyleSlant, kMFSStyleOn) : letter;
}

// ---- Object keys ------------------------------------------------------------------------------

uint32_t Desc_ExpandObjectPlaceholder(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                      MFS_NodeStruct* parent, MFS_ParseContext* context) {
    // Allows a caller that does not want the node to pass null for out.
    MFS_NodeStruct* scratch = nullptr;
    if (!out) out = &scratch;
    *out = nullptr;
    if (!context || !name || nameLength <= 0) return kMFSParseSyntaxError;
    GObjRef obj = Desc_ContextOf(context)->object;
    const UniChar first = Desc_KeyUnit(name, 0, context);
    // The key is stepped over in bytes: two for UTF-16 templates, one for 8-bit ones.
    const size_t unit = context->encoding == kTextEncUTF16 ? 2 : 1;
    const void* rest = static_cast<const uint8_t*>(name) + unit;
    if ((first == u'R' || first == u'I') && nameLength >= 4) {
        MFS_NodeStruct* tree = nullptr;
        const uint32_t status = MFSTemplate_ExpandNested(&tree, rest, nameLength - 1, nullptr, context);
        if (status >= kMFSParseOutOfMemory) return status;
        tree = first == u'R' ? MFS_Reintegrate(tree, nullptr) : Desc_WrapMathItalic(tree);
        const uint32_t linked = Link(out, tree, parent);
        // A lesser status of the nested expansion is passed on when linking succeeds, so that the
        // outer reader learns of it.
        return linked ? linked : status;
    }
    if (first == u'@' && nameLength == 2) {
        const UniChar digit = Desc_KeyUnit(name, 1, context);
        if (!obj || digit < u'1' || digit > u'7') return kMFSParseSyntaxError;
        return Link(out, RelativeList(obj, digit - u'0'), parent);
    }
    if (first == u'T' && nameLength == 2 && Desc_KeyUnit(name, 1, context) == u'A') return StoredAngle(out, obj, parent);
    // Checked after the prefixes, lists and stored angle, which have fixed shapes of their own.
    // ObjectDigits checks the rest of the key, and DigitName whether the letter fits the object.
    if (IsDigit(first) || first == u'L' || first == u'N' || first == u'X' || first == u'Y' || first == u'd' ||
        first == u'r' || first == u'+')
        return ObjectDigits(out, name, nameLength, parent, context);
    return kMFSParseSyntaxError;
}

// ---- Naming methods -------------------------------------------------------------------------

namespace {

// Reports an empty list, so objects served by the default table offer no aspects to choose from.
void NoAspects(GObjRef, uint32_t* count, const uint32_t** aspects) {
    if (count) *count = 0;
    if (aspects) *aspects = nullptr;
}

void DefaultAspectFlags(GObjRef, uint32_t, uint32_t* a, uint32_t* b, uint32_t* c) {
    if (a) *a = 0;
    if (b) *b = 1;
    if (c) *c = 0;
}

// The default naming has nothing to translate, so an aspect maps to itself.
uint32_t SameAspect(GObjRef, uint32_t aspect) { return aspect; }

}  // namespace

const GObjNamingProvider kDescDefaultNaming = {NoAspects, DefaultAspectFlags, Desc_NewReferenceMFS, SameAspect};

void Desc_Register() {
    // Both naming slots receive the same table. The other procedures stay null in the
    // value-initialized structure, so just the naming methods are supplied here.
    GObjSharedKindProcs shared{};
    shared.firstNaming = &kDescDefaultNaming;
    shared.secondNaming = &kDescDefaultNaming;
    GObj_RegisterSharedProcs(shared);
}
