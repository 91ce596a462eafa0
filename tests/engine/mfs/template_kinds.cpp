// Node kinds with markup for the template tests (see template_kinds.h).
#include "tests/engine/mfs/template_kinds.h"

#include <cstring>
#include <vector>

#include "engine/base/mem.h"
#include "engine/mfs/mfs_kinds.h"
#include "platform/textenc.h"
#include "tests/support/test_support.h"

namespace template_kinds {

// Supplies small node kinds that parse, write, copy and free themselves, so template code can be
// run against simple nodes. Kinds resets the node table, zeroes the counter and registers one
// procedure table per kind; parsing and writing then reach the functions below through those
// tables. A parser starts after the kind code, makes its node with MFS_NewNode and calls
// MFS_ParseTemplateElement for nested elements. Init adds one to the shared liveNodes and the
// dispose procedures take one off, so the count is back at 0 once the trees are gone.
long liveNodes = 0;

namespace {

// Procs installs this for every kind. It sets no fields, so the code below relies on nodes
// arriving zeroed: ChoiceAdd, for one, needs count, capacity and alternatives to start at 0.
Bool Init(MFS_NodeStruct*) {
    ++liveNodes;
    return 1;
}

// For kinds that own no memory beyond the node. A kind with its own dispose procedure must lower
// the count itself.
void DisposePlain(MFS_NodeStruct*) { --liveNodes; }

// Reads elements while the next character is '<' and leaves what follows, such as the closing '>',
// to the caller. The result is the worst of the status passed in and those of the children, which
// relies on the codes being ordered by severity.
uint32_t ParseChildren(MFS_NodeStruct* node, MFS_TemplateStream* stream, uint32_t status) {
    while (MFS_StreamPeekChar(stream) == '<') {
        MFS_NodeStruct* child = nullptr;
        // The child joins the tree through the parent argument; nothing here links it.
        const uint32_t s = MFS_ParseTemplateElement(&child, node, stream);
        // A failure ends the loop at once. Children read so far stay with the node, and Finish
        // disposes of them together.
        if (s >= kMFSParseOutOfMemory) return s;
        if (s > status) status = s;
    }
    return status;
}

// Ends a parse once the node exists: the caller gets either the node or a null pointer, never a
// half-built tree. A warning passes through and still yields the node.
uint32_t Finish(MFS_NodeStruct** out, MFS_NodeStruct* node, uint32_t status) {
    if (status >= kMFSParseOutOfMemory) {
        MFS_DisposeNode(node);
        *out = nullptr;
    } else {
        *out = node;
    }
    return status;
}

uint32_t ContainerParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, nullptr);
    // There is no node for Finish to dispose of yet, so the comma expression clears the result and
    // returns the status directly.
    if (!node) return *out = nullptr, kMFSParseOutOfMemory;
    return Finish(out, node, ParseChildren(node, stream, kMFSParseOK));
}

// Joins the children's plain texts with nothing between them, so a fraction of 1 and 2 reads "12".
// The cursor is shared, and a null one makes this a counting pass.
int32_t ContainerPlain(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions* options) {
    int32_t count = 0;
    // Kinds registered without a plain text procedure, such as symbols and choices, add nothing.
    for (MFS_NodeStruct* c = n->s.firstChild; c; c = c->s.nextSibling)
        if (MFS_KindOf(c)->plainText) count += MFS_KindOf(c)->plainText(c, cursor, options);
    return count;
}

// Reads one alignment letter, then the children. An unknown letter is used up too and gives a
// centred stack with a warning, so the tree survives.
uint32_t StackParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, nullptr);
    if (!node) return *out = nullptr, kMFSParseOutOfMemory;
    const int32_t letter = MFS_StreamGetChar(stream);
    auto* stack = reinterpret_cast<MFS_VStackNode*>(node);
    uint32_t status = kMFSParseOK;
    // The values 0, 1 and 2 are also the positions in the "LCR" string that StackWrite indexes.
    stack->alignment = letter == 'L' ? 0 : letter == 'R' ? 2 : 1;
    if (letter != 'L' && letter != 'C' && letter != 'R') status = kMFSParseWarning;
    return Finish(out, node, ParseChildren(node, stream, status));
}

