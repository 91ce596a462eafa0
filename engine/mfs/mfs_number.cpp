// Number display: a number as decimal text, in scientific form with a
// x 10 power, as infinity, or as a fraction of pi, kept in a slot list so
// that its owner can refill it in place.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"

namespace {

// The form the choice shows (its 1-based alternatives).
enum : uint32_t {
    // Zero picks no alternative, so the slot-0 text stands alone. The other values count from 1,
    // which is why Alternative subtracts one before it indexes the array.
    kFormNone = 0,
    kFormPower = 1,
    kFormInfinity = 2,
    kFormPiMultiple = 3,
    kFormPiFraction = 4,
};

constexpr UniChar kEnDash = 0x2013;
constexpr UniChar kMinusSign = 0x2212;
constexpr uint32_t kSymbolPi = 112;

// The choice of the forms and the exponent slot, read after the slot-0 text.
constexpr char kNumberTemplate[] =
    "<%'P<?4<+<H<!d7><T2x10>><%6xE<T0x>>><!A5><H<T0x><%p>><S+1</<H<T0x><%p>><T0x>>>>'>";

// The index is compared with the count first, so the unsigned subtraction cannot wrap, as index +
// n could. With 3 slots, index 0 has room for n = 3, while index 1 leaves only 2 and is refused.
Bool SlotsFit(const MFSNumber_Slots* slotList, uint32_t index, uint32_t n) {
    return slotList && slotList->nodes && index < slotList->count && slotList->count - index >= n;
}

MFS_NodeStruct* Slot(const MFSNumber_Slots* slotList, uint32_t index, uint32_t k) {
    return SlotsFit(slotList, index, k + 1) ? slotList->nodes[index + k] : nullptr;
}

Bool IsText(const MFS_NodeStruct* n) { return n && n->s.type == kMFSText; }

// False for a null or non-text node as well as for a failed store, so callers can pass the result
// of a lookup straight in and test only once.
Bool SetText(MFS_NodeStruct* n, const UniChar* chars, int32_t length) {
    return IsText(n) && MFS_TextNode_SetText(n, chars, length);
}

// ASCII text, '.' given as the engine's decimal separator; with enDash the
// first hyphen-minus of a text of 1 to 81 characters becomes an en dash (as
// MFSNumber_UseEnDash does, in the same allocation).
Bool SetASCII(MFS_NodeStruct* n, const char* text, Bool enDash = 0) {
    UniChar buffer[96];
    int32_t length = 0;
    const char separator = Num_GetDecimalSeparator();
    for (; text[length] && length < 95; ++length) {
        // The cast through uint8_t keeps a separator above 127 from being sign-extended: where
        // char is signed, byte 0xB7 would otherwise become 0xFFB7 instead of 0x00B7.
        const char c = text[length] == '.' ? separator : text[length];
        buffer[length] = static_cast<uint8_t>(c);
    }
    if (enDash && length >= 1 && length <= 81)
        for (int32_t i = 0; i < length; ++i)
            if (buffer[i] == '-') {
                buffer[i] = kEnDash;
                break;
            }
    return SetText(n, buffer, length);
}

MFS_ChoiceNode* AsChoice(MFS_NodeStruct* n) {
    return n && n->s.type == kMFSChoice ? reinterpret_cast<MFS_ChoiceNode*>(n) : nullptr;
}

MFS_NodeStruct* Alternative(MFS_ChoiceNode* choice, uint32_t index) {
    if (!choice || index < 1 || index > choice->count || !choice->alternatives) return nullptr;
    return choice->alternatives[index - 1].tree;
}

// A null choice means the forms were never read; slot 0 is then all there is to show and nothing
// needs switching.
void Select(MFS_ChoiceNode* choice, uint32_t index) {
    if (choice) MFS_Choice_Select(&choice->node, index);
}

void PropagateDirty(MFS_ChoiceNode* choice, uint32_t index) {
    if (choice) MFS_Choice_PropagateDirty(&choice->node, index);
}

// The first text node of a subtree in document order.
MFS_NodeStruct* FirstText(MFS_NodeStruct* n) {
    if (!n) return nullptr;
    if (IsText(n)) return n;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (MFS_NodeStruct* t = FirstText(c)) return t;
    return nullptr;
}

// Searches depth first and counts the starting node itself. Null input gives null, so a missing
// alternative passes through as "not found".
MFS_NodeStruct* FirstOfKind(MFS_NodeStruct* n, uint32_t kind) {
    if (!n) return nullptr;
    if (n->s.type == kind) return n;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (MFS_NodeStruct* t = FirstOfKind(c, kind)) return t;
    return nullptr;
}

// Reads the number template after the slot-0 text, which moves into a new
// row in its place; false (nothing changed) when that cannot be done.
Bool EnsureForms(MFSNumber_Slots* slotList, uint32_t index) {
    // A number that can change form owns three neighbouring slots: its text at index, the choice
    // at index + 1 and the exponent text at index + 2. If the last two already hold the right
    // kinds, the template has been read and a refill reuses it.
    if (!SlotsFit(slotList, index, 3)) return 0;
    if (AsChoice(slotList->nodes[index + 1]) && IsText(slotList->nodes[index + 2])) return 1;
    MFS_NodeStruct* text = slotList->nodes[index];
    // A parentless text is its owner's root: wrapping it would leave the
    // new row without an owner.
    if (!IsText(text) || !text->s.parent) return 0;
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return 0;
    MFS_WrapNode(text, row);
    // Cleared before parsing because the placeholder procedure fills these slots as a side effect.
    // A pointer left from earlier could otherwise pass the check after the parse.
    slotList->nodes[index + 1] = nullptr;
    slotList->nodes[index + 2] = nullptr;
    MFSNumber_SlotContext context{};
    context.base.placeholderProc = MFSNumber_SlotPlaceholderProc;
    context.base.encoding = kTextEncMacRoman;
    context.slotList = slotList;
    context.index = index;
    MFS_NodeStruct* tree = nullptr;
    MFS_TemplateStream stream{};
    stream.context = &context.base;
    stream.unitSize = 1;
    stream.cursor = reinterpret_cast<uint8_t*>(const_cast<char*>(kNumberTemplate));
    // sizeof counts the terminating zero of the literal, which must not be read as template text.
    stream.end = stream.cursor + sizeof kNumberTemplate - 1;
    const uint32_t status = MFS_ParseTemplateElement(&tree, row, &stream);
    // The status alone is not enough: the parse must also have left a choice and a text in the two
    // slots, since the fill functions write through them.
    if (status >= kMFSParseOutOfMemory || !AsChoice(slotList->nodes[index + 1]) || !IsText(slotList->nodes[index + 2])) {
        MFS_DisposeNode(tree);
        // The slots would otherwise still point into the tree just disposed. Unwrapping the row
        // then gives the text its former place back, which keeps the promise that a failure
        // changes nothing.
        slotList->nodes[index + 1] = nullptr;
        slotList->nodes[index + 2] = nullptr;
        MFS_UnwrapNode(row);
        return 0;
    }
    return 1;
}

// snprintf in whatever numeric locale the process runs, given back with '.'.
void Format(char* out, size_t size, const char* format, int32_t precision, double value) {
    // A negative precision goes with a format that has no ".*". Passing the integer anyway would
    // make snprintf take it for the double.
    if (precision >= 0)
        std::snprintf(out, size, format, precision, value);
    else
        std::snprintf(out, size, format, value);
    const char* point = std::localeconv()->decimal_point;
    if (point && point[0] && point[0] != '.' && !point[1])
        for (char* p = out; *p; ++p)
            if (*p == point[0]) *p = '.';
}

// The sign travels in the prefix, and the negative flag asks SetASCII for the en dash. As the
// prefix comes first, its hyphen is the one replaced: " - " with "5.00" shows a spaced en dash
// before 5.00, and a hyphen in the digits would stay.
Bool SetSignedText(MFS_NodeStruct* text, const char* prefix, const char* digits, Bool negative) {
    // The prefix and the digits, cut to the buffer.
    char buffer[96];
    size_t n = 0;
    for (const char* part : {prefix, digits})
        for (const char* c = part; *c && n + 1 < sizeof buffer; ++c) buffer[n++] = *c;
    buffer[n] = 0;
    return SetASCII(text, buffer, negative);
}

}  // namespace

