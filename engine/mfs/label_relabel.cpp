// The Label command on a selection: dialog 19 proposes the first label,
// and the selected objects are labelled with it and its increments (A8,
// A9, A10; Z, Z1, Z2; A[1], A[2]).
#include <algorithm>
#include <cstring>

#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/calc/measure.h"
#include "engine/commands/dlg.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/imageclass.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

constexpr uint32_t kMiscList = 3;
constexpr uint32_t kMarkerEntry = 52;  // "{...}", where the count goes
constexpr uint32_t kDialogList = 19;
constexpr uint32_t kExampleEntry = 100;       // "<H<SW2<T'Example: '>><%1><T'…'>>"
constexpr uint32_t kExampleSeparator = 101;   // "<T', '>"
constexpr uint32_t kBlankExampleEntry = 102;  // "<T''>"
constexpr uint32_t kExampleLabels = 5;
constexpr uint32_t kLabelHelpContext = 59;
constexpr size_t kEditedUnits = 75;  // what the change procedure decodes of the edited text

// Record tags of the dialog-data framework and the states of dialog 19.
constexpr uint32_t kCtrlCheckBox = 1;
constexpr uint32_t kCtrlEditText = 8;
constexpr uint16_t kStateShownEnabled = 3;
constexpr uint16_t kStateShownDisabled = 2;

// The first label as the dialog's change procedure last kept it.
UniChar gKeptText[kLabelTextUnits];

// What a kLabelTextUnits buffer holds besides `taken` units and its terminator.
size_t RoomFor(size_t taken) { return taken + 1 < kLabelTextUnits ? kLabelTextUnits - 1 - taken : 0; }

Bool IsBlank(const UniChar* text) {
    for (; *text; ++text)
        if (!UStr_IsSpaceChar(*text)) return 0;
    return 1;
}

Bool IsAlnum(UniChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Where the marker goes in a text that is no pattern yet: at the end, or
// before the closing brackets of subscript groups that end the text.
size_t MarkerPlace(const UniChar* text, size_t n) {
    size_t place = n;
    while (place > 0 && text[place - 1] == u']') --place;
    return place;
}

// The position of the last occurrence of the marker, or n when none.
size_t LastMarker(const UniChar* text, size_t n, const UniChar* marker, size_t m) {
    if (m == 0 || n < m) return n;
    for (size_t i = n - m + 1; i-- > 0;)
        if (std::memcmp(text + i, marker, m * sizeof(UniChar)) == 0) return i;
    return n;
}

// The next prefix: a final letter other than Z or z steps to the next
// letter, a final Z or z gets a 1, final digits count up with carry.
void StepPrefix(UniChar* prefix, size_t* n) {
    if (*n == 0) return;
    UniChar& last = prefix[*n - 1];
    if ((last >= u'a' && last < u'z') || (last >= u'A' && last < u'Z')) {
        ++last;
        return;
    }
    if (last == u'z' || last == u'Z') {
        Label_AppendUnits(prefix, n, u"1", 1);
        return;
    }
    size_t i = *n;
    while (i > 0 && prefix[i - 1] == u'9') prefix[--i] = u'0';
    if (i > 0 && prefix[i - 1] >= u'0' && prefix[i - 1] <= u'8') {
        ++prefix[i - 1];
        return;
    }
    // All digits were nines: a 1 goes in front of them.
    if (*n + 1 >= kLabelTextUnits) return;
    std::memmove(prefix + i + 1, prefix + i, (*n - i + 1) * sizeof(UniChar));
    prefix[i] = u'1';
    ++*n;
}


Bool IsValue(GObjRef obj) { return obj->d.kind == kKindMeasurement || obj->d.kind == kKindCalculation; }

// The next automatic label of the object's sequence; the pool advances
// only when keep is set.
void PeekAutomatic(GObjRef obj, UniChar* text, Bool keep) {
    Sketch* sketch = Sketch_GetCurrent();
    if (!sketch) {
        text[0] = 0;
        return;
    }
    Label_PoolEntry saved[kLabelSequenceCount];
    std::memcpy(saved, sketch->labelPool, sizeof saved);
    Label_NextInSequence(Label_GetSequenceIndex(obj), text);
    if (!keep) std::memcpy(sketch->labelPool, saved, sizeof saved);
}

// The example template's key "1": the row of example labels, once.
struct ExampleContext {
    MFS_ParseContext base;
    MFS_NodeStruct* labels;
};

uint32_t ExampleKey(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                    MFS_ParseContext* context) {
    *out = nullptr;
    auto* example = reinterpret_cast<ExampleContext*>(context);
    UniChar key = 0;
    if (nameLength == 1) std::memcpy(&key, name, sizeof key);
    if (key != u'1' || !example->labels) return kMFSParseSyntaxError;
    *out = example->labels;
    example->labels = nullptr;
    MFS_AppendChild(parent, *out);
    MFS_MarkDirty(*out);
    return kMFSParseOK;
}

}  // namespace

