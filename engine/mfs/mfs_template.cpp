// The template language: the reader (elements, placeholders, hex numbers,
// bounded 8- and 16-bit sources) and the writer (markup through the kinds'
// slots 12, plain text through slot 13, the size pass without a buffer).
#include <cstring>
#include <initializer_list>

#include "engine/base/mem.h"
#include "engine/base/strres.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"

namespace {

// Elements open on this thread, nested parses from placeholder procedures
// included.
thread_local int32_t tParseDepth = 0;

// Counts one open element for as long as it lives, so each early return of
// MFS_ParseTemplateElement brings the count down again without code of its own.
struct DepthGuard {
    DepthGuard() { ++tParseDepth; }
    ~DepthGuard() { --tParseDepth; }
};

// Encodings other than UTF-16 count in bytes, so a length written in their markup is a number of
// bytes, not of characters.
uint32_t UnitSizeFor(uint32_t encoding) { return encoding == kTextEncUTF16 ? 2 : 1; }

uint32_t RawUnit(const uint8_t* p, uint32_t unitSize) {
    if (unitSize == 1) return *p;
    UniChar u;
    std::memcpy(&u, p, sizeof u);  // sources need not be aligned
    return u;
}

// A 16-bit unit above 255 cannot be markup and reads as 0, the same answer as the end of the
// source, so a comparison with an expected character simply fails. Units of 128 to 255 come out
// negative: 0xE9 becomes -23.
int32_t MarkupChar(uint32_t raw, uint32_t unitSize) {
    if (unitSize == 2 && raw > 255) return 0;
    return static_cast<int8_t>(static_cast<uint8_t>(raw));
}

int32_t HexDigit(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Saturates instead of wrapping: 0x10000000 followed by the digit 0 exceeds the limit 0x0FFFFFFF
// and gives 0xFFFFFFFF, and further digits leave it there. An oversized count thus stays huge and
// fails the later bounds checks rather than turning into a small one.
uint32_t AddHexDigit(uint32_t value, int32_t digit) {
    if (value > (0xFFFFFFFFu - static_cast<uint32_t>(digit)) / 16) return 0xFFFFFFFFu;
    return value * 16 + static_cast<uint32_t>(digit);
}

// Constant patterns, copied for each parse, because reading text may set lossy in the context it
// is handed.
const MFS_ParseContext kUTF16Context{nullptr, nullptr, kTextEncUTF16, 0, 0};
const MFS_ParseContext kMacRomanContext{nullptr, nullptr, kTextEncMacRoman, 0, 0};

// Reads one element from a source of length units; whatever follows its closing '>' is not looked
// at. The stream lives on this stack frame, so nothing may hold on to it after the parse.
uint32_t ParseSource(MFS_NodeStruct** out, MFS_NodeStruct* parent, const void* text, uint32_t length,
                     MFS_ParseContext* context) {
    MFS_TemplateStream stream{};
    stream.context = context;
    stream.unitSize = UnitSizeFor(context->encoding);
    // Reader and writer share the stream type, whose cursor is writable; the stream functions for
    // reading only load through it.
    stream.cursor = static_cast<uint8_t*>(const_cast<void*>(text));
    stream.end = stream.cursor + static_cast<size_t>(length) * stream.unitSize;
    return MFS_ParseTemplateElement(out, parent, &stream);
}

// Resolves the null and Mac Roman stand-ins; *local receives the copy
// that a stand-in reads with.
MFS_ParseContext* ResolveContext(MFS_ParseContext* context, MFS_ParseContext* local) {
    // A caller that passes null or the Mac Roman marker has no context of its own, so a lossy
    // conversion is recorded in the local copy and is not visible to it.
    if (!context) {
        *local = kUTF16Context;
        return local;
    }
    // The marker is only compared as an address; it must be replaced here before anything reads a
    // field through it.
    if (context == kMFSParseMacRoman) {
        *local = kMacRomanContext;
        return local;
    }
    return context;
}

// The answer is capped at 0xFFFFFFFE units. The 16-bit count goes through RawUnit because the text
// may start at an odd address.
uint32_t TerminatedLength(const void* text, uint32_t unitSize) {
    if (unitSize == 1) {
        const size_t n = std::strlen(static_cast<const char*>(text));
        return n > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(n);
    }
    const auto* p = static_cast<const uint8_t*>(text);
    uint32_t n = 0;
    while (n < 0xFFFFFFFEu && RawUnit(p + static_cast<size_t>(n) * 2, 2) != 0) ++n;
    return n;
}

// ---- Placeholders ------------------------------------------------------------------------

// After "<%": the name, then the context's procedure (or an empty node).
uint32_t ReadPlaceholder(MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    // The name has several spellings: <%'ab'>, <%"ab"> and <%[ab]> are delimited, <%> is empty,
    // <%a> is a single unit, and <%2xab> is counted. The single unit is tested before the count,
    // so <%2> is a placeholder named 2 and not an unfinished length.
    const int32_t c = MFS_StreamPeekChar(stream);
    // The name is passed on in place: it points into the source, has no terminator, and its length
    // counts source units in the source's encoding.
    const uint8_t* name = stream->cursor;
    uint32_t length = 0;
    if (c == '\'' || c == '"' || c == '[') {
        MFS_StreamGetChar(stream);
        // A bracket ends at ']' and a quote at the same quote. There is no escape, so a delimited
        // name cannot contain its own closing character.
        const int32_t close = MFS_StreamFind(stream, c == '[' ? ']' : static_cast<uint32_t>(c));
        if (close < 0) return kMFSParseSyntaxError;
        name = stream->cursor;
        length = static_cast<uint32_t>(close);
        // One more than the name, to step over the closing character as well.
        MFS_StreamSkip(stream, length + 1);
    } else if (c == '>') {
        length = 0;
    } else if (MFS_StreamUnitAt(stream, 1) == '>') {
        length = 1;
        MFS_StreamSkip(stream, 1);
    } else {
        length = MFS_TemplateReadHex(stream);
        if (MFS_StreamGetChar(stream) != 'x') return kMFSParseSyntaxError;
        name = stream->cursor;
        // Fails when the count promises more units than are left, which also catches a saturated
        // count.
        if (!MFS_StreamSkip(stream, length)) return kMFSParseSyntaxError;
    }
    MFS_ParseContext* context = MFS_StreamParseContext(stream);
    MFS_NodeStruct* node = nullptr;
    uint32_t status;
    // Without a procedure the placeholder becomes an empty node and a warning: the tree is still
    // usable, but the caller can tell that something was left unfilled.
    if (context->placeholderProc) {
        status = context->placeholderProc(&node, name, static_cast<int32_t>(length), parent, context);
    } else {
        node = MFS_NewNode(kMFSEmpty, parent, nullptr);
        status = node ? kMFSParseWarning : kMFSParseOutOfMemory;
    }
    // Status codes from kMFSParseOutOfMemory upwards are failures, while OK and the warning lie
    // below. On failure any node already made is disposed here, since the caller receives none.
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(node);
        return status;
    }
    *out = node;
    return status;
}

// ---- Writing ------------------------------------------------------------------------------

void PutUnit(MFS_TemplateStream* stream, uint32_t unit) {
    // In the size pass the cursor is null and stays null. The callers count their units
    // regardless, so both passes give the same total.
    if (!stream->cursor) return;
    if (stream->unitSize == 1) {
        *stream->cursor = static_cast<uint8_t>(unit);
    } else {
        const auto u = static_cast<UniChar>(unit);
        std::memcpy(stream->cursor, &u, sizeof u);
    }
    stream->cursor += stream->unitSize;
}

// Declared ahead because WriteNode and WriteChildren call each other.
int32_t WriteNode(MFS_TemplateStream* stream, MFS_NodeStruct* n);

// The text in between goes before each child except the first, so three children get two
// separators.
int32_t WriteChildren(MFS_TemplateStream* stream, MFS_NodeStruct* n, const char* between) {
    int32_t count = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) {
        if (between && c != n->s.firstChild) count += MFS_StreamPutASCII(stream, between);
        count += WriteNode(stream, c);
    }
    return count;
}