int32_t StackWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    // The remainder keeps the index inside the three letters whatever the field holds.
    return MFS_StreamPutChar(stream, "LCR"[reinterpret_cast<MFS_VStackNode*>(n)->alignment % 3]);
}

void StackDispose(MFS_NodeStruct* n) {
    // The break records belong to the node, which is why the stack can't use DisposePlain.
    Mem_Free(reinterpret_cast<MFS_VStackNode*>(n)->breakRecords);
    --liveNodes;
}

// Reads pairs of a code character and a hex value up to the first child. "P2#18W2" gives three
// pairs, with the values 2, 24 and 2.
uint32_t StyleParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, nullptr);
    if (!node) return *out = nullptr, kMFSParseOutOfMemory;
    auto* style = reinterpret_cast<MFS_StyleNode*>(node);
    // The test for 0 ends the loop when the stream runs out before a '<' or '>'.
    for (int32_t c; (c = MFS_StreamPeekChar(stream)) != '<' && c != '>' && c != 0;) {
        MFS_StreamGetChar(stream);
        const uint32_t attribute = MFS_Style_AttributeFromCode(static_cast<UniChar>(c));
        const uint32_t value = MFS_TemplateReadHex(stream);
        // The value of an unknown code has already been read, so it is dropped without putting the
        // next pair out of step.
        if (attribute < kMFSStyleNoAttribute) style->style.attr[attribute] = static_cast<int16_t>(value);
    }
    return Finish(out, node, ParseChildren(node, stream, kMFSParseOK));
}

int32_t StyleWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const auto* style = reinterpret_cast<MFS_StyleNode*>(n);
    int32_t count = 0;
    for (uint32_t i = 0; i < kMFSStyleAttributes; ++i) {
        // Zero is left out because a node starts zeroed: a missing pair and a zero value read back
        // the same.
        if (!style->style.attr[i]) continue;
        count += MFS_StreamPutChar(stream, MFS_Style_AttributeCode(i));
        // The cast to 16 bits keeps a negative value short: -1 is written as FFFF and StyleParse
        // turns it back into -1.
        count += MFS_TemplateWriteHex(stream, static_cast<uint16_t>(style->style.attr[i]));
    }
    return count;
}

// ---- text ----

MFS_TextNode* Text(MFS_NodeStruct* n) { return reinterpret_cast<MFS_TextNode*>(n); }

// Accepts two forms: text between matching quotes, or a hex count, an 'x' and that many units, as
// in "3xabc".
uint32_t TextParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    const int32_t q = MFS_StreamPeekChar(stream);
    uint32_t count;
    if (q == '\'' || q == '"') {
        MFS_StreamGetChar(stream);
        // The search starts after the opening quote, so for 'abc' it gives 3, the length without
        // the closing quote.
        const int32_t at = MFS_StreamFind(stream, static_cast<uint32_t>(q));
        if (at < 0) return kMFSParseSyntaxError;
        count = static_cast<uint32_t>(at);
    } else {
        count = MFS_TemplateReadHex(stream);
        if (MFS_StreamGetChar(stream) != 'x') return kMFSParseSyntaxError;
    }
    UniChar* chars = nullptr;
    int32_t length = 0;
    const uint32_t status = MFS_StreamReadUTF16(stream, count, &chars, &length);
    if (status != kMFSParseOK) return status;
    // The closing quote was not part of the count and has to be taken off the stream separately.
    if (q == '\'' || q == '"') MFS_StreamGetChar(stream);
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, nullptr);
    if (!node) {
        // The buffer belongs to this function until a node takes it over.
        Mem_Free(chars);
        return kMFSParseOutOfMemory;
    }
    Text(node)->text = chars;
    Text(node)->length = length;
    // The capacity includes the terminator, which TextCopy copies along with the text.
    Text(node)->capacity = chars ? length + 1 : 0;
    *out = node;
    return kMFSParseOK;
}

