/*
 * Shows the selection as a status message. The summary's change key is installed as the argument,
 * so a changed summary counts as a different message and the status line asks for the text again.
 * The producer ignores that argument and reads the current selection, leaving the output null when
 * a check or the allocation fails.
 */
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

constexpr StatusSource kSelectionSource = {&Status_ProduceSelectionText, 0};

}  // namespace

void Status_ShowSelection() { Status_SetMessageSource(&kSelectionSource, UIC_Summary().changeKey); }

void Status_ProduceSelectionText(UniChar** textOut, const StatusSource*) {
    *textOut = nullptr;
    Sketch* sketch = Sketch_GetCurrent();
    uint32_t genus = 0;
    Bool plural = 0;
    if (!sketch || !Status_IsActive() || !UIC_GetValidSelectionGenus(&genus, &plural)) return;
    auto* text = static_cast<UniChar*>(Mem_Allocate(kTextUnits * sizeof(UniChar), kMemZeroFill));
    if (!text) return;
    // Only a single selected object can be named, so a plural selection leaves this null and takes
    // the counting template.
    GObjRef only = plural ? nullptr : sketch->firstSelGObj;
    const Bool labelled = only && Label_HasName(only);
    UniChar tmpl[kTextUnits];
    StrRes_GetUTF16(kStatusList, labelled ? kSelectedLabelled : kSelectedCount, tmpl, kTextUnits);
    int32_t count = 0;
    UIC_GetSelectionGenus(nullptr, &count);
    // ^A is the kind, ^B the count and ^C the label. Without a label only two arguments are
    // passed, and the third is filler.
    const MsgArg args[] = {MsgArg_KindNoun(genus, plural), MsgArg_Integer(count),
                           only ? MsgArg_ObjectLabel(only, 0) : MsgArg_Integer(0)};
    UStr_FormatCaretMessage(tmpl, text, args, labelled ? 3 : 2, kTextUnits);
    *textOut = text;
}