// The break-record elements of a wrapping stack: one per distinct non-zero
// record value, smallest first, each nested inside the previous one:
//   <F1 n x x width x c x rowdigits x [next] >
// n counts the units from the second x through the x after the row digits.
int32_t WriteBreakRecords(MFS_TemplateStream* stream, const MFS_VStackNode* stack, uint32_t rows, uint32_t above) {
    // Finds the smallest record value greater than above, with 0 meaning none yet; zero records
    // never qualify because above is at least 0. For the records 2, 0, 1, 2 the first call picks
    // 1, the nested call picks 2, and the third finds nothing and ends the recursion.
    uint32_t c = 0;
    for (uint32_t r = 0; r < rows && r < stack->breakCount; ++r) {
        const uint32_t v = stack->breakRecords[r];
        if (v > above && (c == 0 || v < c)) c = v;
    }
    if (c == 0) return 0;
    const auto width = static_cast<uint32_t>(stack->wrapWidth);
    // One hex digit covers four rows, rounded up: 5 rows need 2 digits.
    const uint32_t groups = (rows + 3) / 4;
    // The 4 stands for the x characters from the second one on. Width 0x64, value 1 and 5 rows
    // give 4 + 2 + 1 + 2 = 9. The number has to be exact, because MFS_SkippedMarkup_Parse uses it
    // to step over the body without understanding it.
    const int32_t n = 4 + MFS_WriteHex8(nullptr, width) + MFS_WriteHex8(nullptr, c) + static_cast<int32_t>(groups);
    int32_t count = MFS_StreamPutASCII(stream, "<F1");
    count += MFS_TemplateWriteHex(stream, static_cast<uint32_t>(n));
    count += MFS_StreamPutASCII(stream, "xx");
    count += MFS_TemplateWriteHex(stream, width);
    count += MFS_StreamPutChar(stream, 'x');
    count += MFS_TemplateWriteHex(stream, c);
    count += MFS_StreamPutChar(stream, 'x');
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t r = g * 4 + k;
            // The first row of a group is the highest bit, so rows 0 and 2 give 8 + 2, the digit
            // A. Rows past breakCount have no record and stay clear.
            if (r < rows && r < stack->breakCount && stack->breakRecords[r] == c) bits |= 8u >> k;
        }
        count += MFS_StreamPutChar(stream, kDigits[bits]);
    }
    count += MFS_StreamPutChar(stream, 'x');
    // The nested element comes after the counted units and before this one's '>', and is not part
    // of n; a reader that skips the body meets it as an ordinary element.
    count += WriteBreakRecords(stream, stack, rows, c);
    count += MFS_StreamPutChar(stream, '>');
    return count;
}

