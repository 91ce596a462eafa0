// The enable-rule interpreter and the decoder that writes a rule back in
// the catalogue's notation.  The byte form is described with the builder
// (uic_rulebuild.h).
#include <cstdio>
#include <cstring>

#include "engine/base/strres.h"
#include "engine/commands/uic.h"
#include "engine/commands/uic_rulebuild.h"

namespace {

using namespace uic_rule;

// Stays available without a sketch: UIC_InterpretRule does not apply its no-sketch path to this
// command.
constexpr uint32_t kCommandMotionController = 105;
constexpr uint32_t kStyleItemSlot = 39;
// Titles of the style items follow the command numbers, so commands 87 to 97 get titles 180 to
// 190.
constexpr uint32_t kStyleItemTitleOffset = 93;

// The ranges must be tried from the lowest up, because the kind of test is read from where the
// byte falls. 2 asks for exactly two, 0x82 for two or more, 0xC2 for at most two.
Bool PassesTest(uint32_t count, uint8_t test) {
    if (test < kTestAtLeast) return count == test;
    if (test < kTestAtMost) return count >= static_cast<uint32_t>(test - kTestAtLeast);
    return count <= static_cast<uint32_t>(test - kTestAtMost);
}

// A genus outside the summary counts as zero instead of reading past the array, so a test for none
// of it holds.
uint32_t Count(const UIC_SelectionSummary& s, uint8_t genus) {
    return genus < kUICSummaryGenera ? s.count[genus] : 0;
}

// The style set and argument base of the style items 87..97.
struct StyleItem {
    uint32_t first;
    uint32_t size;
    // Each style family has its own range of arguments, and the item's index within the family is
    // added to this base.
    uint32_t argumentBase;
    // Points into the selection summary passed to StyleItemOf, with one entry per item of the
    // family; it is borrowed, not owned.
    const uint8_t* set;
};

Bool StyleItemOf(uint32_t command, const UIC_SelectionSummary& s, StyleItem* out) {
    if (command >= 87 && command <= 89) {
        *out = {87, 3, 0x80, s.lineStroke};
    } else if (command >= 90 && command <= 93) {
        *out = {90, 4, 0xC0, s.lineWidth};
    } else if (command >= 94 && command <= 97) {
        *out = {94, 4, 0x00, s.pointStyle};
    } else {
        return 0;
    }
    return 1;
}

// The style items share this one result, computed from the command number. Command 91 with b set
// is item 1 of the width family: title 184, argument 0xC0 + 1 with bit 8 added, which is 0x1C1.
Bool RunStyleItem(uint32_t command, uint8_t b, uint32_t* titleId, uint32_t* format, uint32_t* slot,
                  uint64_t* argument) {
    const UIC_SelectionSummary& s = UIC_Summary();
    *slot = kStyleItemSlot;
    *format = kUICFormatPlain;
    StyleItem item;
    if (!StyleItemOf(command, s, &item)) return 0;
    const uint32_t i = command - item.first;
    *titleId = command + kStyleItemTitleOffset;
    *argument = (item.argumentBase + i) | (b ? 0x100u : 0u);
    // Title and argument are already filled in here, so a disabled item still shows its name.
    if (s.flag[kUICFlagNoSketch]) return 0;
    // The sum counts the styles found in the selection, which relies on entries of 0 or 1. A lone
    // style gets the plain check mark; with two or more, each one present is marked as mixed. With
    // none the item is disabled.
    uint32_t present = 0;
    for (uint32_t k = 0; k < item.size; ++k) present += item.set[k];
    if (item.set[i]) *format = present == 1 ? kUICFormatChecked : kUICFormatMixed;
    return present != 0;
}

}  // namespace

