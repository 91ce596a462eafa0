/*
 * Sorts links by scheme and turns them into addresses that can be opened. Url_Classify compares
 * the front of a link with a table whose row numbers are the link kinds, and can refine the kind
 * by the link's ending. Url_Build calls it first, then lets the scheme kind choose the parts that
 * Url_Concat3 joins. A null string counts as empty. The caller gets a newly allocated string, or
 * null with an error.
 */
#include "engine/documents/url.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "platform/file.h"

namespace {

struct LinkSchemeEntry {
    const char* scheme;  // none for rows 0 and 1
    Bool refinedByExtension;
};

// The row number is the LinkKind value, so rows and enum must keep the same order.
constexpr LinkSchemeEntry kLinkSchemes[] = {
    {nullptr, 0},
    {nullptr, 0},
    {"sketchapp://", 1},
    {"sketchdoc://", 1},
    {"help://", 0},
    {"http://", 1},
    {"https://", 1},
    {"file://", 1},
    {"rdl://", 0},
    {"rdb://", 0},
};
constexpr uint32_t kLinkSchemeCount = sizeof kLinkSchemes / sizeof kLinkSchemes[0];

UniChar FoldAscii(UniChar u) { return (u >= 'A' && u <= 'Z') ? static_cast<UniChar>(u + 32) : u; }

bool IsAsciiLetter(UniChar u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }

size_t Length(const UniChar* s) {
    size_t n = 0;
    while (s && s[n]) ++n;
    return n;
}

// Whether the n units at text equal the 8-bit text, ignoring ASCII case.
bool EqualsIgnoringCase(const UniChar* text, size_t n, const char* ascii) {
    if (std::strlen(ascii) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (FoldAscii(text[i]) != FoldAscii(static_cast<unsigned char>(ascii[i]))) return false;
    }
    return true;
}

bool EndsWith(const UniChar* link, size_t length, const char* ending) {
    // At least five units, so a bare ".tnq" does not count as an ending; the test also keeps the
    // subtraction from wrapping.
    return length >= 5 && EqualsIgnoringCase(link + length - 4, 4, ending);
}

}  // namespace

uint32_t Url_Classify(const UniChar* link, uint32_t* refinedOut, const UniChar** afterSchemeOut) {
    if (afterSchemeOut) *afterSchemeOut = nullptr;
    uint32_t kind = kLinkPlain;
    const size_t length = Length(link);
    size_t colon = 0;
    while (colon < length && link[colon] != ':' && IsAsciiLetter(link[colon])) ++colon;
    if (colon < length && link[colon] == ':') {
        size_t after = colon + 1;
        if (after < length && link[after] == '/') ++after;
        if (after < length && link[after] == '/') ++after;
        // Set before the table is searched, so "mailto:x" hands out "x" yet stays kLinkPlain.
        if (afterSchemeOut) *afterSchemeOut = link + after;
        // Starts at row 2, because strlen must not get the null schemes of the rows before it.
        for (uint32_t row = kLinkSketchApp; row < kLinkSchemeCount; ++row) {
            if (EqualsIgnoringCase(link, after, kLinkSchemes[row].scheme)) {
                kind = row;
                break;
            }
        }
    }
    if (refinedOut) {
        uint32_t refined = kind;
        if (kLinkSchemes[kind].refinedByExtension) {
            if (EndsWith(link, length, ".tnq")) {
                refined = kLinkRemoteDocument;
            } else if (EndsWith(link, length, ".rdb")) {
                refined = kLinkRemoteIndex;
            }
        }
        *refinedOut = refined;
    }
    return kind;
}

UniChar* Url_Build(const UniChar* documentFolder, const UniChar* applicationFolder, const UniChar* link,
                   uint32_t* refinedOut, TnqErr* errOut) {
    *errOut = 0;
    const UniChar* rest = nullptr;
    const uint32_t kind = Url_Classify(link, refinedOut, &rest);
    UniChar* url = nullptr;
    TnqErr err = 0;
    switch (kind) {
    case kLinkSketchApp:
        err = Url_Concat3(&url, "file:///", applicationFolder, rest);
        break;
    case kLinkSketchDoc:
        err = documentFolder ? Url_Concat3(&url, "file:///", documentFolder, rest) : kUrlErrNoDocumentFolder;
        break;
    case kLinkHelp: {
        UniChar* help = OS_CopySupportFolderURL();
        err = help ? Url_Concat3(&url, nullptr, help, rest) : kUrlErrNoHelpFolder;
        Mem_Free(help);
        break;
    }
    case kLinkRemoteDocument:
    case kLinkRemoteIndex:
        err = Url_Concat3(&url, "http://", rest, nullptr);
        break;
    default:
        err = Url_Concat3(&url, nullptr, link, nullptr);
        break;
    }
    *errOut = err;
    return err ? nullptr : url;
}

TnqErr Url_Concat3(UniChar** out, const char* prefix, const UniChar* first, const UniChar* second) {
    *out = nullptr;
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    const size_t firstLength = Length(first);
    const size_t secondLength = Length(second);
    const size_t total = prefixLength + firstLength + secondLength;
    auto* text = static_cast<UniChar*>(Mem_Allocate((total + 1) * sizeof(UniChar), 0));
    if (!text) return 100;
    for (size_t i = 0; i < prefixLength; ++i) text[i] = static_cast<unsigned char>(prefix[i]);
    if (firstLength) std::memcpy(text + prefixLength, first, firstLength * sizeof(UniChar));
    if (secondLength) std::memcpy(text + prefixLength + firstLength, second, secondLength * sizeof(UniChar));
    text[total] = 0;
    *out = text;
    return 0;
}
