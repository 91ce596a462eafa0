// The selection summary's least form: the common genus and count come from
// the selection itself, and refreshing pending groups does nothing while no
// refresh job exists.
#include "engine/commands/uic.h"
#include "engine/core/genus.h"
#include "engine/core/mem.h"
#include "engine/core/sketch.h"
#include "engine/core/strres.h"
#include "engine/core/ustr.h"
#include "engine/interact/status.h"
#include "engine/mfs/label.h"

namespace {

constexpr uint32_t kStatusList = 15;
constexpr uint16_t kSelectedCount = 48;  // "Selected: ^B ^A"
constexpr uint16_t kSelectedLabel = 49;  // "Selected: ^A ^C"

void ProduceSelectionText(UniChar** textOut, const StatusSource*) {
    *textOut = nullptr;
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t genus = 0;
    uint32_t count = 0;
    if (!sketch || !UIC_GetSelectionGenus(&genus, &count)) return;
    auto text = static_cast<UniChar*>(Mem_Allocate(kStatusTextUnits * sizeof(UniChar), 0));
    if (!text) return;
    UniChar templ[kStatusTextUnits];
    GObjRef only = sketch->firstSelGObj;
    const Bool labelled = count == 1 && Label_GetText(only, 1, nullptr, 0, 0) > 0;
    StrRes_GetUTF16(kStatusList, labelled ? kSelectedLabel : kSelectedCount, templ, kStatusTextUnits);
    MsgArg args[3] = {MsgArg_KindNoun(genus, count > 1), MsgArg_Integer(static_cast<int32_t>(count)),
                      MsgArg_ObjectLabel(only, 1)};
    UStr_FormatCaretMessage(templ, text, args, 3, kStatusTextUnits);
    *textOut = text;
}

constexpr StatusSource kSelectionSource = {&ProduceSelectionText, 0};

}  // namespace

void UIC_FlushPendingUpdates() {}

Bool UIC_GetSelectionGenus(uint32_t* genusOut, uint32_t* countOut) {
    uint32_t genus = 0;
    uint32_t count = 0;
    Sketch* sketch = Sketch_GetCurrent();
    for (GObjRef obj = sketch ? sketch->firstSelGObj : nullptr; obj && obj != kNotListed; obj = obj->nextSelGObj) {
        genus = Genus_CommonSuper(GObj_GetEffectiveGenus(obj), genus);
        ++count;
    }
    if (genusOut) *genusOut = genus;
    if (countOut) *countOut = count;
    return count > 0;
}

void Status_ShowSelection() {
    // The key follows the sketch and its selection, so that a changed
    // selection makes the text afresh.
    Sketch* sketch = Sketch_GetCurrent();
    const uintptr_t key = sketch ? reinterpret_cast<uintptr_t>(sketch) + sketch->selectionStability : 0;
    Status_SetMessageSource(&kSelectionSource, key);
}
