/*
 * Expands the query keys at the front of a link into percent-encoded parameters at its end, then
 * has the system open the result. Url_OpenHelpLink fetches a string and passes it to Url_OpenLink,
 * which first copies a link starting with "?" to a stack buffer, because Url_ExpandQueryKeys edits
 * in place. Each parameter is built and encoded in a work buffer of its own before it is appended.
 * Capacities count the terminator.
 */
#include <cstring>

#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/documents/url.h"
#include "platform/file.h"
#include "platform/os.h"
#include "platform/textenc.h"

namespace {

// The version-query keys and their parameter names.
struct QueryKey {
    UniChar key;
    const char* name;
};

// Keys match by exact case. A key added here also needs a case in ValueOf, or its parameter would
// carry an empty value.
constexpr QueryKey kQueryKeys[] = {
    {u'P', "product"},
    {u'S', "variant"},
    {u'V', "version"},
    {u'O', "os"},
    {u'B', "build"},
};

// The product and the edition: string list 4.
constexpr uint32_t kProductList = 4;
constexpr uint32_t kProductEntry = 12;
constexpr uint32_t kVariantEntry = 13;

// The work buffer of one parameter: its name, "=" and the encoded value.
constexpr size_t kWorkUnits = 510;
// A name of 508 units, the longest let through, leaves 510 - 508 - 1 = 1 unit for the value, just
// enough for a terminator.
constexpr size_t kMaxNameLength = 509;

void ValueOf(UniChar key, UniChar* value, size_t capacity) {
    value[0] = 0;
    switch (key) {
        case u'P':
            StrRes_GetUTF16(kProductList, kProductEntry, value, capacity);
            break;
        case u'S':
            StrRes_GetUTF16(kProductList, kVariantEntry, value, capacity);
            break;
        case u'V':
            UStr_CopyFromCString(value, tnq::kVersionText, capacity);
            break;
        case u'O':
            OS_GetVersionString(value);
            break;
        case u'B':
            UStr_CopyFromCString(value, tnq::kBuildNumberText, capacity);
            break;
        default:
            break;
    }
}

const QueryKey* FindKey(UniChar key) {
    for (const QueryKey& k : kQueryKeys)
        if (k.key == key) return &k;
    return nullptr;
}

Bool IsUnreserved(UniChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~';
}

}  // namespace

Bool Url_PercentEncode(UniChar* text, size_t capacity, Bool toUTF8) {
    if (!text || capacity == 0) return 0;
    size_t length = UStr_Length(text);
    if (toUTF8) {
        // Measure first: the bytes replace the units one for one.
        Bool lossy = 0;
        const size_t bytes = TextEnc_Convert(nullptr, 0, kTextEncUTF8, text, length, kTextEncUTF16, &lossy);
        if (bytes >= capacity) return 0;
        // The bytes need their own buffer, since one unit can become several and would overwrite
        // text not yet converted: 0xE9 becomes 0xC3 0xA9.
        auto* utf8 = static_cast<uint8_t*>(Mem_Allocate(bytes + 1, 0));
        if (!utf8) return 0;
        TextEnc_Convert(utf8, bytes, kTextEncUTF8, text, length, kTextEncUTF16, &lossy);
        for (size_t i = 0; i < bytes; ++i) text[i] = utf8[i];
        text[bytes] = 0;
        Mem_Free(utf8);
        length = bytes;
    }
    if (length >= capacity) return 0;
    size_t room = capacity - length - 1;
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        const UniChar c = text[i];
        if (IsUnreserved(c)) continue;
        if (room < 2) return 0;
        // In "a b" the space is at i = 1 and length is 3, so "b" and the terminator move from 2 to
        // 4, giving "a%20b".
        std::memmove(text + i + 3, text + i + 1, (length - i) * sizeof(UniChar));  // with the terminator
        text[i] = u'%';
        text[i + 1] = static_cast<UniChar>(kHex[(c >> 4) & 0xF]);
        text[i + 2] = static_cast<UniChar>(kHex[c & 0xF]);
        // With the loop's own step this passes the two digits and lands on the next unread unit.
        i += 2;
        length += 2;
        room -= 2;
    }
    return 1;
}

uint32_t Url_ExpandQueryKeys(UniChar* link, size_t capacity, Bool present) {
    if (!link || capacity == 0) return 0;
    uint32_t appended = 0;
    while (link[0] == u'?') {
        const UniChar key = link[1];
        if (const QueryKey* row = key ? FindKey(key) : nullptr) {
            UniChar work[kWorkUnits];
            const size_t nameLength = std::strlen(row->name);
            // The value goes after "name=" in the work buffer.
            UniChar* value = work + nameLength + 1;
            const size_t valueRoom = kWorkUnits - nameLength - 1;
            if (nameLength < kMaxNameLength) {
                ValueOf(key, value, valueRoom);
                if (Url_PercentEncode(value, valueRoom, 1)) {
                    UStr_CopyFromCString(work, row->name, nameLength + 1);
                    work[nameLength] = u'=';
                    const size_t paramLength = 1 + UStr_Length(work);
                    const size_t linkLength = UStr_Length(link);
                    // The key is still at the front and counts in linkLength, so the parameter
                    // must fit beside it. One that does not fit is left out and not counted, which
                    // keeps the next separator right.
                    if (linkLength + paramLength < capacity) {
                        link[linkLength] = appended > 0 || present ? u'&' : u'?';
                        std::memcpy(link + linkLength + 1, work, (paramLength - 1) * sizeof(UniChar));
                        link[linkLength + paramLength] = 0;
                        ++appended;
                    }
                }
            }
        }
        // The "?" and the key leave the front, whatever became of them.
        const size_t drop = key ? 2 : 1;
        const size_t length = UStr_Length(link);
        // The + 1 carries the terminator along. After a lone "?" only one unit is dropped, as two
        // would skip the terminator.
        std::memmove(link, link + drop, (length - drop + 1) * sizeof(UniChar));
    }
    return appended;
}

void Url_OpenLink(const UniChar* link) {
    if (!link) return;
    UniChar expanded[kUrlLinkCapacity];
    const UniChar* open = link;
    // A link without leading keys is passed on as it is, so kUrlLinkCapacity does not limit it.
    if (link[0] == u'?') {
        UStr_CopyNTerminated(expanded, link, kUrlLinkCapacity);
        Url_ExpandQueryKeys(expanded, kUrlLinkCapacity, 0);
        open = expanded;
    }
    const TnqErr err = OS_OpenLinkedDocument(open, nullptr, nullptr);
    if (err != 0 && err != tnq::kErrUserCancelled) TnqErr_Report(err, 1);
}

void Url_OpenHelpLink(uint32_t n) {
    UniChar link[kUrlLinkCapacity + 1];
    StrRes_GetUTF16(kUrlHelpLinkList, n, link, kUrlLinkCapacity + 1);
    Url_OpenLink(link);
}