// Prefers single quotes, then double quotes, and falls back to the counted form when the text
// holds both or quoting is not asked for. Empty text is written as two quotes in either case.
int32_t TextWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    const MFS_TextNode* t = Text(n);
    if (t->length == 0) return MFS_StreamPutASCII(stream, "''");
    char quote = 0;
    if (MFS_StreamWriteOptions(stream)->flags & kMFSWriteQuoteTexts) {
        const std::u16string s(reinterpret_cast<const char16_t*>(t->text), t->length);
        quote = s.find(u'\'') == std::u16string::npos ? '\'' : s.find(u'"') == std::u16string::npos ? '"' : 0;
    }
    int32_t count = 0;
    if (quote) {
        count += MFS_StreamPutChar(stream, quote);
    } else {
        // The count is in the stream's own units, because TextParse passes it to the stream reader
        // as it stands.
        count += MFS_TemplateWriteHex(stream, static_cast<uint32_t>(MFS_StreamTextUnits(stream, t->text, t->length)));
        count += MFS_StreamPutChar(stream, 'x');
    }
    count += MFS_StreamPutText(stream, t->text, t->length);
    if (quote) count += MFS_StreamPutChar(stream, quote);
    return count;
}

int32_t TextPlain(MFS_NodeStruct* n, uint8_t** cursor, const MFS_WriteOptions*) {
    const MFS_TextNode* t = Text(n);
    if (t->length == 0) return 0;
    Bool lossy = 0;
    // Without a cursor the text is only measured, which lets the caller size its buffer.
    if (!cursor) return static_cast<int32_t>(TextEnc_FromUTF16(t->text, t->length, nullptr, 0, kTextEncUTF8, &lossy));
    uint8_t* out = *cursor;
    // The cursor carries no size, so the room given is a fixed number; the buffer must have been
    // sized by a measuring pass.
    const size_t written = TextEnc_FromUTF16(t->text, t->length, &out, 1 << 20, kTextEncUTF8, &lossy);
    *cursor += written;
    return static_cast<int32_t>(written);
}

void TextDispose(MFS_NodeStruct* n) {
    Mem_Free(Text(n)->text);
    --liveNodes;
}

// Gives the new node a buffer of its own, since TextDispose frees the text of each node. Empty
// text succeeds without a buffer.
Bool TextCopy(MFS_NodeStruct* newNode, const MFS_NodeStruct* oldNode) {
    const MFS_TextNode* from = reinterpret_cast<const MFS_TextNode*>(oldNode);
    MFS_TextNode* to = Text(newNode);
    if (from->length == 0) return 1;
    to->text = static_cast<UniChar*>(Mem_Allocate((from->length + 1) * sizeof(UniChar), 0));
    if (!to->text) return 0;
    std::memcpy(to->text, from->text, (from->length + 1) * sizeof(UniChar));
    // The length is set after the allocation has succeeded, so a failed copy still has length 0
    // and a null text and can be disposed of.
    to->length = from->length;
    to->capacity = from->length + 1;
    return 1;
}

// ---- symbol, empty ----

uint32_t SymbolParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    const uint32_t code = MFS_TemplateReadHex(stream);
    // 259 is the highest code accepted. The check precedes MFS_NewNode, so a failure has nothing
    // to free.
    if (code >= 260) return kMFSParseSyntaxError;
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, nullptr);
    if (!node) return kMFSParseOutOfMemory;
    reinterpret_cast<MFS_SymbolNode*>(node)->code = code;
    *out = node;
    return kMFSParseOK;
}

int32_t SymbolWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    // Codes are hex in markup: 215 is written as D7.
    return MFS_TemplateWriteHex(stream, reinterpret_cast<MFS_SymbolNode*>(n)->code);
}

