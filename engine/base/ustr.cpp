/*
 * Handles zero-terminated UTF-16 strings, mostly in buffers the caller supplies: measuring,
 * searching, copying, comparing, converting to and from bytes, and filling in messages whose
 * placeholders are a caret and a letter. Limits count units, not bytes. The bounded copies also
 * serve the bounded concatenations and the argument texts of messages. Of the two placeholder
 * expanders, one asks a provider procedure for each text, first for its length and then for its
 * units, and adds no terminator; the other picks from an argument array and terminates its output.
 * Object texts come through a registered procedure table.
 */
#include "engine/base/ustr.h"

#include <climits>
#include <cstring>

#include "engine/base/kindname.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"

namespace {

// Where the caret language's fixed texts live.
constexpr uint32_t kCommandTextList = 3;
constexpr uint32_t kEllipsisEntry = 31;
constexpr uint32_t kVariantSeparatorEntry = 49;

// Every argument text of a message is fetched into this many units.
constexpr size_t kMsgArgTextUnits = 256;

// The variant separator, 0 when the entry is empty (0 then never matches,
// since it is the terminator).
UniChar VariantSeparator() {
    UniChar text[8];
    StrRes_GetUTF16(kCommandTextList, kVariantSeparatorEntry, text, 8);
    return text[0];
}

}  // namespace

// ---- Engine strings ----------------------------------------------------------

size_t UStr_Length(const UniChar* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

const UniChar* UStr_FindSubstring(const UniChar* haystack, const UniChar* needle) {
    // An empty needle matches at the start, even in an empty haystack.
    if (!needle[0]) return haystack;
    size_t hayLength = UStr_Length(haystack);
    size_t needleLength = UStr_Length(needle);
    if (needleLength > hayLength) return nullptr;
    // With 5 units and a needle of 2, the starts 0 to 3 are tried; the comparison never reaches
    // past the haystack's last unit.
    for (size_t i = 0; i + needleLength <= hayLength; ++i) {
        if (std::memcmp(haystack + i, needle, needleLength * sizeof(UniChar)) == 0) return haystack + i;
    }
    return nullptr;
}

// The loop ends at the terminator before comparing it, so a search for 0 gives null.
const UniChar* UStr_FindChar(const UniChar* s, UniChar unit) {
    for (; *s; ++s) {
        if (*s == unit) return s;
    }
    return nullptr;
}

// A zero unit does not stop this search, so it can find a terminator; all n units must be readable
// unless a match comes first.
const UniChar* UStr_FindCharN(const UniChar* buffer, UniChar unit, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (buffer[i] == unit) return buffer + i;
    }
    return nullptr;
}

void UStr_Copy(UniChar* dst, const UniChar* src) {
    while ((*dst++ = *src++) != 0) {
    }
}

// Returns the place after the last unit written. Copying "ab" with n 5 writes three units,
// terminator included, and returns dst + 3; with n 2 it returns dst + 2 and leaves the result
// unterminated.
UniChar* UStr_CopyN(UniChar* dst, const UniChar* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        UniChar unit = src[i];
        *dst++ = unit;
        if (!unit) break;
    }
    return dst;
}

void UStr_CopyNTerminated(UniChar* dst, const UniChar* src, size_t n) {
    if (n == 0) return;
    UStr_CopyN(dst, src, n);
    // Ends a source of n or more units by overwriting the last one copied. For a shorter source
    // the units between its own terminator and this one keep their old content.
    dst[n - 1] = 0;
}

// Returns the place of the terminator, not the one after it, so the result minus dst is the copied
// length. With n 4, "abcdef" becomes "abc" and the result is dst + 3.
UniChar* UStr_CopyLimited(UniChar* dst, const UniChar* src, size_t n) {
    if (n == 0) return dst;
    size_t i = 0;
    for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst + i;
}

void UStr_CopyFromCString(UniChar* dst, const char* cstr, size_t n) {
    if (n == 0) return;
    size_t i = 0;
    // Each byte becomes one unit without UTF-8 decoding. The unsigned cast keeps byte 0xE9 as
    // 0x00E9 where char is signed; sign extension would give 0xFFE9.
    for (; i + 1 < n && cstr[i]; ++i) dst[i] = static_cast<unsigned char>(cstr[i]);
    dst[i] = 0;
}

