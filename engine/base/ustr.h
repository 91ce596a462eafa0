// Engine strings and caret placeholders.
//
// The engine keeps its text as engine strings: zero-terminated arrays of
// UTF-16 code units (UniChar).  Lengths, counts and capacities are counted in
// code units; a capacity n means the buffer holds n units, terminator
// included.  Case folding and character classes are ASCII only: a unit above
// 127 is never changed and is never a letter or white space.
//
// Bounds: every procedure that takes a capacity writes nothing when the
// capacity is 0 and otherwise never writes past it.  UStr_Copy and UStr_Concat
// are unbounded and stay for callers whose buffers are sized from the source;
// new code uses the bounded forms UStr_CopyLimited and UStr_ConcatLimited (or
// UStr_Append, which also reports what it appended).
//
// Caret placeholders: in a template, "^" followed by one unit, the letter,
// optionally followed by the variant separator (the first unit of string
// list 3 entry 49, "|") and a lower-case letter selecting a variant
// (a = 0, b = 1, ...):
//
//     "Undo ^A^B ^C"      three placeholders, variant 0
//     "select ^A|b"       placeholder A, variant 1 (for a noun: article form)
//
// UStr_ExpandCaretTemplate scans a template and asks a provider for each
// placeholder's text; UStr_FormatCaretMessage fills ^A, ^B, ... from an array
// of typed message arguments.
#pragma once

#include "engine/base/types.h"

// ---- Engine strings ----------------------------------------------------------

// Units before the terminator.
size_t UStr_Length(const UniChar* s);

// First position at which needle occurs whole, or null.  An empty needle
// matches at the start; a needle longer than the haystack never matches.
const UniChar* UStr_FindSubstring(const UniChar* haystack, const UniChar* needle);
inline UniChar* UStr_FindSubstring(UniChar* haystack, const UniChar* needle) {
    return const_cast<UniChar*>(UStr_FindSubstring(static_cast<const UniChar*>(haystack), needle));
}

// First position of unit before the terminator, or null.
const UniChar* UStr_FindChar(const UniChar* s, UniChar unit);
inline UniChar* UStr_FindChar(UniChar* s, UniChar unit) {
    return const_cast<UniChar*>(UStr_FindChar(static_cast<const UniChar*>(s), unit));
}

// First position of unit among the first n units (terminators included), or
// null.
const UniChar* UStr_FindCharN(const UniChar* buffer, UniChar unit, size_t n);
inline UniChar* UStr_FindCharN(UniChar* buffer, UniChar unit, size_t n) {
    return const_cast<UniChar*>(UStr_FindCharN(static_cast<const UniChar*>(buffer), unit, n));
}

// Copies src with its terminator.  Unbounded: new code uses UStr_CopyLimited.
void UStr_Copy(UniChar* dst, const UniChar* src);

// Copies units of src including its terminator, at most n units (the result
// is not terminated when src has n units or more).  Returns the position
// after the last unit written.
UniChar* UStr_CopyN(UniChar* dst, const UniChar* src, size_t n);

// UStr_CopyN, then stores 0 at dst[n-1]; with n = 0 writes nothing.
void UStr_CopyNTerminated(UniChar* dst, const UniChar* src, size_t n);

// Copies at most n-1 units and terminates.  Returns the position of the
// terminator (dst itself, untouched, when n = 0).
UniChar* UStr_CopyLimited(UniChar* dst, const UniChar* src, size_t n);

// Widens at most n-1 bytes of cstr, one unit per byte, and terminates.
void UStr_CopyFromCString(UniChar* dst, const char* cstr, size_t n);

// Widens cstr into a buffer of n units: the whole string with its terminator
// when it fits, else its first n-1 bytes and a terminator; with n = 0 writes
// nothing.  Returns the byte string's length.
size_t UStr_FromCString(UniChar* dst, const char* cstr, size_t n);

// Decodes count bytes of UTF-8.  With no dst it only measures and answers
// the full length in units; otherwise it writes at most maxOut units,
// unterminated, stops before a character whose surrogate pair would not fit
// whole, and answers the units written.  A malformed, overlong, surrogate
// or truncated sequence becomes U+FFFD and costs one byte, so decoding goes
// on at the next byte; *lossy (when given) is then set, for a bad sequence
// anywhere in the bytes, written or not.  It is never cleared.
size_t UStr_FromUTF8(UniChar* dst, size_t maxOut, const uint8_t* bytes, size_t count, Bool* lossy);