// Nothing is written for a stack without a wrap width or records, or with fewer than two rows.
// Rows are counted from the children, so breakCount may be smaller or larger than that.
int32_t WriteStackBreaks(MFS_TemplateStream* stream, MFS_NodeStruct* n) {
    const auto* stack = reinterpret_cast<const MFS_VStackNode*>(n);
    if (stack->wrapWidth == 0 || !stack->breakRecords) return 0;
    uint32_t rows = 0;
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) ++rows;
    if (rows < 2) return 0;
    return WriteBreakRecords(stream, stack, rows, 0);
}

// The cases are tried in order, and the order matters: dropped styles and resolved choices never
// reach the nodeWriter hook themselves, whereas client boxes do and fall back to their substitute
// only when the hook declines.
int32_t WriteNode(MFS_TemplateStream* stream, MFS_NodeStruct* n) {
    MFS_WriteOptions* options = MFS_StreamWriteOptions(stream);
    const uint16_t flags = options->flags;
    const uint32_t type = n->s.type;
    // The style's own element disappears and its children are written in its place, one after the
    // other.
    if ((flags & kMFSWriteNoStyles) && type == kMFSStyleNode) return WriteChildren(stream, n, nullptr);
    if ((flags & kMFSWriteSelectedChoices) && type == kMFSChoice) {
        return MFS_Choice_WriteSelected(n, stream);
    }
    if (options->nodeWriter) {
        // A non-zero answer means that the hook wrote the node, and its count replaces the usual
        // markup. It gets the address of the cursor and has to advance it by what it stores, or
        // the next element overwrites that output.
        int32_t count = 0;
        if (options->nodeWriter(n, &stream->cursor, &count, options)) return count;
    }
    if (type == kMFSClientBox) return MFS_ClientBox_WriteSubstitute(n, stream);
    // A stack written as a row takes the row's tag and attribute writer, gets a one-space text
    // between its former rows, and loses its break records.
    const Bool stackAsRow = type == kMFSVStack && (flags & kMFSWriteStacksAsRows);
    const MFS_NodeKindTable* kind = MFS_GetNodeKind(stackAsRow ? kMFSRow : type);
    if (!kind) return 0;
    int32_t count = MFS_StreamPutChar(stream, '<');
    count += MFS_StreamPutChar(stream, kind->tag);
    if (kind->writeAttributes) count += kind->writeAttributes(n, stream);
    count += WriteChildren(stream, n, stackAsRow ? "<T1x >" : nullptr);
    // Break records follow the rows as extra elements inside the stack's own markup.
    if (type == kMFSVStack && !stackAsRow) count += WriteStackBreaks(stream, n);
    count += MFS_StreamPutChar(stream, '>');
    return count;
}

