// The status line: the current message source, the change counter, the
// dirty flag and the produced text; the list source and the arrow tool's
// hover hint.

#include "engine/interact/status.h"

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/genus.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/mfs/label.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kStatusList = 15;

// Entries of string list 15 of the arrow hint.
constexpr uint16_t kHintSelectNamed = 38;     // "Drag or Select ^B ^A"
// Entry 40 serves a named object and 41, the one after it, an unnamed object. Entries 38, 42 and
// 44 pair up in the same way; the intersection entry is used alone.
constexpr uint16_t kHintDeselectNamed = 40;   // "Drag or Deselect ^B ^A"
constexpr uint16_t kHintSelectNext = 42;      // "Drag Selected ^C or Select Next ^B ^A"
constexpr uint16_t kHintDeselectOther = 44;   // "Drag Selected ^C or Deselect ^B ^A"
constexpr uint16_t kHintIntersection = 46;    // "Click to construct the intersection"

// The source pointer serves for comparison and for Status_GetMessageSource; the producer runs on
// the copy, which carries the argument given at installation.
struct StatusLine {
    uint64_t changes = 0;
    Bool dirty = 1;
    UniChar* text = nullptr;
    const StatusSource* source = nullptr;
    StatusSource copy{};
};

// What the arrow hint describes.
struct ArrowHintKey {
    GObjRef object;
    Bool crossing;
    Bool differs;
    uint32_t selectionStability;
    Bool labelShown;
};

StatusLine gStatus;
ArrowHintKey gArrowKey{};
// Passed as the arrow source's argument. Raising it makes a changed key look like a different
// message, although the source and its producer stay the same.
uintptr_t gArrowSerial = 0;

constexpr StatusSource kListSource = {&Status_ProduceListText, 0};
constexpr StatusSource kArrowSource = {&Status_ProduceArrowHint, 0};

UniChar* NewTextBuffer() {
    auto text = static_cast<UniChar*>(Mem_Allocate(kStatusTextUnits * sizeof(UniChar), 0));
    if (text) text[0] = 0;
    return text;
}

// The key's object may have gone since the hint was installed; only an
// object still in the front sketch is described.
Bool InFrontSketch(GObjRef obj) {
    // Only addresses are compared, so obj itself is not followed before it has been found in the
    // list. Without a front sketch the answer is 0.
    Sketch* front = Sketch_GetFront();
    for (GObjRef o = front ? front->firstGObj : nullptr; o; o = o->nextGObj) {
        if (o == obj) return 1;
    }
    return 0;
}

Bool SameKey(const ArrowHintKey& a, const ArrowHintKey& b) {
    return a.object == b.object && a.crossing == b.crossing && a.differs == b.differs &&
           a.selectionStability == b.selectionStability && a.labelShown == b.labelShown;
}

}  // namespace

// A request for the message already in place raises the counter but leaves the text alone: asking
// for list entry 38 twice adds 2 to the counter and makes the text once.
void Status_SetMessageSource(const StatusSource* source, uintptr_t argument) {
    ++gStatus.changes;
    if (!source) return;
    if (gStatus.source == source && gStatus.copy.producer == source->producer && gStatus.copy.argument == argument) {
        return;
    }
    gStatus.source = source;
    // The argument parameter replaces the source's own, which lets one constant source serve every
    // list entry or arrow key.
    gStatus.copy = StatusSource{source->producer, argument};
    gStatus.dirty = 1;
    Status_NotifyWindow();
}

void Status_ClearMessage(uintptr_t) {
    ++gStatus.changes;
    if (!gStatus.source) return;
    gStatus.source = nullptr;
    gStatus.copy = StatusSource{};
    gStatus.dirty = 1;
    Status_NotifyWindow();
}

void Status_SetListMessage(uint32_t index) { Status_SetMessageSource(&kListSource, index); }

void Status_ProduceListText(UniChar** textOut, const StatusSource* source) {
    *textOut = nullptr;
    if (!source) return;
    UniChar* text = NewTextBuffer();
    if (!text) return;
    StrRes_GetUTF16(kStatusList, static_cast<uint32_t>(source->argument), text, kStatusTextUnits);
    *textOut = text;
}