// ---- Slots -------------------------------------------------------------------------------

Bool MFSNumber_NewSlotTextNode(MFSNumber_Slots* slotList, uint32_t index, MFS_NodeStruct* parent, MFS_NodeStruct** out) {
    if (out) *out = nullptr;
    if (!SlotsFit(slotList, index, 1)) return 0;
    MFS_NodeStruct* node = MFS_NewNode(kMFSText, parent, nullptr);
    if (!node) return 0;
    slotList->nodes[index] = node;
    // A new text has no forms around it yet.
    if (SlotsFit(slotList, index, 3)) slotList->nodes[index + 1] = slotList->nodes[index + 2] = nullptr;
    if (out) *out = node;
    return 1;
}

// Called for the template's placeholders. The name "p" alone makes the pi symbol, in a slanted
// style node if the preferences ask for it. In other names the first character only chooses the
// slot, 'P' for index + 1 and anything else for index + 2, and the rest is expanded as a nested
// template with the same context.
uint32_t MFSNumber_SlotPlaceholderProc(MFS_NodeStruct** out, const void* name, int32_t nameLength,
                                       MFS_NodeStruct* parent, MFS_ParseContext* context) {
    MFS_NodeStruct* scratch = nullptr;
    if (!out) out = &scratch;
    *out = nullptr;
    // The cast back relies on the base context being the first member of MFSNumber_SlotContext, so
    // this procedure must be installed only with such a context.
    auto* slotContext = reinterpret_cast<MFSNumber_SlotContext*>(context);
    if (!name || nameLength < 1) return kMFSParseSyntaxError;
    const Bool wide = context->encoding == kTextEncUTF16;
    const uint32_t first = wide ? static_cast<const UniChar*>(name)[0] : static_cast<const uint8_t*>(name)[0];
    if (nameLength == 1 && first == 'p') {
        const SketchPrefStruct* prefs = Sketch_GetPrefs();
        if (!prefs) prefs = &Prefs_App().sketch;
        MFS_NodeStruct* top = nullptr;
        MFS_NodeStruct* under = parent;
        if (prefs->text.mathItalicization) {
            top = MFS_NewNode(kMFSStyleNode, parent, nullptr);
            if (!top) return kMFSParseOutOfMemory;
            reinterpret_cast<MFS_StyleNode*>(top)->style.attr[kMFSStyleSlant] = kMFSStyleOn;
            under = top;
        }
        MFS_NodeStruct* pi = MFS_NewSymbolNode(kSymbolPi, under);
        if (!pi) {
            MFS_DisposeNode(top);
            return kMFSParseOutOfMemory;
        }
        *out = top ? top : pi;
        return kMFSParseOK;
    }
    // Steps over the one selecting character, which takes two bytes in UTF-16 and one otherwise;
    // nameLength counts characters, not bytes.
    const void* rest = static_cast<const uint8_t*>(name) + (wide ? 2 : 1);
    const uint32_t status = MFSTemplate_ExpandNested(out, rest, nameLength - 1, parent, context);
    if (status < kMFSParseOutOfMemory && slotContext->slotList &&
        SlotsFit(slotContext->slotList, slotContext->index, 3))
        slotContext->slotList->nodes[slotContext->index + (first == 'P' ? 1 : 2)] = *out;
    return status;
}