// Walks the clauses until one reaches its result, and answers whether the command is enabled. The
// outputs are reset first, so a null rule or unknown command leaves title 0 and slot 0. Bytes that
// do not decode end the whole rule as disabled; later clauses are not tried.
Bool UIC_InterpretRule(UIC_MenuRule rule, size_t size, uint32_t command, int32_t entry, uint32_t* titleId,
                       uint32_t* format, uint32_t* slot, uint64_t* argument) {
    *titleId = 0;
    *format = kUICFormatPlain;
    *slot = 0;
    *argument = 0;
    const UIC_CommandDescriptor* d = UIC_GetDescriptor(command);
    if (!rule || !d) return 0;
    const UIC_SelectionSummary& s = UIC_Summary();
    const Bool noSketch = s.flag[kUICFlagNoSketch] && command != kCommandMotionController;

    // A clause is [length] operations; a length that does not fit ends the
    // rule as a disabled one.
    auto clauseFits = [&](size_t at) { return rule[at] >= 2 && rule[at] <= size - at; };
    size_t at = 0;
    if (noSketch) {
        // Without a sketch only the title matters: the first clause that
        // starts with a result gives it.
        while (at < size && clauseFits(at) && rule[at + 1] != kOpResult && rule[at + 1] != kOpStyleItem)
            at += rule[at];
    }
    // After the no-sketch skip, this loop starts at the clause that was found, so its result is
    // read in the usual way but answered as disabled.
    while (at < size && clauseFits(at)) {
        const size_t end = at + rule[at];
        size_t p = at + 1;
        Bool holds = 1;
        // A failed condition leaves the clause at once. A clause whose conditions all hold but
        // which has no result also falls through to the next one.
        while (holds && p < end) {
            const uint8_t op = rule[p++];
            const size_t left = end - p;
            switch (op) {
                case kOpResult: {
                    if (left < 6) return 0;
                    const uint8_t* r = rule + p;
                    *titleId = r[0] + ((r[1] & 0x80) ? 256u : 0u);
                    *format = r[1] & 0x7F;
                    *slot = r[3];
                    // For commands with this flag, the top two bits of the 16-bit argument move to
                    // bits 30 and 31: 0x4005 becomes 0x40000005. The low 30 bits then hold just
                    // the recipe offset, which is what UIC_RunConstructRecipe masks out.
                    uint64_t a = (uint64_t{r[4]} << 8) | r[5];
                    if (d->flags & kUICFlagContextFromArgument)
                        a = (a & ~uint64_t{0xC000}) | ((a & 0xC000) << 16);
                    *argument = a;
                    return r[2] != 0 && !noSketch;
                }
                case kOpStyleItem:
                    if (left < 1) return 0;
                    return RunStyleItem(command, rule[p], titleId, format, slot, argument);
                case kOpCounts: {
                    if (left < 1) return 0;
                    const uint32_t n = rule[p++];
                    // All the pairs must lie inside the clause before the first is read; p has
                    // already passed the count byte.
                    if (uint64_t{n} * 2 > end - p) return 0;
                    for (uint32_t i = 0; i < n && holds; ++i)
                        holds = PassesTest(Count(s, rule[p + 2 * i]), rule[p + 2 * i + 1]);
                    p += size_t{n} * 2;
                    break;
                }
                case kOpCountPlus:
                    if (left < 3) return 0;
                    holds = Count(s, rule[p]) == Count(s, rule[p + 1]) + rule[p + 2];
                    p += 3;
                    break;
                case kOpFlagSet:
                case kOpFlagClear:
                    if (left < 1) return 0;
                    // The answer is compared with exactly 1 or 0, so one comparison serves both
                    // the set and the clear form.
                    holds = UIC_GetSelectionFlag(rule[p++]) == (op == kOpFlagSet ? 1 : 0);
                    break;
                case kOpIntersections:
                    if (left < 1) return 0;
                    holds = UIC_SelectionIntersectionCount() == rule[p++];
                    break;
                case kOpPredicate:
                case kOpNotPredicate:
                    if (left < 1) return 0;
                    holds = UIC_Predicate(rule[p++], entry) == (op == kOpPredicate ? 1 : 0);
                    break;
                case kOpCountSum:
                case kOpSumTest: {
                    if (left < 2) return 0;
                    const uint8_t first = rule[p];
                    const uint32_t n = rule[p + 1];
                    p += 2;
                    if (n > end - p) return 0;
                    uint32_t sum = 0;
                    for (uint32_t i = 0; i < n; ++i) sum += Count(s, rule[p + i]);
                    p += n;
                    // The first operand has two meanings: a genus whose count must equal the sum,
                    // or a test byte applied to the sum. With counts 1 and 2, the sum 3 passes the
                    // test byte 0x83.
                    holds = op == kOpCountSum ? Count(s, first) == sum : PassesTest(sum, first);
                    break;
                }
                default:
                    // Opcodes above 10 do not occur; a rule holding one is broken.
                    return 0;
            }
        }
        at = end;
    }
    // No clause applied, or a clause length did not fit.
    return 0;
}