uint32_t LeafParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream*) {
    *out = MFS_NewNode(kind, parent, nullptr);
    return *out ? kMFSParseOK : kMFSParseOutOfMemory;
}

// ---- choice ----

MFS_ChoiceNode* Choice(MFS_NodeStruct* n) { return reinterpret_cast<MFS_ChoiceNode*>(n); }

// The alternatives were parsed without a parent and are not children of the node, so they are
// disposed of here one by one.
void ChoiceDispose(MFS_NodeStruct* n) {
    MFS_ChoiceNode* c = Choice(n);
    for (uint32_t i = 0; i < c->count; ++i) MFS_DisposeNode(c->alternatives[i].tree);
    Mem_Free(c->alternatives);
    --liveNodes;
}

// Takes over the tree on success. On failure the choice is unchanged and the caller still owns the
// tree. Room grows in steps of five: 0, 5, 10.
Bool ChoiceAdd(MFS_ChoiceNode* c, MFS_NodeStruct* tree) {
    if (c->count == c->capacity) {
        // Mem_Resize gets the address of this local copy, so the node's pointer and capacity
        // change only after the memory is there.
        void* block = c->alternatives;
        const size_t size = (c->capacity + 5) * sizeof(MFS_ChoiceEntry);
        if (!block) {
            block = Mem_Allocate(size, 0);
            if (!block) return 0;
        } else if (!Mem_Resize(&block, size, 0)) {
            return 0;
        }
        c->alternatives = static_cast<MFS_ChoiceEntry*>(block);
        c->capacity += 5;
    }
    c->alternatives[c->count++] = MFS_ChoiceEntry{tree, 1};
    return 1;
}

// Reads the selected index, an optional 'x' with a reference value, then the alternatives: "2x1F"
// selects 2 with the value 31.
uint32_t ChoiceParse(uint32_t kind, MFS_NodeStruct** out, MFS_NodeStruct* parent, MFS_TemplateStream* stream) {
    *out = nullptr;
    const uint32_t selected = MFS_TemplateReadHex(stream);
    uintptr_t refCon = 0;
    if (MFS_StreamPeekChar(stream) == 'x') {
        MFS_StreamGetChar(stream);
        refCon = MFS_TemplateReadHex(stream);
    }
    MFS_NodeStruct* node = MFS_NewNode(kind, parent, reinterpret_cast<void*>(refCon));
    if (!node) return kMFSParseOutOfMemory;
    uint32_t status = kMFSParseOK;
    while (MFS_StreamPeekChar(stream) == '<') {
        MFS_NodeStruct* alt = nullptr;
        const uint32_t s = MFS_ParseTemplateElement(&alt, nullptr, stream);
        if (s >= kMFSParseOutOfMemory) return Finish(out, node, s);
        if (!ChoiceAdd(Choice(node), alt)) {
            // The choice has not taken this alternative, so Finish would not free it.
            MFS_DisposeNode(alt);
            return Finish(out, node, kMFSParseOutOfMemory);
        }
        if (s > status) status = s;
    }
    // This has to wait until the alternatives are counted. With two of them 0, 1 and 2 pass and 3
    // fails.
    if (selected > Choice(node)->count) return Finish(out, node, kMFSParseSyntaxError);
    Choice(node)->selected = selected;
    return Finish(out, node, status);
}

int32_t ChoiceWrite(MFS_NodeStruct* n, MFS_TemplateStream* stream) {
    MFS_ChoiceNode* c = Choice(n);
    int32_t count = MFS_TemplateWriteHex(stream, c->selected);
    // A zero value is left out, and ChoiceParse reads its absence as 0.
    if (n->s.clientRefCon) {
        count += MFS_StreamPutChar(stream, 'x');
        count += MFS_TemplateWriteHex(stream, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(n->s.clientRefCon)));
    }
    for (uint32_t i = 0; i < c->count; ++i) count += MFS_TemplateWriteTree(stream, c->alternatives[i].tree);
    return count;
}