// Runs body with the tree standing alone (no parent, no next sibling).
struct Detached {
    explicit Detached(MFS_NodeStruct* n) : node(n), parent(n->s.parent), next(n->s.nextSibling) {
        n->s.parent = nullptr;
        n->s.nextSibling = nullptr;
    }
    // Runs on each way out, including the early return of the plain-text branch in
    // MFSTemplate_Write. The node must still exist at that point.
    ~Detached() {
        node->s.parent = parent;
        node->s.nextSibling = next;
    }
    MFS_NodeStruct* node;
    MFS_NodeStruct* parent;
    MFS_NodeStruct* next;
};

// A plain function to put in the templateParse service slot; MFSTemplate_Register installs it.
uint32_t TemplateParseService(MFS_NodeStruct** out, const void* text, MFS_ParseContext* context) {
    return MFSTemplate_Parse(out, text, context);
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------

uint32_t MFSTemplate_Parse(MFS_NodeStruct** out, const void* text, MFS_ParseContext* context) {
    // Cleared before the checks, so a caller that ignores the status finds null rather than an old
    // pointer.
    if (out) *out = nullptr;
    if (!out || !text) return kMFSParseSyntaxError;
    MFS_ParseContext local{};
    MFS_ParseContext* c = ResolveContext(context, &local);
    // The context has to be resolved first, because its encoding decides whether the terminator is
    // one byte or two.
    return MFSTemplate_ParseCounted(out, text, TerminatedLength(text, UnitSizeFor(c->encoding)), c);
}

// The length is in units of the context's encoding, and no terminator is needed. A warning still
// delivers the tree; only real failures leave *out null.
uint32_t MFSTemplate_ParseCounted(MFS_NodeStruct** out, const void* text, uint32_t length,
                                  MFS_ParseContext* context) {
    if (out) *out = nullptr;
    if (!out || !text) return kMFSParseSyntaxError;
    MFS_ParseContext local{};
    MFS_ParseContext* c = ResolveContext(context, &local);
    MFS_NodeStruct* tree = nullptr;
    const uint32_t status = ParseSource(&tree, nullptr, text, length, c);
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(tree);
        return status;
    }
    *out = tree;
    return status;
}