void Status_SetArrowHint(GObjRef obj, Bool crossing, Bool differs) {
    Sketch* sketch = Sketch_GetCurrent();
    // The stability and label state belong to the key because the wording depends on the selection
    // and the label; hovering the same object after either changed gives a new serial and a new
    // text.
    const ArrowHintKey key{obj, crossing, differs, sketch ? sketch->selectionStability : 0,
                           obj ? Label_IsShown(obj) : Bool{0}};
    if (!SameKey(key, gArrowKey)) {
        gArrowKey = key;
        ++gArrowSerial;
    }
    // Installed even when the key is unchanged, since another source may have replaced the hint in
    // the meantime.
    Status_SetMessageSource(&kArrowSource, gArrowSerial);
}

// Reads the key in gArrowKey, not the source's argument. The tests run from the most specific case
// down: a crossing wins over the selection, and a selected object that is alone can only be
// deselected. A named object in a selection of several with a common genus gives 42 when differs
// is set and 44 when it is not; an unnamed one gives 43 or 45.
void Status_ProduceArrowHint(UniChar** textOut, const StatusSource*) {
    *textOut = nullptr;
    GObjRef obj = gArrowKey.object;
    if (!obj || !InFrontSketch(obj)) return;
    uint16_t entry = 0;
    const Bool named = Label_HasName(obj);
    uint32_t common = 0;
    int32_t count = 0;
    UIC_GetSelectionGenus(&common, &count);
    if (gArrowKey.crossing) {
        entry = kHintIntersection;
    } else if (!Sel_IsSelected(obj)) {
        entry = named ? kHintSelectNamed : kHintSelectNamed + 1;
    } else if (count == 1) {
        entry = named ? kHintDeselectNamed : kHintDeselectNamed + 1;
    } else if (common != 0) {
        const uint16_t base = gArrowKey.differs ? kHintSelectNext : kHintDeselectOther;
        entry = static_cast<uint16_t>(named ? base : base + 1);
    } else {
        return;
    }
    UniChar* text = NewTextBuffer();
    if (!text) return;
    UniChar templ[kStatusTextUnits];
    StrRes_GetUTF16(kStatusList, entry, templ, kStatusTextUnits);
    // The order fixes the letters of the template: ^A is the label, ^B the object's kind and ^C
    // the kind common to the selection, plural from two objects on.
    const MsgArg args[3] = {MsgArg_ObjectLabel(obj, 0), MsgArg_KindNoun(GObj_GetEffectiveGenus(obj), 0),
                            MsgArg_KindNoun(common, count > 1)};
    UStr_FormatCaretMessage(templ, text, args, 3, kStatusTextUnits);
    *textOut = text;
}

Bool OS_GetStatusMessage(const UniChar** textOut) {
    const Bool wasDirty = gStatus.dirty;
    if (wasDirty) {
        // Cleared before the producer runs, so a change requested during production marks the line
        // dirty again. The old text is freed here, which ends the life of a pointer returned
        // earlier.
        gStatus.dirty = 0;
        Mem_Free(gStatus.text);
        gStatus.text = nullptr;
        if (gStatus.source && gStatus.copy.producer) gStatus.copy.producer(&gStatus.text, &gStatus.copy);
    }
    if (textOut) *textOut = gStatus.text;
    return wasDirty;
}

uint64_t Status_GetChangeCounter() { return gStatus.changes; }

void Status_Reset() {
    // The old text stays allocated; the dirty flag makes the next OS_GetStatusMessage free it. The
    // change counter and the arrow serial keep counting.
    gStatus.dirty = 1;
    gStatus.source = nullptr;
    gStatus.copy = StatusSource{};
    gArrowKey = ArrowHintKey{};
}

void Status_Dispose() {
    Mem_Free(gStatus.text);
    gStatus.text = nullptr;
}

void Status_NotifyWindow() { OS_UpdateStatusMessage(Sketch_GetCurrentBook()); }

void Status_NotifyColorChange() { OS_UpdateStatusMessageColor(Sketch_GetFrontBook()); }

const StatusSource* Status_GetMessageSource() { return gStatus.source; }

Bool Status_IsActive() { return 1; }