// Appends src.  Unbounded: new code uses UStr_ConcatLimited.
void UStr_Concat(UniChar* dst, const UniChar* src);

// Appends src to dst in a buffer of n units, truncating; always terminated
// (when n > 0).
void UStr_ConcatLimited(UniChar* dst, const UniChar* src, size_t n);

// The same for a byte string, widened.
void UStr_ConcatCString(UniChar* dst, const char* cstr, size_t n);

// Appends count units of src (count 0: all of src; never past src's
// terminator) to dst in a buffer of cap units, terminated.  Returns the
// number of units appended: 0, with dst unchanged, when cap is below 2 or
// dst already holds cap-1 units.
size_t UStr_Append(UniChar* dst, size_t cap, const UniChar* src, size_t count);

// A new heap copy (Mem_Allocate; the caller frees it with Mem_Free), or null
// when s is null or memory is short.
UniChar* UStr_Duplicate(const UniChar* s);

// Decimal text of value.  With no dst: the text's length, plus 1 when
// terminate is set.  Otherwise writes at most n units; with terminate it
// stores a terminator (replacing the last unit when the text fills all n)
// and returns the units written plus 1, without it returns the units
// written.  With n = 0 nothing is written and 0 is returned.
size_t UStr_FromInt(UniChar* dst, int32_t value, size_t n, Bool terminate);

// Converts s to a byte string.  False when any unit of s is 128 or more
// (nothing is written).  With no dstPtr it only answers.  When *dstPtr is
// null it allocates length+1 bytes (Mem_Allocate; the caller frees it) and
// converts all of s, answering false with *dstPtr left null when memory is
// short; otherwise it converts at most n-1 units into *dstPtr.  The result
// is terminated (nothing is written into a given buffer when n = 0).
Bool UStr_ToASCII(char** dstPtr, const UniChar* s, size_t n);

// Unit-by-unit unsigned comparisons: -1, 0 or 1.  The NoCase forms lower
// units below 128 first; the N forms compare at most n units.
int UStr_Compare(const UniChar* a, const UniChar* b);
int UStr_CompareN(const UniChar* a, const UniChar* b, size_t n);
int UStr_CompareNoCase(const UniChar* a, const UniChar* b);
int UStr_CompareNoCaseN(const UniChar* a, const UniChar* b, size_t n);

// An engine string against a byte string (each byte an unsigned unit).
int UStr_CompareCString(const UniChar* s, const char* cstr);
int UStr_CompareCStringNoCase(const UniChar* s, const char* cstr);
int UStr_CompareCStringNoCaseN(const UniChar* s, const char* cstr, size_t n);

// ASCII case change; units above 127 unchanged.
UniChar UStr_ToLowerChar(UniChar unit);
UniChar UStr_ToUpperChar(UniChar unit);

// ASCII white space (space, tab, line feed, vertical tab, form feed,
// carriage return) and ASCII letters; false above 127.
Bool UStr_IsSpaceChar(UniChar unit);
Bool UStr_IsAlphaChar(UniChar unit);

// True when s is empty (or null) or holds only spaces (unit 32).
Bool UStr_IsBlank(const UniChar* s);

// Cuts s at its first carriage return or line feed; answers whether it cut.
Bool UStr_CutAtLineEnd(UniChar* s);

// Removes leading and trailing ASCII white space in place; answers whether
// anything was removed.
Bool UStr_Trim(UniChar* s);

// The value of the decimal number spelled by the count digit units at
// digits.  At most limit digits are read (9 keeps the value within 32 bits);
// reading also stops at the first unit that is not a digit "0".."9".  A value
// beyond 32 bits saturates at INT32_MAX.
int32_t UStr_ParseDigits(const UniChar* digits, size_t count, size_t limit);

// ---- Placeholder expansion ----------------------------------------------------

// Placeholder text provider.  Called with maxUnits 0 and no destination it
// only measures; otherwise it writes maxUnits units of its text (never more)
// to destination.  It always returns the full length of its text.  The
// destination is not terminated.
using UStrCaretProc = size_t (*)(UniChar letter, int32_t variant, void* refcon, size_t maxUnits,
                                 UniChar* destination);