// Reads '<', a tag, whatever the tag's kind wants, and '>'. The kinds' parsers come back here for
// nested elements, as DiscardElements does, all moving the same cursor. On failure the cursor
// stays wherever reading stopped, so the stream cannot simply be retried.
uint32_t MFS_ParseTemplateElement(MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    MFS_NodeStruct* scratch = nullptr;
    if (!out) out = &scratch;
    *out = nullptr;
    if (!stream || !stream->context) return kMFSParseSyntaxError;
    DepthGuard depth;
    // The guard has already counted this element, so kMFSTemplateMaxDepth elements may be open and
    // one more fails. This bounds the recursion, and because the count belongs to the thread and
    // not to the stream, a placeholder procedure that parses its own name cannot recurse without
    // end.
    if (tParseDepth > kMFSTemplateMaxDepth) return kMFSParseSyntaxError;
    if (MFS_StreamGetChar(stream) != '<') return kMFSParseSyntaxError;
    const int32_t tag = MFS_StreamGetChar(stream);
    // Zero stands for the end of the source, a null unit or a unit above 255; none of them can be
    // a tag.
    if (tag == 0) return kMFSParseSyntaxError;
    MFS_NodeStruct* node = nullptr;
    uint32_t status;
    if (tag == '%') {
        status = ReadPlaceholder(&node, parent, stream);
    } else {
        // Kinds are tried in numeric order, so if two rows had the same tag the lower number would
        // win.
        uint32_t kind = 0;
        while (kind < kMFSNodeKindCount && MFS_GetNodeKind(kind)->tag != static_cast<char>(tag)) ++kind;
        if (kind >= kMFSNodeKindCount) return kMFSParseSyntaxError;
        const MFS_NodeKindTable* row = MFS_GetNodeKind(kind);
        // A kind may register without a parser, as the client box does, and then cannot be read
        // from markup.
        if (!row->parse) return kMFSParseSyntaxError;
        status = row->parse(kind, &node, parent, stream);
    }
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(node);
        return status;
    }
    // The kind's parser has to stop exactly before '>'. Anything else here means that its
    // attributes or children did not have the expected form, and the node just built is dropped.
    if (MFS_StreamGetChar(stream) != '>') {
        MFS_DisposeNode(node);
        return kMFSParseSyntaxError;
    }
    *out = node;
    return status;
}

MFS_ParseContext* MFS_StreamParseContext(MFS_TemplateStream* stream) {
    return static_cast<MFS_ParseContext*>(stream->context);
}

int32_t MFS_StreamPeekChar(MFS_TemplateStream* stream) {
    if (!stream->cursor || stream->cursor >= stream->end) return 0;
    return MarkupChar(RawUnit(stream->cursor, stream->unitSize), stream->unitSize);
}

// At the end it answers 0 without moving, but a unit above 255 also answers 0 and is consumed.
int32_t MFS_StreamGetChar(MFS_TemplateStream* stream) {
    if (!stream->cursor || stream->cursor >= stream->end) return 0;
    const int32_t c = MarkupChar(RawUnit(stream->cursor, stream->unitSize), stream->unitSize);
    stream->cursor += stream->unitSize;
    return c;
}

// The other bounds checks of the reader build on this count of whole units left.
uint32_t MFS_StreamRemaining(const MFS_TemplateStream* stream) {
    if (!stream->cursor || stream->cursor >= stream->end) return 0;
    return static_cast<uint32_t>(static_cast<size_t>(stream->end - stream->cursor) / stream->unitSize);
}

// Answers the raw unit, unlike MFS_StreamGetChar: values above 255 are kept and bytes from 128 up
// stay positive.
uint32_t MFS_StreamUnitAt(const MFS_TemplateStream* stream, uint32_t offset) {
    if (offset >= MFS_StreamRemaining(stream)) return 0;
    return RawUnit(stream->cursor + static_cast<size_t>(offset) * stream->unitSize, stream->unitSize);
}

// The result is an offset from the cursor, which does not move, so it doubles as the length of the
// text before the unit found. It is -1 when there is none.
int32_t MFS_StreamFind(const MFS_TemplateStream* stream, uint32_t unit) {
    const uint32_t remaining = MFS_StreamRemaining(stream);
    for (uint32_t i = 0; i < remaining && i < 0x7FFFFFFFu; ++i)
        if (RawUnit(stream->cursor + static_cast<size_t>(i) * stream->unitSize, stream->unitSize) == unit)
            return static_cast<int32_t>(i);
    return -1;
}

// All or nothing: a skip that is too long leaves the cursor where it was.
Bool MFS_StreamSkip(MFS_TemplateStream* stream, uint32_t units) {
    if (units > MFS_StreamRemaining(stream)) return 0;
    stream->cursor += static_cast<size_t>(units) * stream->unitSize;
    return 1;
}