void Label_IncrementPattern(UniChar* pattern, UniChar* outLabel) {
    UniChar marker[16];
    StrRes_GetUTF16(kMiscList, kMarkerEntry, marker, 16);
    const size_t m = UStr_Length(marker);
    size_t n = Label_BoundedLength(pattern, kLabelTextUnits - 1);
    pattern[n] = 0;
    if (n == 0 || pattern[0] != u'=' || LastMarker(pattern, n, marker, m) == n) {
        UniChar made[kLabelTextUnits];
        size_t k = 0;
        const size_t place = MarkerPlace(pattern, n);
        Label_AppendUnits(made, &k, u"=", 1);
        // Keep room for the marker and the closing brackets.
        const size_t tail = n - place;
        Label_AppendUnits(made, &k, pattern, std::min(place, RoomFor(1 + m + tail)));
        Label_AppendUnits(made, &k, marker, m);
        Label_AppendUnits(made, &k, pattern + place, tail);
        std::memcpy(pattern, made, (k + 1) * sizeof(UniChar));
        n = k;
    }
    const size_t at = LastMarker(pattern, n, marker, m);
    UniChar prefix[kLabelTextUnits];
    size_t p = 0;
    Label_AppendUnits(prefix, &p, pattern + 1, at > 1 ? at - 1 : 0);
    const UniChar* suffix = pattern + (at + m <= n ? at + m : n);
    const size_t s = Label_BoundedLength(suffix, kLabelTextUnits);
    if (p == 0 || !IsAlnum(prefix[p - 1])) Label_AppendUnits(prefix, &p, u"1", 1);
    size_t k = 0;
    Label_AppendUnits(outLabel, &k, prefix, p);
    Label_AppendUnits(outLabel, &k, suffix, s);
    StepPrefix(prefix, &p);
    UniChar next[kLabelTextUnits];
    k = 0;
    Label_AppendUnits(next, &k, u"=", 1);
    // The marker and the suffix keep their room; a prefix that grew is cut.
    Label_AppendUnits(next, &k, prefix, std::min(p, RoomFor(1 + m + s)));
    Label_AppendUnits(next, &k, marker, m);
    Label_AppendUnits(next, &k, suffix, s);
    std::memcpy(pattern, next, (k + 1) * sizeof(UniChar));
}

MFS_NodeStruct* Label_NewExampleMFS(const UniChar* text) {
    UniChar templ[kLabelTextUnits];
    const Bool blank = !text || IsBlank(text);
    StrRes_GetUTF16(kDialogList, blank ? kBlankExampleEntry : kExampleEntry, templ, kLabelTextUnits);
    MFS_NodeStruct* labels = nullptr;
    if (!blank) {
        labels = MFS_NewNode(kMFSRow, nullptr, nullptr);
        if (!labels) return nullptr;
        UniChar pattern[kLabelTextUnits];
        size_t n = 0;
        Label_AppendUnits(pattern, &n, text, Label_BoundedLength(text, kLabelTextUnits - 1));
        const SketchPrefStruct* prefs = Sketch_GetPrefs();
        const Bool italic = prefs && prefs->text.mathItalicization;
        for (uint32_t i = 0; i < kExampleLabels; ++i) {
            UniChar label[kLabelTextUnits];
            Label_IncrementPattern(pattern, label);
            const size_t length = UStr_Length(label);
            MFS_NodeStruct* separator = i > 0 ? MFSTemplate_NewFromStringList(kDialogList, kExampleSeparator) : nullptr;
            MFS_NodeStruct* converted =
                length ? Desc_PlainTextToMFS(label, label + length - 1, nullptr, nullptr, italic) : nullptr;
            if ((i > 0 && !separator) || !converted) {
                MFS_DisposeNode(separator);
                MFS_DisposeNode(converted);
                MFS_DisposeNode(labels);
                return nullptr;
            }
            if (separator) MFS_AppendChild(labels, separator);
            MFS_AppendChild(labels, converted);
        }
    }
    ExampleContext context{{ExampleKey, nullptr, 8, 0, 0}, labels};
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = MFSTemplate_Parse(&tree, templ, &context.base);
    MFS_DisposeNode(context.labels);
    return status >= kMFSParseOutOfMemory ? nullptr : tree;
}