size_t UStr_FromCString(UniChar* dst, const char* cstr, size_t n) {
    UStr_CopyFromCString(dst, cstr, n);
    // The whole source length, even when the copy was cut: a result of n or more means that it did
    // not fit.
    return std::strlen(cstr);
}

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[i] and advances i past it.  A
// malformed, overlong, surrogate or truncated sequence gives U+FFFD, sets
// bad and consumes one byte, so decoding resumes at the next byte.
uint32_t DecodeUTF8(const uint8_t* bytes, size_t count, size_t& i, bool& bad) {
    const uint8_t lead = bytes[i];
    size_t extra;
    uint32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        // Bytes that cannot lead a sequence end here: stray continuation bytes 0x80 to 0xBF, 0xC0
        // and 0xC1, which could only start overlong forms, and 0xF5 upwards, which would pass
        // U+10FFFF.
        bad = true;
        ++i;
        return kReplacementCharacter;
    }
    // The remaining count includes the lead byte, so a sequence with two continuation bytes needs
    // at least three left. The caller keeps i below count, so the subtraction cannot wrap.
    if (count - i <= extra) {
        bad = true;
        ++i;
        return kReplacementCharacter;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = bytes[i + k];
        if ((b & 0xC0) != 0x80) {
            bad = true;
            ++i;
            return kReplacementCharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs each number of continuation bytes. E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as overlong.
    static constexpr uint32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        bad = true;
        ++i;
        return kReplacementCharacter;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

size_t UStr_FromUTF8(UniChar* dst, size_t maxOut, const uint8_t* bytes, size_t count, Bool* lossy) {
    size_t written = 0;
    bool full = false;  // the output has ended; the rest is only checked
    bool bad = false;
    for (size_t i = 0; i < count;) {
        uint32_t cp = DecodeUTF8(bytes, count, i, bad);
        const size_t n = cp >= 0x10000 ? 2 : 1;
        // Without an output the units are only counted, and maxOut is ignored.
        if (!dst) {
            written += n;
            continue;
        }
        // Once a character has not fitted, nothing more is written; otherwise a later one-unit
        // character could slip in after a dropped pair. A pair is never split, so one unit may
        // stay unused.
        if (full || maxOut - written < n) {
            full = true;
            continue;
        }
        if (n == 2) {
            // U+1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D and the lower ten, 0x200,
            // give 0xDE00.
            cp -= 0x10000;
            dst[written] = static_cast<UniChar>(0xD800 | (cp >> 10));
            dst[written + 1] = static_cast<UniChar>(0xDC00 | (cp & 0x3FF));
        } else {
            dst[written] = static_cast<UniChar>(cp);
        }
        written += n;
    }
    // The flag is only ever set, so the caller must clear it first. Running out of room does not
    // set it.
    if (bad && lossy) *lossy = 1;
    return written;
}

void UStr_Concat(UniChar* dst, const UniChar* src) { UStr_Copy(dst + UStr_Length(dst), src); }

namespace {

// Units of dst before its terminator within n units; n when there is none.
size_t BoundedLength(const UniChar* dst, size_t n) {
    size_t i = 0;
    while (i < n && dst[i]) ++i;
    return i;
}

}  // namespace

void UStr_ConcatLimited(UniChar* dst, const UniChar* src, size_t n) {
    if (n == 0) return;
    size_t used = BoundedLength(dst, n);
    // No terminator within n units: the last unit is sacrificed for one and nothing is appended.
    if (used >= n) {
        dst[n - 1] = 0;
        return;
    }
    // The room passed on includes the terminator: with "ab" in a buffer of 5, it is 3, so at most
    // two units are added.
    UStr_CopyLimited(dst + used, src, n - used);
}

void UStr_ConcatCString(UniChar* dst, const char* cstr, size_t n) {
    if (n == 0) return;
    size_t used = BoundedLength(dst, n);
    if (used >= n) {
        dst[n - 1] = 0;
        return;
    }
    UStr_CopyFromCString(dst + used, cstr, n - used);
}

// A count of 0 means up to the terminator of src. Returns the units added, 0 when dst is full; a
// dst with no terminator within cap is left as it is.
size_t UStr_Append(UniChar* dst, size_t cap, const UniChar* src, size_t count) {
    if (cap < 2) return 0;
    size_t used = BoundedLength(dst, cap);
    if (used >= cap - 1) return 0;
    size_t room = cap - 1 - used;
    size_t want = count ? count : SIZE_MAX;
    size_t appended = 0;
    // Count and room are tested before src is read, so with a nonzero count src needs no
    // terminator.
    while (appended < want && appended < room && src[appended]) {
        dst[used + appended] = src[appended];
        ++appended;
    }
    dst[used + appended] = 0;
    return appended;
}

// Gives null for a null string or a failed allocation. The copy is the caller's to release with
// Mem_Free.
UniChar* UStr_Duplicate(const UniChar* s) {
    if (!s) return nullptr;
    size_t bytes = (UStr_Length(s) + 1) * sizeof(UniChar);
    auto* copy = static_cast<UniChar*>(Mem_Allocate(bytes, 0));
    if (copy) std::memcpy(copy, s, bytes);
    return copy;
}

size_t UStr_FromInt(UniChar* dst, int32_t value, size_t n, Bool terminate) {
    // At most 11 units: a sign and ten digits.
    UniChar text[12];
    size_t length = 0;
    // Widened first, because the magnitude of INT32_MIN, 2147483648, does not fit in 32 bits.
    int64_t magnitude = value;
    if (magnitude < 0) magnitude = -magnitude;
    UniChar reversed[10];
    size_t digits = 0;
    // Digits come out lowest first, so -305 is gathered as 5, 0, 3 and then turned round. Testing
    // at the end gives the value 0 its single digit.
    do {
        reversed[digits++] = static_cast<UniChar>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) text[length++] = u'-';
    while (digits) text[length++] = reversed[--digits];

    // With no output the answer is the size needed: -42 with a terminator needs 4 units.
    if (!dst) return length + (terminate ? 1 : 0);
    if (n == 0) return 0;
    size_t written = length < n ? length : n;
    std::memcpy(dst, text, written * sizeof(UniChar));
    if (!terminate) return written;
    // For 12345 with n 4 this leaves "123" and returns 4. The returned count includes the
    // terminator, unlike that of UStr_Append.
    if (written == n) --written;  // the terminator takes the last unit
    dst[written] = 0;
    return written + 1;
}

// Works in three ways: a null dstPtr only tests the string, a null *dstPtr gets a newly allocated
// copy and ignores n, and an existing buffer receives at most n - 1 characters. The whole string
// is tested first, so a unit of 128 or more fails before anything is written, even if it lies
// beyond the cut.
Bool UStr_ToASCII(char** dstPtr, const UniChar* s, size_t n) {
    size_t length = 0;
    for (; s[length]; ++length) {
        if (s[length] >= 128) return 0;
    }
    if (!dstPtr) return 1;
    size_t convert;
    if (!*dstPtr) {
        auto* bytes = static_cast<char*>(Mem_Allocate(length + 1, 0));
        if (!bytes) return 0;
        *dstPtr = bytes;
        convert = length;
    } else {
        if (n == 0) return 1;
        // A cut copy still answers 1; only the caller can compare lengths.
        convert = length < n - 1 ? length : n - 1;
    }
    char* out = *dstPtr;
    for (size_t i = 0; i < convert; ++i) out[i] = static_cast<char>(s[i]);
    out[convert] = 0;
    return 1;
}

namespace {

inline UniChar Fold(UniChar unit) { return UStr_ToLowerChar(unit); }

// The shared comparison loop: at most n units, folding when asked.
template <typename A, typename B>
int CompareUnits(const A* a, const B* b, size_t n, bool foldCase) {
    for (size_t i = 0; i < n; ++i) {
        UniChar x = static_cast<UniChar>(a[i]);
        UniChar y = static_cast<UniChar>(b[i]);
        if (foldCase) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y) return x < y ? -1 : 1;
        // The units are equal here, so a zero means both strings ended. This is what stops the
        // calls that pass SIZE_MAX. A string that is a prefix of the other sorts first, since its
        // terminator is the smaller unit.
        if (!x) return 0;
    }
    return 0;
}

// Byte strings compare by unsigned byte.
struct Byte {
    unsigned char b;
    operator UniChar() const { return b; }
};

// Lets the shared loop index bytes one by one and widen each unsigned, so char 0xE9 equals unit
// 0x00E9.
const Byte* Bytes(const char* cstr) { return reinterpret_cast<const Byte*>(cstr); }

}  // namespace

int UStr_Compare(const UniChar* a, const UniChar* b) { return CompareUnits(a, b, SIZE_MAX, false); }
int UStr_CompareN(const UniChar* a, const UniChar* b, size_t n) { return CompareUnits(a, b, n, false); }
int UStr_CompareNoCase(const UniChar* a, const UniChar* b) { return CompareUnits(a, b, SIZE_MAX, true); }
int UStr_CompareNoCaseN(const UniChar* a, const UniChar* b, size_t n) { return CompareUnits(a, b, n, true); }

int UStr_CompareCString(const UniChar* s, const char* cstr) {
    return CompareUnits(s, Bytes(cstr), SIZE_MAX, false);
}
int UStr_CompareCStringNoCase(const UniChar* s, const char* cstr) {
    return CompareUnits(s, Bytes(cstr), SIZE_MAX, true);
}
int UStr_CompareCStringNoCaseN(const UniChar* s, const char* cstr, size_t n) {
    return CompareUnits(s, Bytes(cstr), n, true);
}

// Folds ASCII letters only; the comparisons without case inherit this, so U+00C9 and U+00E9 stay
// different.
UniChar UStr_ToLowerChar(UniChar unit) {
    return (unit >= u'A' && unit <= u'Z') ? static_cast<UniChar>(unit + (u'a' - u'A')) : unit;
}

UniChar UStr_ToUpperChar(UniChar unit) {
    return (unit >= u'a' && unit <= u'z') ? static_cast<UniChar>(unit - (u'a' - u'A')) : unit;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
Bool UStr_IsSpaceChar(UniChar unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

Bool UStr_IsAlphaChar(UniChar unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// Null and empty strings count as blank. Only the space itself is accepted, so a tab makes the
// string not blank, though UStr_Trim would remove it.
Bool UStr_IsBlank(const UniChar* s) {
    if (!s) return 1;
    for (; *s; ++s) {
        if (*s != u' ') return 0;
    }
    return 1;
}

Bool UStr_CutAtLineEnd(UniChar* s) {
    for (; *s; ++s) {
        if (*s == u'\r' || *s == u'\n') {
            *s = 0;
            return 1;
        }
    }
    return 0;
}

Bool UStr_Trim(UniChar* s) {
    size_t length = UStr_Length(s);
    size_t start = 0;
    while (start < length && UStr_IsSpaceChar(s[start])) ++start;
    size_t end = length;
    while (end > start && UStr_IsSpaceChar(s[end - 1])) --end;
    // Answers 0 when nothing had to go. In a string of spaces only, start reaches length and end
    // stays there, so the string becomes empty and the answer is 1.
    if (start == 0 && end == length) return 0;
    // Source and target overlap, so memmove is needed.
    std::memmove(s, s + start, (end - start) * sizeof(UniChar));
    s[end - start] = 0;
    return 1;
}

// Stops at the first unit that is not a digit, a sign included: "12a4" gives 12, and no leading
// digit gives 0.
int32_t UStr_ParseDigits(const UniChar* digits, size_t count, size_t limit) {
    size_t n = count < limit ? count : limit;
    int64_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        UniChar unit = digits[i];
        if (unit < u'0' || unit > u'9') break;
        value = value * 10 + (unit - u'0');
        // Checked after each digit, so the value entering a step is at most INT32_MAX and the
        // 64-bit product cannot overflow.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// ---- Placeholder expansion ----------------------------------------------------

size_t UStr_ExpandCaretTemplate(const UniChar* tmpl, size_t templateLength, Bool useWholeRoom,
                                size_t capacity, UniChar* out, UStrCaretProc provider, void* refcon) {
    // Without room or an output the function only measures: it adds up the literal runs and the
    // full text lengths, with no cut and no ellipsis.
    const bool producing = capacity > 0 && out;
    const UniChar separator = VariantSeparator();
    UniChar ellipsis[kMsgArgTextUnits];
    ellipsis[0] = 0;
    size_t ellipsisLength = 0;
    if (producing) {
        StrRes_GetUTF16(kCommandTextList, kEllipsisEntry, ellipsis, kMsgArgTextUnits);
        ellipsisLength = UStr_Length(ellipsis);
    }

    size_t produced = 0;
    bool truncated = false;
    size_t pos = 0;
    // The loop goes on past a full capacity while template units remain, so
    // that text dropped there still marks the result truncated; a full
    // capacity followed only by empty placeholders is not.
    while (pos < templateLength && !truncated) {
        // Step 1: the literal run up to the next "^".
        size_t runEnd = pos;
        while (runEnd < templateLength && tmpl[runEnd] != u'^') ++runEnd;
        // A "^" that ends the template has no letter: it is literal text.
        if (runEnd + 1 == templateLength) runEnd = templateLength;
        size_t runLength = runEnd - pos;
        if (producing) {
            size_t left = capacity - produced;
            if (runLength > left) {
                runLength = left;
                truncated = true;
            }
            std::memcpy(out + produced, tmpl + pos, runLength * sizeof(UniChar));
        }
        produced += runLength;
        pos = runEnd;
        if (truncated || pos >= templateLength) break;

        // Step 2: the letter and its variant.
        UniChar letter = tmpl[pos + 1];
        int32_t variant = 0;
        size_t placeholderLength = 2;
        // Both the separator and the letter after it must lie inside the template. A variant
        // letter c gives 2 and the placeholder takes four units; units below a give 0.
        if (pos + 3 < templateLength && separator && tmpl[pos + 2] == separator) {
            UniChar v = tmpl[pos + 3];
            variant = v < u'a' ? 0 : v - u'a';
            placeholderLength = 4;
        }
        pos += placeholderLength;
        // A call with no room and no buffer asks for the full length; only when producing does a
        // second call fetch the units.
        size_t textLength = provider(letter, variant, refcon, 0, nullptr);
        if (!producing) {
            produced += textLength;
            continue;
        }

        // Step 3: the room this placeholder may use.
        size_t left = capacity - produced;
        size_t room = left;
        if (!useWholeRoom) {
            // Keeps space for the template units still to come, counting placeholders as written,
            // not expanded. With 15 units left and 6 template units to come, the text may use 9.
            size_t rest = templateLength - pos;
            room = rest < room ? room - rest : 0;
        }
        if (textLength <= room) {
            if (textLength) provider(letter, variant, refcon, textLength, out + produced);
            produced += textLength;
        } else if (useWholeRoom) {
            // Step 4: as much as is left, then the final ellipsis.
            if (left) provider(letter, variant, refcon, left, out + produced);
            produced += left;
            truncated = true;
        } else if (ellipsisLength <= room) {
            // Here the ellipsis replaces the whole text and expansion goes on, since the literal
            // text behind it has its space kept. If even the ellipsis does not fit, the
            // placeholder leaves nothing.
            std::memcpy(out + produced, ellipsis, ellipsisLength * sizeof(UniChar));
            produced += ellipsisLength;
        }
    }

    // Step 6: the cut text ends in the ellipsis.
    if (producing && truncated) {
        // The limit keeps the copy from starting before out. In a full output of 10 units, a
        // three-unit ellipsis overwrites units 7 to 9.
        size_t n = ellipsisLength < produced ? ellipsisLength : produced;
        std::memcpy(out + produced - n, ellipsis, n * sizeof(UniChar));
    }
    return produced;
}

namespace {

// While an entry is null, the arguments that need it come out as empty text.
UStrObjectTextProcs gObjectTexts = {nullptr, nullptr};

// The text of one message argument, at most kMsgArgTextUnits - 1 units,
// terminated.
void MsgArgText(const MsgArg& arg, int32_t variant, UniChar* text) {
    // The caller reuses one buffer for all placeholders, so a case that writes nothing, such as a
    // null string, must not leave the previous argument's text.
    text[0] = 0;
    switch (arg.type) {
    case kMsgArgInteger:
        UStr_FromInt(text, arg.value.integer, kMsgArgTextUnits, 1);
        break;
    case kMsgArgStringRes:
        StrRes_GetUTF16(arg.value.resource.list, arg.value.resource.index, text, kMsgArgTextUnits);
        break;
    case kMsgArgKindNoun:
        KindName_Get(arg.value.kindNoun.genus, arg.value.kindNoun.plural, variant, text, kMsgArgTextUnits);
        break;
    case kMsgArgObjectKind:
        if (gObjectTexts.kindAndLabel)
            gObjectTexts.kindAndLabel(arg.value.object.object, variant, arg.value.object.level, text,
                                      kMsgArgTextUnits, 1);
        break;
    case kMsgArgObjectLabel:
        if (gObjectTexts.label)
            gObjectTexts.label(arg.value.object.object, arg.value.object.level, text, kMsgArgTextUnits, 1);
        break;
    case kMsgArgCString:
        if (arg.value.cString) UStr_CopyFromCString(text, arg.value.cString, kMsgArgTextUnits);
        break;
    case kMsgArgUString:
        if (arg.value.uString) UStr_CopyLimited(text, arg.value.uString, kMsgArgTextUnits);
        break;
    default:
        UStr_CopyFromCString(text, "<?>", kMsgArgTextUnits);
        break;
    }
    // The providers terminate within the buffer; make sure of it.
    text[kMsgArgTextUnits - 1] = 0;
}

}  // namespace

void UStr_SetObjectTextProcs(const UStrObjectTextProcs* procs) {
    // The table is copied, so the caller's record need not outlive the call; null removes both
    // procedures.
    gObjectTexts = procs ? *procs : UStrObjectTextProcs{nullptr, nullptr};
}

size_t UStr_FormatCaretMessage(const UniChar* tmpl, UniChar* out, const MsgArg* args, uint32_t argCount,
                               size_t capacity) {
    if (!out || capacity == 0) return 0;
    // A template without placeholders is simply copied, cut to the capacity; the returned
    // terminator position gives the length.
    if (!UStr_FindChar(tmpl, u'^')) return static_cast<size_t>(UStr_CopyLimited(out, tmpl, capacity) - out);

    const UniChar separator = VariantSeparator();
    const size_t limit = capacity - 1;  // units before the terminator
    size_t used = 0;
    const UniChar* p = tmpl;
    UniChar text[kMsgArgTextUnits];
    while (*p && used < limit) {
        // A "^" with a letter after it is a placeholder; anything else,
        // including a "^" that ends the template, is literal text.
        if (p[0] != u'^' || !p[1]) {
            out[used++] = *p++;
            continue;
        }
        UniChar letter = p[1];
        p += 2;
        int32_t variant = 0;
        // Requiring a unit after the separator keeps p from stepping over the terminator; a
        // separator that ends the template stays literal.
        if (separator && p[0] == separator && p[1]) {
            variant = p[1] < u'a' ? 0 : p[1] - u'a';
            p += 2;
        }
        // A selects args[0]. With two arguments, C gives index 2 and shows the fallback text, as
        // do units below A, whose negative index is refused before the unsigned comparison.
        int32_t index = static_cast<int32_t>(letter) - u'A';
        if (index >= 0 && static_cast<uint32_t>(index) < argCount && args) {
            MsgArgText(args[index], variant, text);
        } else {
            UStr_CopyFromCString(text, "<?>", kMsgArgTextUnits);
        }
        size_t textLength = UStr_Length(text);
        size_t restLength = UStr_Length(p);
        // The text goes in whole or not at all, and only if the rest of the template, counted as
        // written, still fits with a unit to spare. With 15 units left and 6 to come, 8 units fit
        // and 9 are dropped without an ellipsis.
        if (textLength + restLength < limit - used) {
            std::memcpy(out + used, text, textLength * sizeof(UniChar));
            used += textLength;
        }
    }
    // used never passes limit, so the terminator always falls within the capacity.
    out[used] = 0;
    return used;
}