uint32_t MFS_StreamReadUTF16(MFS_TemplateStream* stream, uint32_t count, UniChar** text, int32_t* length) {
    *text = nullptr;
    *length = 0;
    // Here count is in source units while *length will be in UTF-16 units. The caller owns *text
    // and releases it with Mem_Free; a count of 0 succeeds with a null text. The cursor moves only
    // on success.
    if (count > MFS_StreamRemaining(stream) || count > 0x7FFFFFF0u) return kMFSParseSyntaxError;
    if (count == 0) return kMFSParseOK;
    MFS_ParseContext* context = MFS_StreamParseContext(stream);
    if (stream->unitSize == 2) {
        auto* copy = static_cast<UniChar*>(Mem_Allocate((static_cast<size_t>(count) + 1) * sizeof(UniChar), 0));
        if (!copy) return kMFSParseOutOfMemory;
        std::memcpy(copy, stream->cursor, static_cast<size_t>(count) * sizeof(UniChar));
        copy[count] = 0;
        *text = copy;
        *length = static_cast<int32_t>(count);
    } else {
        // A byte source can yield a different number of units: the two UTF-8 bytes of an accented
        // e become one.
        UniChar* converted = nullptr;
        Bool lossy = 0;
        const size_t n = TextEnc_ToUTF16(stream->cursor, count, &converted, 0,
                                         static_cast<int>(context->encoding), &lossy);
        if (!converted) return kMFSParseOutOfMemory;
        if (n > 0x7FFFFFF0u) {
            Mem_Free(converted);
            return kMFSParseSyntaxError;
        }
        // Only ever set here, so it gathers over all texts read with the same context.
        if (lossy) context->lossy = 1;
        *text = converted;
        *length = static_cast<int32_t>(n);
    }
    // Moves by the source count, not by the converted length.
    stream->cursor += static_cast<size_t>(count) * stream->unitSize;
    return kMFSParseOK;
}

// Stops at the first character that is not a digit and leaves it unread; no digits at all read as
// 0. Since A to F are digits, a count must be followed by a separator such as x, or the text after
// it could be taken for more digits.
uint32_t MFS_TemplateReadHex(MFS_TemplateStream* stream) {
    uint32_t value = 0;
    for (int32_t d; (d = HexDigit(MFS_StreamPeekChar(stream))) >= 0; MFS_StreamGetChar(stream))
        value = AddHexDigit(value, d);
    return value;
}

// There is no end bound: the text needs a terminator or another non-digit, and the pointer is left
// on it.
uint32_t MFS_ReadHexFrom8(const uint8_t** text) {
    uint32_t value = 0;
    for (int32_t d; (d = HexDigit(**text)) >= 0; ++*text) value = AddHexDigit(value, d);
    return value;
}

uint32_t MFS_ReadHexFrom16(const UniChar** text) {
    uint32_t value = 0;
    for (int32_t d; **text <= 255 && (d = HexDigit(**text)) >= 0; ++*text) value = AddHexDigit(value, d);
    return value;
}

// ---- Writing ------------------------------------------------------------------------------

int32_t MFSTemplate_Write(MFS_NodeStruct* tree, void* buffer, MFS_WriteOptions* options) {
    // With a null buffer the same walk only counts, so callers size first and then write. The
    // answer is in units and includes no terminator, because none is written.
    if (!tree) return 0;
    MFS_WriteOptions defaults{nullptr, nullptr, 0, kTextEncUTF16};
    if (!options) options = &defaults;
    Detached alone(tree);
    if (options->flags & kMFSWritePlainText) {
        const MFS_NodeKindTable* kind = MFS_KindOf(tree);
        // A kind without a plain-text slot, such as the empty node, contributes nothing.
        if (!kind || !kind->plainText) return 0;
        auto* cursor = static_cast<uint8_t*>(buffer);
        // The slot moves a local cursor, so the caller's buffer pointer is unaffected; the size
        // pass hands over null instead.
        return kind->plainText(tree, buffer ? &cursor : nullptr, options);
    }
    // The end stays null because the writer does not consult it: the buffer must have the room
    // that a size pass reported.
    MFS_TemplateStream stream{};
    stream.context = options;
    stream.cursor = static_cast<uint8_t*>(buffer);
    stream.unitSize = UnitSizeFor(options->encoding);
    return WriteNode(&stream, tree);
}

// Writes a complete tree into a stream already under way, with its cursor and options; the count
// has to be added to that of the enclosing element.
int32_t MFS_TemplateWriteTree(MFS_TemplateStream* stream, MFS_NodeStruct* tree) {
    if (!tree) return 0;
    Detached alone(tree);
    return WriteNode(stream, tree);
}

