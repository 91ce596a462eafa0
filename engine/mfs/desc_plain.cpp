// Plain label text as formula text: subscript groups in square brackets,
// entity names in braces, the "&c" key mark of button labels, and italic
// runs of letters.  Also the in-place entity decoding of accepted texts.
//
//   "x[1]'"   ->  row( sub( italic "x", "1" ), "'" )
//   "P'Q"     ->  italic "P'Q" (primes are no separators)
//   "2x + y"  ->  "2x + " upright (a run starting with a digit), italic "y"
#include <cstring>

#include "engine/base/strres.h"
#include "engine/base/ustr.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/desc_private.h"
#include "engine/mfs/label_private.h"
#include "engine/mfs/mfs_kinds.h"

namespace {

constexpr uint32_t kEntityList = 25;       // pairs: name in braces, its character
constexpr uint32_t kSeparatorList = 3;
constexpr uint32_t kSeparatorEntry = 67;   // characters that end an italic run
constexpr size_t kEntryUnits = 256;

constexpr UniChar kCapitalAlpha = 0x0391;
constexpr UniChar kCapitalOmega = 0x03A9;
constexpr UniChar kLastUprightGreek = 0x03AB;

// How deep subscript groups nest; each level recurses once.
constexpr int32_t kMaxGroupDepth = 64;

Bool IsDigit(UniChar c) { return c >= u'0' && c <= u'9'; }

Bool StartsUpright(UniChar c) { return IsDigit(c) || (c >= kCapitalAlpha && c <= kLastUprightGreek); }

Bool IsSeparator(UniChar c) {
    if (c >= kCapitalAlpha && c <= kCapitalOmega) return 1;
    int32_t position = 0;
    return StrRes_FindChar(c, kSeparatorList, kSeparatorEntry, &position);
}

Bool IsTemplateText(const UniChar* text, size_t n) { return n >= 2 && text[0] == u'<' && text[n - 1] == u'>'; }

// The entity whose name starts at text (units to end), and its value.
Bool MatchEntity(const UniChar* text, size_t available, size_t* nameLength, UniChar* value, size_t* valueLength) {
    const uint32_t entries = StrRes_EntryCount(kEntityList);
    for (uint32_t k = 0; k + 1 < entries; k += 2) {
        UniChar name[kEntryUnits];
        StrRes_GetUTF16(kEntityList, k, name, kEntryUnits);
        const size_t n = UStr_Length(name);
        if (n < 2 || n > available || std::memcmp(name, text, n * sizeof(UniChar)) != 0) continue;
        StrRes_GetUTF16(kEntityList, k + 1, value, kEntryUnits);
        *nameLength = n;
        *valueLength = UStr_Length(value);
        return 1;
    }
    return 0;
}

// The runs of a key-1 text: each a text node, italic or not, or a node of
// its own (an entity template, an underlined key character).
struct RunBuilder {
    MFS_NodeStruct* row;
    Bool italic;
    MFS_NodeStruct* italicGroup = nullptr;  // the row inside the open italic style node
    MFS_NodeStruct* text = nullptr;         // the text node being extended
    Bool textItalic = 0;
    Bool inRun = 0;        // the last character was no separator
    Bool runItalic = 0;    // the present run is italic
    Bool failed = 0;

    MFS_NodeStruct* Target(Bool wantItalic) {
        if (!wantItalic) {
            italicGroup = nullptr;
            return row;
        }
        if (!italicGroup) {
            MFS_NodeStruct* group = MFS_NewNode(kMFSRow, nullptr, nullptr);
            MFS_NodeStruct* style = Desc_WrapInStyle(group, kMFSStyleSlant, kMFSStyleOn);
            if (!style) return nullptr;
            MFS_AppendChild(row, style);
            italicGroup = group;
        }
        return italicGroup;
    }

    void AddText(const UniChar* chars, int32_t n, Bool wantItalic) {
        if (failed || n <= 0) return;
        if (text && textItalic == wantItalic && (wantItalic ? italicGroup != nullptr : 1)) {
            if (!MFS_TextNode_AppendText(text, chars, n)) failed = 1;
            return;
        }
        MFS_NodeStruct* target = Target(wantItalic);
        text = target ? MFS_NewTextNode(chars, n, target) : nullptr;
        textItalic = wantItalic;
        if (!text) failed = 1;
    }

    void AddNode(MFS_NodeStruct* node, Bool wantItalic) {
        if (failed) return;
        if (!node) {
            failed = 1;
            return;
        }
        MFS_NodeStruct* target = Target(wantItalic);
        if (!target) {
            MFS_DisposeNode(node);
            failed = 1;
            return;
        }
        MFS_AppendChild(target, node);
        MFS_MarkDirty(node);
        text = nullptr;
    }

    // Whether a character at this place is italic: runs are decided by
    // their first character and end at separators.
    Bool ItalicFor(UniChar c) {
        if (IsSeparator(c)) {
            inRun = 0;
            return 0;
        }
        if (!inRun) {
            inRun = 1;
            runItalic = italic && !StartsUpright(c);
        }
        return runItalic;
    }

    void AddChar(UniChar c) { AddText(&c, 1, ItalicFor(c)); }