// A null argument leaves that entry empty, except for dispose, where DisposePlain steps in to keep
// the count right.
MFS_NodeKindTable Procs(MFS_ParseProc parse, MFS_WriteAttributesProc write, MFS_DisposeProc dispose,
                        MFS_PlainTextProc plain) {
    MFS_NodeKindTable procs{};
    procs.init = Init;
    procs.dispose = dispose ? dispose : DisposePlain;
    procs.parse = parse;
    procs.writeAttributes = write;
    procs.plainText = plain;
    return procs;
}

}  // namespace

Kinds::Kinds() {
    MFS_ResetNodeKinds();
    liveNodes = 0;
    for (uint32_t k : {kMFSRow, kMFSParentheses, kMFSSquareBrackets, kMFSBraces, kMFSVerticalBars, kMFSRootSign,
                       kMFSFraction, kMFSSuperscript, kMFSSubscript, kMFSOverbar}) {
        const MFS_NodeKindTable procs = Procs(ContainerParse, nullptr, nullptr, ContainerPlain);
        MFS_RegisterNodeKind(k, &procs);
    }
    MFS_NodeKindTable procs = Procs(StackParse, StackWrite, StackDispose, ContainerPlain);
    MFS_RegisterNodeKind(kMFSVStack, &procs);
    procs = Procs(StyleParse, StyleWrite, nullptr, ContainerPlain);
    MFS_RegisterNodeKind(kMFSStyleNode, &procs);
    procs = Procs(TextParse, TextWrite, TextDispose, TextPlain);
    // The next assignment from Procs clears this field again, so text is the one kind here with a
    // copy procedure.
    procs.copy = TextCopy;
    MFS_RegisterNodeKind(kMFSText, &procs);
    procs = Procs(SymbolParse, SymbolWrite, nullptr, nullptr);
    MFS_RegisterNodeKind(kMFSSymbol, &procs);
    procs = Procs(LeafParse, nullptr, nullptr, nullptr);
    MFS_RegisterNodeKind(kMFSEmpty, &procs);
    procs = Procs(nullptr, nullptr, nullptr, nullptr);
    MFS_RegisterNodeKind(kMFSClientBox, &procs);
    procs = Procs(ChoiceParse, ChoiceWrite, ChoiceDispose, nullptr);
    MFS_RegisterNodeKind(kMFSChoice, &procs);
    // Services are cleared before MFSTemplate_Register, so nothing that call sets up is undone.
    MFS_SetServices(nullptr);
    MFSTemplate_Register();
}

// Leaves liveNodes alone, so the count can still be read afterwards.
Kinds::~Kinds() {
    MFS_ResetNodeKinds();
    MFS_SetServices(nullptr);
}

std::string TextOf(const MFS_NodeStruct* n) {
    if (!n || n->s.type != kMFSText) return "<not a text>";
    const auto* t = reinterpret_cast<const MFS_TextNode*>(n);
    // A text node may hold a null pointer when it is empty; that reads as "".
    return testing_support::Utf8(std::u16string(reinterpret_cast<const char16_t*>(t->text ? t->text : u""),
                                                static_cast<size_t>(t->length)));
}

// Measures with a null buffer, then writes. If the passes disagree, the message returned in place
// of markup makes a comparison fail with both numbers. Unlike label_test::Markup, it leaves the
// tree to the caller.
std::string Markup(MFS_NodeStruct* tree, uint16_t flags) {
    MFS_WriteOptions options{nullptr, nullptr, flags, 8};
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    std::u16string text(static_cast<size_t>(units), u'\0');
    const int32_t written = MFSTemplate_Write(tree, text.data(), &options);
    if (written != units) return "<size pass " + std::to_string(units) + " wrote " + std::to_string(written) + ">";
    return testing_support::Utf8(text);
}

}  // namespace template_kinds