void MFSNumber_UseEnDash(MFS_NodeStruct* textNode) {
    if (!IsText(textNode)) return;
    auto* t = reinterpret_cast<MFS_TextNode*>(textNode);
    // The limit is the size of the buffer below. Longer texts keep their hyphen, and a text
    // without one is not set again.
    if (t->length < 1 || t->length > 81 || !t->text) return;
    UniChar buffer[81];
    std::memcpy(buffer, t->text, static_cast<size_t>(t->length) * sizeof(UniChar));
    for (int32_t i = 0; i < t->length; ++i)
        if (buffer[i] == '-') {
            buffer[i] = kEnDash;
            SetText(textNode, buffer, t->length);
            return;
        }
}

// ---- Filling ---------------------------------------------------------------------------

void MFSNumber_SetDecimal(MFSNumber_Slots* slotList, uint32_t index, double value, int32_t precision, uint32_t signMode) {
    MFS_NodeStruct* text = Slot(slotList, index, 0);
    if (!IsText(text)) return;
    // Precisions outside -1..9 would make no format; they count as the nearest.
    const int32_t p = precision < -1 ? -1 : precision > 9 ? 9 : precision;
    const char* decimalFormat = p < 0 ? "%g" : p == 0 ? "%.*f" : "%#.*f";
    // Modes 0 and 2 put the sign directly before the number; the others space it and write the
    // plus too, as between terms of a sum. Separately, mode 1 blanks a zero, and modes from 2 up
    // drop the digits of a magnitude of 1: -1 in mode 3 leaves only the spaced dash.
    const Bool plainSigns = signMode == 0 || signMode == 2;
    const char* negative = plainSigns ? "-" : " - ";
    const char* positive = plainSigns ? "" : " + ";
    MFS_ChoiceNode* choice = AsChoice(Slot(slotList, index, 1));
    char digits[96];
    const double magnitude = std::fabs(value);

    // The bound is inclusive, so 1000000 itself stays decimal. Not-a-number fails both tests and,
    // like the infinities, goes on to the part below.
    if (magnitude <= 1000000.0 || value == 0) {
        // Decimal form.  A negative value above -0.6 x 10^-p shows as an
        // unsigned 0: the rounding threshold is -0.6, not -0.5, units of the
        // last place (kept as the program has always shown it).
        if (signMode == 0 && p >= 0 && p <= 6 && value < 0 && value > -0.6 * std::pow(10.0, -p)) {
            // With p = 2 the threshold is -0.006: -0.005 comes here and shows 0.00 without a sign,
            // while -0.007 goes on to the last branch and shows 0.01 with its dash.
            Format(digits, sizeof digits, decimalFormat, p, 0.0);
            SetASCII(text, digits);
        } else if (value == 0 && signMode == 1) {
            SetText(text, nullptr, 0);
        } else if (magnitude == 1 && signMode >= 2) {
            SetSignedText(text, value < 0 ? negative : positive, "", value < 0);
        } else {
            Format(digits, sizeof digits, decimalFormat, p, magnitude);
            SetSignedText(text, value < 0 ? negative : positive, digits, value < 0);
        }
        // Needed on a refill: a number that last showed a power or a fraction would otherwise keep
        // that form beside its new text.
        Select(choice, kFormNone);
        return;
    }

    // Scientific form: p + 1 significant digits (one for p = 0, "%g" for -1).
    const char* scientificFormat = p < 0 ? "%g" : p == 0 ? "%.*g" : "%#.*g";
    // The '#' keeps trailing zeros: 12000000 with p = 2 gives "1.20e+07". With many digits %g may
    // not use an exponent at all: 2000000 with p = 9 gives "2000000.000", which the missing 'e'
    // sends to the plain-text branch.
    Format(digits, sizeof digits, scientificFormat, p <= 0 ? p : p + 1, magnitude);
    const Bool haveForms = EnsureForms(slotList, index);
    if (!haveForms && SlotsFit(slotList, index, 3) && std::isfinite(value)) return;  // out of memory: unchanged
    // Looked up again because EnsureForms may only now have filled the slot; the pointer read at
    // the top would still be null.
    choice = AsChoice(Slot(slotList, index, 1));
    MFS_NodeStruct* exponent = Slot(slotList, index, 2);
    if (!std::isfinite(value)) {
        if (!haveForms) return;
        // Not-a-number has no sign: it shows the bare infinity.
        const Bool minus = !std::isnan(value) && value < 0;
        // Slot 0 holds just the sign here, and the infinity itself comes from the chosen form. It
        // is selected only if the sign could be stored, so old digits never stand beside it.
        Select(choice, SetSignedText(text, minus ? negative : positive, "", minus) ? kFormInfinity : kFormNone);
        return;
    }
    char* e = std::strchr(digits, 'e');
    if (!e || !haveForms) {
        // No room for the forms: the whole text, exponent and all, in slot 0.
        SetSignedText(text, value < 0 ? negative : positive, digits, value < 0);
        Select(choice, kFormNone);
        return;
    }
    *e = 0;
    const char* power = e + 1;
    char exponentText[16];
    size_t k = 0;
    // Strips the plus sign and the leading zeros but keeps a last digit: 12345678 with p = 2 gives
    // "1.23e+07", so slot 0 gets 1.23 and the exponent slot gets 7. An exponent of "+10" stays 10.
    if (*power == '+') ++power;
    if (*power == '-') exponentText[k++] = *power++;
    while (*power == '0' && power[1]) ++power;
    while (*power && k < sizeof exponentText - 1) exponentText[k++] = *power++;
    exponentText[k] = 0;
    // Out of memory for either text leaves slot 0's previous content shown.
    if (!SetASCII(exponent, exponentText, 1) || !SetSignedText(text, value < 0 ? negative : positive, digits, value < 0)) {
        Select(choice, kFormNone);
        return;
    }
    Select(choice, kFormPower);
    // Follows only the forms whose inner texts were refilled. The plain and infinity forms change
    // nothing but slot 0, which lies outside the choice.
    PropagateDirty(choice, kFormPower);
}

