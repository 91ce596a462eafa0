/*
 * Builds document titles by filling string-list templates and asking the registered procedure
 * whether the result is free. Untitled names take their number from a global counter, while copy
 * names start counting afresh on each call. A title from a path is cut out of the path, turned
 * into a copy name if taken, and replaced by an untitled name if no usable run is found. Nothing
 * here locks the counter or the procedure.
 */
#include "engine/base/name.h"

#include <charconv>

#include "engine/base/mem.h"
#include "engine/base/strres.h"

namespace {

uint32_t gUntitledCounter = 0;
NameUnusedProc gNameUnused = nullptr;

Bool IsNameUnused(const UniChar* name) { return gNameUnused ? gNameUnused(name) : 1; }

constexpr uint32_t kInterfaceTextsList = 3;
constexpr uint32_t kUntitledIndex = 9;
constexpr uint32_t kCopyIndex = 10;
constexpr uint32_t kNumberedCopyIndex = 11;

constexpr size_t kExtensionUnits = 4;  // ".tnq"

size_t Length(const UniChar* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Expands ^A and ^B of a name template with two texts into out (capacity
// units), truncating, always terminated.  Unlike message formatting, which
// drops an argument that does not fit, a name keeps its start when the
// buffer is short.  Any other caret pair is copied as it stands.
void FormatTemplate(const UniChar* pattern, const UniChar* a, const UniChar* b, UniChar* out,
                    size_t capacity) {
    if (capacity == 0) return;
    size_t pos = 0;
    // One unit is kept back for the terminator; once out is full, further units are dropped while
    // the loops run on.
    auto put = [&](UniChar unit) {
        if (pos + 1 < capacity) out[pos++] = unit;
    };
    for (size_t i = 0; pattern[i]; ++i) {
        const UniChar* argument = nullptr;
        // Reading i + 1 stays inside the pattern: a caret at the end is followed by the
        // terminator, which matches neither letter. A null argument leaves its pair to be copied
        // literally.
        if (pattern[i] == '^' && pattern[i + 1] == 'A') argument = a;
        if (pattern[i] == '^' && pattern[i + 1] == 'B') argument = b;
        if (argument) {
            // The argument is copied without being scanned, so a document name that itself
            // contains "^B" is not expanded again.
            for (size_t k = 0; argument[k]; ++k) put(argument[k]);
            ++i;
        } else {
            put(pattern[i]);
        }
    }
    out[pos] = 0;
}

// The largest value, 4294967295, takes ten digits, so 12 units suffice. to_chars writes no
// terminator; it is added here.
void UnsignedText(uint32_t value, UniChar text[12]) {
    char digits[12];
    auto r = std::to_chars(digits, digits + sizeof digits - 1, value);
    size_t n = static_cast<size_t>(r.ptr - digits);
    for (size_t k = 0; k < n; ++k) text[k] = static_cast<UniChar>(digits[k]);
    text[n] = 0;
}

void CopyTruncated(UniChar* out, size_t capacity, const UniChar* text, size_t count) {
    if (capacity == 0) return;
    size_t n = 0;
    for (; n < count && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
    out[n] = 0;
}

// Letters and digits of ASCII, "%", "'" and "_": the units of a title.
bool IsTitleUnit(UniChar u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           u == '%' || u == '\'' || u == '_';
}

bool IsExtensionAt(const UniChar* s) {
    auto lower = [](UniChar u) { return (u >= 'A' && u <= 'Z') ? static_cast<UniChar>(u + 32) : u; };
    return s[0] == '.' && lower(s[1]) == 't' && lower(s[2]) == 'n' && lower(s[3]) == 'q';
}

}  // namespace

void Name_SetNameUnusedProc(NameUnusedProc proc) { gNameUnused = proc; }

uint32_t Name_GetUntitledCounter() { return gUntitledCounter; }
void Name_SetUntitledCounter(uint32_t counter) { gUntitledCounter = counter; }

void Name_MakeUntitled(UniChar* out, size_t capacity) {
    if (!out || capacity == 0) return;
    UniChar pattern[256];
    StrRes_GetUTF16(kInterfaceTextsList, kUntitledIndex, pattern, 256);
    for (uint32_t attempt = 0; attempt < kNameMaxAttempts; ++attempt) {
        UniChar number[12];
        // Rejected names use up their numbers: with the counter at 4 and "Untitled 5" taken, the
        // result is "Untitled 6" and the counter ends at 6.
        UnsignedText(++gUntitledCounter, number);
        FormatTemplate(pattern, number, number, out, capacity);
        if (IsNameUnused(out)) return;
    }
}

void Name_MakeCopyName(UniChar* name, size_t capacity) {
    if (!name || capacity == 0) return;
    const size_t length = Length(name);
    size_t baseLength = length;
    UniChar extension[kExtensionUnits + 1] = {};
    // Any four-unit tail that starts with a dot counts as the extension, so "Plan.tnq" splits into
    // "Plan" and ".tnq". The minimum of five units keeps the base from being empty: ".tnq" alone
    // is all base.
    if (length >= kExtensionUnits + 1 && name[length - kExtensionUnits] == '.') {
        baseLength = length - kExtensionUnits;
        for (size_t k = 0; k < kExtensionUnits; ++k) extension[k] = name[baseLength + k];
    }

    // The base and each candidate are built apart from the name, which is
    // rewritten only once the copy name is known.
    auto* base = static_cast<UniChar*>(Mem_Allocate((baseLength + 1) * sizeof(UniChar), 0));
    auto* candidate = static_cast<UniChar*>(Mem_Allocate(capacity * sizeof(UniChar), 0));
    if (!base || !candidate) {
        // Freeing null does nothing, so this also covers the case where just one of the two
        // allocations succeeded.
        Mem_Free(base);
        Mem_Free(candidate);
        return;
    }
    for (size_t k = 0; k < baseLength; ++k) base[k] = name[k];
    base[baseLength] = 0;

    UniChar copyPattern[256];
    UniChar numberedPattern[256];
    StrRes_GetUTF16(kInterfaceTextsList, kCopyIndex, copyPattern, 256);
    StrRes_GetUTF16(kInterfaceTextsList, kNumberedCopyIndex, numberedPattern, 256);

    // For "Plan.tnq" the candidates are "Plan copy.tnq", "Plan copy 2.tnq" and so on; number 1 is
    // never written out.
    uint32_t copyNumber = 1;
    for (uint32_t attempt = 0; attempt < kNameMaxAttempts; ++attempt) {
        if (copyNumber == 1) {
            FormatTemplate(copyPattern, base, nullptr, candidate, capacity);
        } else {
            UniChar number[12];
            UnsignedText(copyNumber, number);
            FormatTemplate(numberedPattern, base, number, candidate, capacity);
        }
        const size_t used = Length(candidate);
        // The candidate is terminated within capacity, so used is at most capacity - 1 and there
        // is room for the terminator at least. Being added last, the extension is the first part
        // lost in a short buffer.
        CopyTruncated(candidate + used, capacity - used, extension, kExtensionUnits);
        if (IsNameUnused(candidate)) break;
        ++copyNumber;
    }
    CopyTruncated(name, capacity, candidate, capacity);
    Mem_Free(base);
    Mem_Free(candidate);
}

void Name_TitleFromPath(const UniChar* path, UniChar* out, size_t capacity) {
    if (!out || capacity == 0) return;
    const size_t length = path ? Length(path) : 0;
    // A real slash lies at length - 1 or before, so length stands for "none found". A null path
    // has length 0 and takes the same way out.
    size_t slash = length;
    for (size_t k = length; k-- > 0;) {
        if (path[k] == '/') {
            slash = k;
            break;
        }
    }
    if (slash == length) {
        Name_MakeUntitled(out, capacity);
        return;
    }
    // The first extension after the slash decides, even when it is not at the end: "/Plan.tnq.bak"
    // gives "Plan.tnq.bak". If no valid run precedes it, later ones are not tried.
    for (size_t dot = slash + 1; dot + kExtensionUnits <= length; ++dot) {
        if (!IsExtensionAt(path + dot)) continue;
        // The run ends at the second unit before the "." and reaches back at
        // most to the unit after the "/".
        if (dot < slash + 3 || !IsTitleUnit(path[dot - 2])) break;
        // In "/My Plan.tnq" the dot is at 8, so the run starts from 6 and reaches back to 4, where
        // the space stops it; the title is "Plan.tnq". The unit just before the dot is copied
        // without being tested.
        size_t start = dot - 2;
        while (start > slash + 1 && IsTitleUnit(path[start - 1])) --start;
        CopyTruncated(out, capacity, path + start, length - start);
        if (!IsNameUnused(out)) Name_MakeCopyName(out, capacity);
        return;
    }
    Name_MakeUntitled(out, capacity);
}

void RecentNames_RemoveAllListeners() {}