// ---- The decoder ---------------------------------------------------------------------------

namespace {

// Appends to a bounded buffer, counting the full length.
class Writer {
public:
    // The buffer holds an empty string from the start, so it is terminated even if nothing is
    // written.
    Writer(char* out, size_t capacity) : out_(out), capacity_(capacity) {
        if (out_ && capacity_) out_[0] = 0;
    }
    void Put(const char* s) {
        for (; *s; ++s) {
            // Room is kept for the terminator, which moves along with each character. With
            // capacity 4, "abcdef" stores "abc" while the length still reaches 6, so a caller can
            // detect truncation or measure with a null buffer.
            if (out_ && length_ + 1 < capacity_) {
                out_[length_] = *s;
                out_[length_ + 1] = 0;
            }
            ++length_;
        }
    }
    // The format must take exactly one unsigned value and fit in 32 bytes with it. Text from
    // resources goes through Put instead, so a percent sign in a title is not interpreted.
    void Format(const char* format, unsigned value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        Put(buffer);
    }
    size_t Length() const { return length_; }

private:
    char* out_;
    size_t capacity_;
    size_t length_ = 0;
};

// "=k", "≥k" or "≤k" of a count test byte.
void PutTest(Writer& w, uint8_t test) {
    if (test < kTestAtLeast)
        w.Format("=%u", test);
    else if (test < kTestAtMost)
        w.Format("≥%u", test - kTestAtLeast);
    else
        w.Format("≤%u", test - kTestAtMost);
}

void PutTitle(Writer& w, uint32_t title) {
    const char* text = StrRes_GetText(1, title);
    if (!text || !*text) {
        w.Format("title %u", title);
        return;
    }
    w.Put("\"");
    w.Put(text);
    w.Put("\"");
}

void PutSlotArgument(Writer& w, unsigned slot, unsigned argument) {
    w.Format("%u/", slot);
    // From 0x4000 on, the top two bits that UIC_InterpretRule may move are in use, and hexadecimal
    // keeps them visible.
    w.Format(argument >= 0x4000 ? "0x%X" : "%u", argument);
}

// Writes one operation; answers false for bytes that do not decode.
Bool PutOperation(Writer& w, const uint8_t* rule, size_t& p, size_t end, uint32_t command, Bool* first) {
    // p is the caller's position and is moved past the whole operation on success. The first flag
    // stays set until a condition is written; it decides both the commas and whether a result must
    // close the bracket.
    const uint8_t op = rule[p++];
    const size_t left = end - p;
    auto separator = [&] {
        if (!*first) w.Put(", ");
        *first = 0;
    };
    switch (op) {
        case kOpCounts: {
            // left still includes the count byte here, hence the left - 1; testing left < 1 first
            // keeps that from wrapping.
            if (left < 1 || uint64_t{rule[p]} * 2 > left - 1) return 0;
            const uint32_t n = rule[p++];
            for (uint32_t i = 0; i < n; ++i, p += 2) {
                separator();
                w.Format("#%u", rule[p]);
                PutTest(w, rule[p + 1]);
            }
            return 1;
        }
        case kOpCountPlus:
            if (left < 3) return 0;
            separator();
            w.Format("#%u=", rule[p]);
            w.Format("#%u", rule[p + 1]);
            if (rule[p + 2]) w.Format("+%u", rule[p + 2]);
            p += 3;
            return 1;
        case kOpFlagSet:
        case kOpFlagClear:
        case kOpPredicate:
        case kOpNotPredicate:
        case kOpIntersections: {
            if (left < 1) return 0;
            separator();
            const unsigned n = rule[p++];
            if (op == kOpFlagSet) w.Format("flag%u", n);
            if (op == kOpFlagClear) w.Format("!flag%u", n);
            if (op == kOpPredicate) w.Format("pred%u", n);
            if (op == kOpNotPredicate) w.Format("!pred%u", n);
            if (op == kOpIntersections) w.Format("isect=%u", n);
            return 1;
        }
        case kOpCountSum: {
            if (left < 2 || rule[p + 1] > left - 2) return 0;
            separator();
            w.Format("#%u=", rule[p]);
            const uint32_t n = rule[p + 1];
            for (uint32_t i = 0; i < n; ++i) w.Format(i ? "+#%u" : "#%u", rule[p + 2 + i]);
            p += 2 + n;
            return 1;
        }
        case kOpSumTest: {
            if (left < 2 || rule[p + 1] > left - 2) return 0;
            separator();
            const uint8_t test = rule[p];
            const uint32_t n = rule[p + 1];
            w.Put("(");
            for (uint32_t i = 0; i < n; ++i) w.Format(i ? "+#%u" : "#%u", rule[p + 2 + i]);
            w.Put(")");
            p += 2 + n;
            PutTest(w, test);
            return 1;
        }
        case kOpResult: {
            if (left < 6) return 0;
            if (!*first) w.Put("] ");
            const uint8_t* r = rule + p;
            PutTitle(w, r[0] + ((r[1] & 0x80) ? 256u : 0u));
            if (r[1] & 0x7F) w.Format(" fmt %u", r[1] & 0x7Fu);
            const unsigned argument = (unsigned{r[4]} << 8) | r[5];
            if (r[2]) {
                w.Put(" ⇒ ");
                PutSlotArgument(w, r[3], argument);
            } else {
                w.Put(" off");
                // A disabled result shows its slot and argument only if either is nonzero.
                if (r[3] || argument) {
                    w.Put(" (slot ");
                    PutSlotArgument(w, r[3], argument);
                    w.Put(")");
                }
            }
            p += 6;
            return 1;
        }
        case kOpStyleItem:
            if (left < 1) return 0;
            if (!*first) w.Put("] ");
            // This result stores no title, so it is derived from the command just as RunStyleItem
            // does.
            PutTitle(w, command + kStyleItemTitleOffset);
            w.Format(" style item b=%u", rule[p++]);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// Returns the full text length, even beyond the capacity. The bytes 12, 1 1 5 0x82, 0 200 0 1 4 0
// 90 decode to [#5≥2] title 200 ⇒ 4/90 when title 200 has no text.
size_t UIC_DecodeRuleBytes(UIC_MenuRule rule, size_t size, uint32_t command, char* out, size_t capacity) {
    Writer w(out, capacity);
    if (!rule) return 0;
    size_t at = 0;
    while (at < size) {
        const size_t length = rule[at];
        if (length < 2 || length > size - at) {
            w.Put(" <broken>");
            break;
        }
        if (at) w.Put(" | ");
        const size_t end = at + length;
        size_t p = at + 1;
        Bool first = 1;
        // Reading this byte is within the clause because the length is at least 2.
        const Bool unconditional = rule[p] == kOpResult || rule[p] == kOpStyleItem;
        w.Put(unconditional ? "else " : "[");
        while (p < end) {
            const uint8_t op = rule[p];
            if (!PutOperation(w, rule, p, end, command, &first)) {
                w.Put(" <broken>");
                return w.Length();
            }
            // A result is terminal in the interpreter too, so bytes after it in the clause are not
            // decoded.
            if (op == kOpResult || op == kOpStyleItem) break;
        }
        at = end;
        // The clause without conditions ends the rule.
        if (unconditional) break;
    }
    return w.Length();
}

size_t UIC_DecodeRule(uint32_t command, char* out, size_t capacity) {
    size_t size = 0;
    UIC_MenuRule rule = UIC_GetRule(command, &size);
    if (!rule) {
        if (out && capacity) out[0] = 0;
        return 0;
    }
    return UIC_DecodeRuleBytes(rule, size, command, out, capacity);
}