// Slot 0 carries only the sign, as a true minus, and the numbers go into the chosen alternative.
// Minus 3/4 puts 3 in the top of the fraction and 4 in the bottom; a denominator of 1 takes the
// form without a fraction. The sign comes from the flag, so the numerator is expected without one.
void MFSNumber_SetFraction(MFSNumber_Slots* slotList, uint32_t index, int32_t numerator, int32_t denominator,
                           Bool negative) {
    MFS_NodeStruct* text = Slot(slotList, index, 0);
    if (!IsText(text) || !EnsureForms(slotList, index)) return;
    MFS_ChoiceNode* choice = AsChoice(slotList->nodes[index + 1]);
    const UniChar minus = kMinusSign;
    if (!SetText(text, &minus, negative ? 1 : 0)) {
        Select(choice, kFormNone);
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%i", numerator);
    // A factor of 1 is left unwritten, so 1/2 shows pi alone over 2. The empty text must still be
    // stored, to clear the numerator of an earlier fill.
    const char* shownNumerator = numerator == 1 ? "" : number;
    if (denominator != 1) {
        MFS_NodeStruct* fraction = FirstOfKind(Alternative(choice, kFormPiFraction), kMFSFraction);
        MFS_NodeStruct* top = fraction ? fraction->s.firstChild : nullptr;
        MFS_NodeStruct* bottom = top ? top->s.nextSibling : nullptr;
        char below[16];
        std::snprintf(below, sizeof below, "%i", denominator);
        // Any lookup above that found nothing ends as a null node here, which SetASCII refuses, so
        // a missing part falls back to the plain form.
        if (!SetASCII(FirstText(top), shownNumerator) || !SetASCII(FirstText(bottom), below)) {
            Select(choice, kFormNone);
            return;
        }
        Select(choice, kFormPiFraction);
        PropagateDirty(choice, kFormPiFraction);
    } else {
        if (!SetASCII(FirstText(Alternative(choice, kFormPiMultiple)), shownNumerator)) {
            Select(choice, kFormNone);
            return;
        }
        Select(choice, kFormPiMultiple);
        PropagateDirty(choice, kFormPiMultiple);
    }
}

void MFSNumber_SetText(MFSNumber_Slots* slotList, uint32_t index, const UniChar* text) {
    MFS_NodeStruct* node = Slot(slotList, index, 0);
    if (!IsText(node)) return;
    int32_t length = 0;
    while (text && text[length] && length < 0x7FFFFFF0) ++length;
    // A null text arrives with length 0 and so empties the slot.
    SetText(node, text, length);
    Select(AsChoice(Slot(slotList, index, 1)), kFormNone);
}

MFS_NodeStruct* MFSNumber_New(Sketch* sketch, double value, int32_t precision, Bool piFraction) {
    SketchCurrentGuard current(sketch);
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    MFS_NodeStruct* nodes[3] = {};
    // The slot list lives on the stack and serves only this first fill; the caller receives the
    // row and no slots. The text is made as a child of the row because EnsureForms refuses to wrap
    // one without a parent.
    MFSNumber_Slots slotList{nodes, 3};
    if (!MFSNumber_NewSlotTextNode(&slotList, 0, row, nullptr)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    int32_t numerator = 0;
    int32_t denominator = 0;
    Bool negative = 0;
    if (piFraction && Num_PiFraction(&numerator, &denominator, &negative, value))
        MFSNumber_SetFraction(&slotList, 0, numerator, denominator, negative);
    else
        MFSNumber_SetDecimal(&slotList, 0, value, precision, 0);
    return row;
}