    void AddUnderlined(UniChar c) {
        const Bool wantItalic = ItalicFor(c);
        AddNode(Desc_WrapInStyle(MFS_NewTextNode(&c, 1, nullptr), kMFSStyleUnderline, kMFSStyleOn), wantItalic);
    }
};

// Key 1: the text before any group, scanned character by character.
MFS_NodeStruct* ScanRuns(const UniChar* first, const UniChar* end, UniChar* key, Bool italic) {
    MFS_NodeStruct* row = MFS_NewNode(kMFSRow, nullptr, nullptr);
    if (!row) return nullptr;
    RunBuilder b{row, italic};
    for (const UniChar* p = first; p < end && !b.failed; ++p) {
        const size_t available = static_cast<size_t>(end - p);
        if (*p == u'{') {
            UniChar value[kEntryUnits];
            size_t nameLength = 0, valueLength = 0;
            if (MatchEntity(p, available, &nameLength, value, &valueLength)) {
                if (IsTemplateText(value, valueLength)) {
                    MFS_NodeStruct* node = nullptr;
                    if (MFSTemplate_ParseCounted(&node, value, static_cast<uint32_t>(valueLength), nullptr) >=
                        kMFSParseOutOfMemory)
                        node = nullptr;
                    b.AddNode(node, 0);
                    b.inRun = 0;
                } else {
                    for (size_t i = 0; i < valueLength; ++i) b.AddChar(value[i]);
                }
                p += nameLength - 1;
                continue;
            }
        }
        if (*p == u'&' && key && *key == 0 && available >= 2) {
            const UniChar c = p[1];
            if (c == u'&') {
                b.AddChar(u'&');
                ++p;
                continue;
            }
            if (c != 0 && c != u' ' && c != u'!' && c != u'+' && c != u'-') {
                *key = c;
                b.AddUnderlined(c);
                ++p;
                continue;
            }
        }
        b.AddChar(*p);
    }
    if (b.failed) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    if (!row->s.firstChild && !MFS_NewNode(kMFSEmpty, row, nullptr)) {
        MFS_DisposeNode(row);
        return nullptr;
    }
    return row;
}

MFS_NodeStruct* Convert(const UniChar* first, const UniChar* end, UniChar* key, Bool italic, int32_t depth);

MFS_NodeStruct* Convert(const UniChar* first, const UniChar* end, UniChar* key, Bool italic, int32_t depth) {
    if (end <= first) return MFS_NewNode(kMFSEmpty, nullptr, nullptr);
    const UniChar* open = nullptr;
    const UniChar* close = nullptr;
    const Bool group = depth < kMaxGroupDepth && Desc_FindSubscriptGroup(first, end, &open, &close);
    const UniChar* last = end - 1;
    if (!group || (open == first && close == last)) return ScanRuns(first, end, key, italic);
    // key 1 before the group, key 2 inside it as a subscript, key 3 after.
    MFS_NodeStruct* sub = Desc_NewNodeOf(kMFSSubscript, {ScanRuns(first, open, key, italic),
                                                         Convert(open + 1, close, key, italic, depth + 1)});
    if (close == last || !sub) return sub;
    return Desc_NewNodeOf(kMFSRow, {sub, Convert(close + 1, end, key, italic, depth + 1)});
}

}  // namespace

Bool Desc_FindSubscriptGroup(const UniChar* first, const UniChar* end, const UniChar** open, const UniChar** close) {
    if (!first || end - first < 4) return 0;
    for (const UniChar* p = first; p < end; ++p) {
        if (*p != u'[') continue;
        int32_t depth = 0;
        for (const UniChar* q = p; q < end; ++q) {
            if (*q == u'[') ++depth;
            if (*q == u']' && --depth == 0) {
                if (q == p + 1) return 0;  // an empty group counts as none
                *open = p;
                *close = q;
                return 1;
            }
        }
        return 0;  // unclosed
    }
    return 0;
}

MFS_NodeStruct* Desc_PlainTextToMFS(const UniChar* first, const UniChar* last, MFS_NodeStruct* parent, UniChar* key,
                                    Bool italic) {
    if (!first || !last) return nullptr;
    MFS_NodeStruct* tree = Convert(first, last + 1, key, italic, 0);
    if (!tree) return nullptr;
    tree = MFS_Reintegrate(tree, nullptr);
    if (tree && parent) {
        MFS_AppendChild(parent, tree);
        MFS_MarkDirty(tree);
    }
    return tree;
}

Bool Label_DecodeEntities(UniChar* text, size_t capacity) {
    if (!text) return 0;
    Bool replaced = 0;
    // Each replacement restarts the scan; every entity name is longer than
    // its single-character value, so the text shrinks and the scan ends.
    for (size_t guard = 0; guard <= capacity; ++guard) {
        const size_t length = Label_BoundedLength(text, capacity);
        Bool again = 0;
        for (size_t i = 0; i < length && !again; ++i) {
            if (text[i] != u'{') continue;
            UniChar value[kEntryUnits];
            size_t nameLength = 0, valueLength = 0;
            if (!MatchEntity(text + i, length - i, &nameLength, value, &valueLength)) continue;
            if (IsTemplateText(value, valueLength) || valueLength >= nameLength) continue;
            if (length + 1 - nameLength + valueLength >= capacity) continue;
            std::memmove(text + i + valueLength, text + i + nameLength, (length - i - nameLength + 1) * sizeof(UniChar));
            std::memcpy(text + i, value, valueLength * sizeof(UniChar));
            replaced = again = 1;
        }
        if (!again) break;
    }
    return replaced;
}