// The stream's single context pointer holds the options while writing and the parse context while
// reading, so the two accessors must not be mixed up.
MFS_WriteOptions* MFS_StreamWriteOptions(MFS_TemplateStream* stream) {
    return static_cast<MFS_WriteOptions*>(stream->context);
}

int32_t MFS_StreamPutChar(MFS_TemplateStream* stream, char c) {
    // The cast keeps a character above 127 from being sign-extended in a 16-bit stream.
    PutUnit(stream, static_cast<uint8_t>(c));
    return 1;
}

int32_t MFS_StreamPutASCII(MFS_TemplateStream* stream, const char* text) {
    int32_t n = 0;
    for (; text[n]; ++n) PutUnit(stream, static_cast<uint8_t>(text[n]));
    return n;
}

// Answers what MFS_StreamPutText will write, since the count precedes the text in the markup. An
// accented e is one unit in a 16-bit stream but two in UTF-8.
int32_t MFS_StreamTextUnits(MFS_TemplateStream* stream, const UniChar* text, int32_t length) {
    if (length <= 0) return 0;
    if (stream->unitSize == 2) return length;
    Bool lossy = 0;
    const size_t n = TextEnc_FromUTF16(text, static_cast<size_t>(length), nullptr, 0,
                                       static_cast<int>(MFS_StreamWriteOptions(stream)->encoding), &lossy);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

int32_t MFS_StreamPutText(MFS_TemplateStream* stream, const UniChar* text, int32_t length) {
    if (length <= 0) return 0;
    MFS_WriteOptions* options = MFS_StreamWriteOptions(stream);
    if (stream->unitSize == 2) {
        if (stream->cursor) {
            std::memcpy(stream->cursor, text, static_cast<size_t>(length) * sizeof(UniChar));
            stream->cursor += static_cast<size_t>(length) * sizeof(UniChar);
        }
        return length;
    }
    Bool lossy = 0;
    size_t n;
    if (stream->cursor) {
        uint8_t* out = stream->cursor;
        // The limit is too large to matter; the real limit is the room sized beforehand.
        n = TextEnc_FromUTF16(text, static_cast<size_t>(length), &out, SIZE_MAX / 2,
                              static_cast<int>(options->encoding), &lossy);
        stream->cursor += n;
    } else {
        n = TextEnc_FromUTF16(text, static_cast<size_t>(length), nullptr, 0, static_cast<int>(options->encoding),
                              &lossy);
    }
    // The flag goes into the caller's options and can be read after writing. The size pass raises
    // it too.
    if (lossy) options->flags |= kMFSWriteLossy;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

// Counts the digits first and then fills from the last one back: 0x1A4 has 3 digits, and 4, A and
// 1 go to places 2, 1 and 0. Zero has no digits, which the readers take as 0 again. There is no
// terminator.
int32_t MFS_WriteHex8(uint8_t* out, uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int32_t digits = 0;
    for (uint32_t v = value; v; v >>= 4) ++digits;
    if (out)
        for (int32_t i = digits - 1; i >= 0; --i, value >>= 4) out[i] = static_cast<uint8_t>(kDigits[value & 15]);
    return digits;
}

int32_t MFS_WriteHex16(UniChar* out, uint32_t value) {
    uint8_t digits[8];
    const int32_t n = MFS_WriteHex8(digits, value);
    if (out)
        for (int32_t i = 0; i < n; ++i) out[i] = digits[i];
    return n;
}

int32_t MFS_TemplateWriteHex(MFS_TemplateStream* stream, uint32_t value) {
    // Eight digits are enough for any 32-bit value.
    uint8_t digits[8];
    const int32_t n = MFS_WriteHex8(digits, value);
    for (int32_t i = 0; i < n; ++i) PutUnit(stream, digits[i]);
    return n;
}

// ---- Template services --------------------------------------------------------------------

uint32_t MFSTemplate_ExpandNested(MFS_NodeStruct** out, const void* name, int32_t nameLength, MFS_NodeStruct* parent,
                                  MFS_ParseContext* context) {
    MFS_NodeStruct* scratch = nullptr;
    if (!out) out = &scratch;
    *out = nullptr;
    if (!context || !name || nameLength < 0) return kMFSParseSyntaxError;
    return ParseSource(out, parent, name, static_cast<uint32_t>(nameLength), context);
}

MFS_NodeStruct* MFSTemplate_NewFromStringList(uint32_t list, uint32_t index) {
    // Entries hold at most 255 bytes of UTF-8, so never more UTF-16 units.
    UniChar text[256];
    StrRes_GetUTF16(list, index, text, 256);
    MFS_NodeStruct* tree = nullptr;
    // Stricter than the parser: a warning, for instance from a placeholder with nothing to fill
    // it, also counts as failure, and the tree that came with it is disposed.
    if (MFSTemplate_Parse(&tree, text, nullptr) != kMFSParseOK) {
        MFS_DisposeNode(tree);
        return nullptr;
    }
    return tree;
}

namespace {

// Clears (or puts back) the font and size of every style node of the
// subtree; saved holds two attributes per style node, in document order.
void SwapFontAndSize(MFS_NodeStruct* n, int16_t** saved, Bool restore) {
    // This walk has to meet the style nodes in the same order when clearing and when restoring,
    // and as many of them as CountStyleNodes counted, because saved has exactly two places for
    // each.
    if (n->s.type == kMFSStyleNode) {
        MFS_Style& style = reinterpret_cast<MFS_StyleNode*>(n)->style;
        for (uint32_t attribute : {kMFSStyleFont, kMFSStyleSize}) {
            if (restore) {
                style.attr[attribute] = *(*saved)++;
            } else {
                *(*saved)++ = style.attr[attribute];
                style.attr[attribute] = 0;
            }
        }
    }
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) SwapFontAndSize(c, saved, restore);
}

uint32_t CountStyleNodes(const MFS_NodeStruct* n) {
    uint32_t count = n->s.type == kMFSStyleNode ? 1 : 0;
    for (const MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling) count += CountStyleNodes(c);
    return count;
}

}  // namespace

// Copies by writing the tree as UTF-16 markup and reading it back, so extraWriteFlags can reshape
// the copy. With dropFontAndSize the source itself is changed for that time and must not be used
// elsewhere meanwhile. Null means failure.
MFS_NodeStruct* MFSTemplate_RoundTripCopy(MFS_NodeStruct* tree, Bool dropFontAndSize, uint16_t extraWriteFlags) {
    if (!tree) return nullptr;
    int16_t* saved = nullptr;
    const uint32_t styles = dropFontAndSize ? CountStyleNodes(tree) : 0;
    if (styles) {
        saved = static_cast<int16_t*>(Mem_Allocate(size_t{styles} * 2 * sizeof(int16_t), 0));
        // Nothing has been cleared yet, so there is nothing to put back.
        if (!saved) return nullptr;
        int16_t* cursor = saved;
        SwapFontAndSize(tree, &cursor, 0);
    }
    MFS_WriteOptions options{nullptr, nullptr, extraWriteFlags, kTextEncUTF16};
    MFS_NodeStruct* copy = nullptr;
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    if (units > 0) {
        auto* text = static_cast<UniChar*>(Mem_Allocate((static_cast<size_t>(units) + 1) * sizeof(UniChar), 0));
        if (text) {
            const int32_t written = MFSTemplate_Write(tree, text, &options);
            // The text is read back only if both passes agree on its length. A failed parse leaves
            // copy null, while a warning still yields a copy.
            if (written == units) MFSTemplate_ParseCounted(&copy, text, static_cast<uint32_t>(written), nullptr);
            Mem_Free(text);
        }
    }
    if (saved) {
        // Each path after the clearing passes through here, failed allocations included, so the
        // source gets its fonts and sizes back.
        int16_t* cursor = saved;
        SwapFontAndSize(tree, &cursor, 1);
        Mem_Free(saved);
    }
    return copy;
}

MFS_NodeStruct* MFSTemplate_ParseWithArgs(const void* text, uint32_t mode, MFS_NodeStruct** trees, int32_t count) {
    return MFSTemplate_ParseWithTrees(text, mode, trees, count);
}

void MFSTemplate_Register() {
    // Starts from the current table and replaces one slot, so services set by others survive.
    MFS_Services services = *MFS_GetServices();
    services.templateParse = TemplateParseService;
    MFS_SetServices(&services);
}