Bool Label_DialogChangeProc(DialogDataRecord* data) {
    if (!data || !data[0].d.p) return 0;
    auto* text = static_cast<UniChar*>(data[0].d.p);
    const int64_t capacity = data[0].maxVal > 0 ? data[0].maxVal : 1;
    text[(capacity < static_cast<int64_t>(kLabelTextUnits) ? capacity : kLabelTextUnits) - 1] = 0;
    Label_DecodeEntities(text, kEditedUnits);
    data[0].state = IsBlank(text) ? kStateShownDisabled : kStateShownEnabled;
    const size_t n = Label_BoundedLength(text, kLabelTextUnits - 1);
    if (n == Label_BoundedLength(gKeptText, kLabelTextUnits) && std::memcmp(gKeptText, text, n * sizeof(UniChar)) == 0) return 0;
    std::memcpy(gKeptText, text, n * sizeof(UniChar));
    gKeptText[n] = 0;
    return 1;
}

void Label_RelabelSelection() {
    uint32_t count = 0;
    GObjListHandle list = 0;
    if (!Sel_GetList(&count, &list, 0) || count == 0) {
        GObjList_Dispose(&list);
        return;
    }
    GObjRef* items = GObjList_Items(list);
    Bool someHidden = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = items[i];
        if (Label_KindCarriesLabel(obj) && !Label_IsShown(obj)) someHidden = 1;
        if (IsValue(obj) && Measure_GetLabelMode(obj) != kMeasureLabelFromName) someHidden = 1;
    }
    UniChar text[kLabelTextUnits];
    GObjRef first = items[0];
    if (first->l.state < kLabelStateShown) {
        PeekAutomatic(first, text, 0);
    } else {
        Label_GetText(first, kLabelStateShown, text, kLabelTextUnits, 1);
    }
    std::memcpy(gKeptText, text, sizeof gKeptText);
    DialogDataRecord records[2] = {};
    records[0].ctrlType = kCtrlEditText;
    records[0].state = kStateShownEnabled;
    records[0].d.p = text;
    records[0].maxVal = kLabelTextUnits;
    records[1].ctrlType = kCtrlCheckBox;
    records[1].state = someHidden ? kStateShownEnabled : kStateShownDisabled;
    records[1].d.i = 1;
    records[1].maxVal = 1;
    if (!OS_RunDialog(kDlgKindMultiLabel, records, Label_DialogChangeProc, kLabelHelpContext, 0)) {
        GObjList_Dispose(&list);
        return;
    }
    text[kLabelTextUnits - 1] = 0;
    Label_DecodeEntities(text, kLabelTextUnits);
    const Bool showAll = records[1].d.i != 0;
    // The list's items stay where they are while the objects are labelled.
    items = GObjList_Items(list);
    for (uint32_t i = 0; i < count; ++i) {
        GObjRef obj = items[i];
        UniChar label[kLabelTextUnits];
        Label_IncrementPattern(text, label);
        // The automatic sequence advances exactly when the user's label is
        // the name it would have given next.
        UniChar automatic[kLabelSequenceUnits];
        PeekAutomatic(obj, automatic, 0);
        if (UStr_Compare(automatic, label) == 0) PeekAutomatic(obj, automatic, 1);
        Label_SetText(obj, label, 1);
        if (!showAll) continue;
        if (Label_KindCarriesLabel(obj) && !obj->l.isShowing) {
            Label_SetShowing(obj, 1, nullptr, 1);
        } else if (IsValue(obj)) {
            Measure_SetLabelModeToName(obj);
        }
    }
    if (Sketch* front = Sketch_GetFront()) Book_SetModified(front->sketchbook, 1);
    GObjList_Dispose(&list);
}