// Expands templateLength units of tmpl into out (capacity units) and
// returns the number of units produced; out is not terminated.  With
// capacity 0 or no out it only measures and returns the full expanded
// length.  A text that does not fit is cut and its last units replaced by
// the ellipsis (string list 3 entry 31).  With useWholeRoom false a
// placeholder may only use the room the rest of the template leaves; one
// that does not fit becomes the ellipsis and the template goes on.
size_t UStr_ExpandCaretTemplate(const UniChar* tmpl, size_t templateLength, Bool useWholeRoom,
                                size_t capacity, UniChar* out, UStrCaretProc provider, void* refcon);

// Message argument types.
enum : uint32_t {
    kMsgArgInteger = 0,      // value.integer, shown in "%i" form
    kMsgArgStringRes = 1,    // value.resource: string list and index
    kMsgArgKindNoun = 2,     // value.kindNoun: genus noun in the chosen variant
    kMsgArgObjectKind = 3,   // value.object: kind noun, a space and the label
    kMsgArgObjectLabel = 4,  // value.object: the label
    kMsgArgCString = 5,      // value.cString: a byte string, widened
    kMsgArgUString = 6,      // value.uString: an engine string
};

struct MsgArgStringRes {
    uint32_t list;
    uint16_t index;
};

struct MsgArgKindNoun {
    uint32_t genus;
    uint8_t plural;
};

struct MsgArgObject {
    GObjRef object;
    uint32_t level;  // naming level the label is raised to
};

// One argument of UStr_FormatCaretMessage: a type tag and a value.
struct MsgArg {
    uint32_t type;
    union {
        int32_t integer;
        MsgArgStringRes resource;
        MsgArgKindNoun kindNoun;
        MsgArgObject object;
        const char* cString;
        const UniChar* uString;
    } value;
};

inline MsgArg MsgArg_Integer(int32_t v) {
    MsgArg a{};
    a.type = kMsgArgInteger;
    a.value.integer = v;
    return a;
}
inline MsgArg MsgArg_StringRes(uint32_t list, uint16_t index) {
    MsgArg a{};
    a.type = kMsgArgStringRes;
    a.value.resource = {list, index};
    return a;
}
inline MsgArg MsgArg_KindNoun(uint32_t genus, Bool plural) {
    MsgArg a{};
    a.type = kMsgArgKindNoun;
    a.value.kindNoun = {genus, plural};
    return a;
}
inline MsgArg MsgArg_ObjectKind(GObjRef obj, uint32_t level) {
    MsgArg a{};
    a.type = kMsgArgObjectKind;
    a.value.object = {obj, level};
    return a;
}
inline MsgArg MsgArg_ObjectLabel(GObjRef obj, uint32_t level) {
    MsgArg a{};
    a.type = kMsgArgObjectLabel;
    a.value.object = {obj, level};
    return a;
}
inline MsgArg MsgArg_CString(const char* s) {
    MsgArg a{};
    a.type = kMsgArgCString;
    a.value.cString = s;
    return a;
}
inline MsgArg MsgArg_UString(const UniChar* s) {
    MsgArg a{};
    a.type = kMsgArgUString;
    a.value.uString = s;
    return a;
}

// The texts of the object arguments come from the label module, which
// registers its two queries once at engine start (Label_GetText and
// Label_GetKindAndLabel, of the same form): the label at a naming level,
// and the kind noun in a noun form, a space and the label.  Until then an
// object argument gives the empty text.
struct UStrObjectTextProcs {
    size_t (*label)(GObjRef obj, uint32_t level, UniChar* buffer, size_t capacity, Bool terminate);
    size_t (*kindAndLabel)(GObjRef obj, int32_t nounForm, uint32_t level, UniChar* buffer, size_t capacity,
                           Bool terminate);
};

// Installs the object-text procedures (null: none).
void UStr_SetObjectTextProcs(const UStrObjectTextProcs* procs);

// Expands ^A, ^B, ... of tmpl from args (argCount of them) into out, a
// buffer of capacity units, terminated (nothing is written when capacity is
// 0).  The variant after "|" selects the noun form of types 2 and 3.  Each
// argument's text is fetched into at most 256 units; a letter that names no
// given argument gives "<?>".  An argument's text is inserted only when its
// length plus the length of the rest of the template is below the room left
// (capacity - 1 - units written so far); otherwise the placeholder yields
// nothing.  Literal text is copied unchanged and cut at the capacity.
// Returns the units written before the terminator.  tmpl and out must not
// overlap.
size_t UStr_FormatCaretMessage(const UniChar* tmpl, UniChar* out, const MsgArg* args, uint32_t argCount,
                               size_t capacity);
