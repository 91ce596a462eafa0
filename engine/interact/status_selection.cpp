#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/commands/uic.h"
#include "engine/core/sketch.h"
#include "engine/interact/status.h"
#include "engine/mfs/label.h"

namespace {

// String list 15: "Selected: ^B ^A" and "Selected: ^A ^C".
constexpr uint32_t kStatusList = 15;
constexpr uint32_t kSelectedCount = 48;
constexpr uint32_t kSelectedLabelled = 49;
constexpr size_t kTextUnits = 256;  // the 512-byte text

}  // namespace

void Status_ShowSelection() {
    const StatusSource source = {Status_ProduceSelectionText, UIC_Summary().changeKey};
    Status_SetMessageSource(&source);
}

Bool Status_ProduceSelectionText(UniChar** textOut, const StatusSource*) {
    *textOut = nullptr;
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t genus = 0;
    Bool plural = 0;
    if (!sketch || !Status_IsActive() || !UIC_GetValidSelectionGenus(&genus, &plural)) return 0;
    auto* text = static_cast<UniChar*>(Mem_Allocate(kTextUnits * sizeof(UniChar), kMemZeroFill));
    if (!text) return 0;
    GObjRef only = plural ? nullptr : sketch->firstSelGObj;
    // A name the user gave or the sketch composed counts; a placeholder
    // ("#n") of an unnamed object does not.
    const Bool labelled = only && only->l.state >= kLabelStateComposed && Label_GetText(only, 0, nullptr, 0, 0) > 0;
    UniChar tmpl[kTextUnits];
    StrRes_GetUTF16(kStatusList, labelled ? kSelectedLabelled : kSelectedCount, tmpl, kTextUnits);
    int32_t count = 0;
    UIC_GetSelectionGenus(nullptr, &count);
    const MsgArg args[] = {MsgArg_KindNoun(genus, plural), MsgArg_Integer(count),
                           only ? MsgArg_ObjectLabel(only, 0) : MsgArg_Integer(0)};
    UStr_FormatCaretMessage(tmpl, text, args, labelled ? 3 : 2, kTextUnits);
    *textOut = text;
    return 1;
}
