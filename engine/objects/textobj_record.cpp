// The text record of text objects (kind word 17), the downgrade of
// captions with references for older archives (word 12), and the text
// blocks of stored measurements.
//
// The layout depends on the text format of the archive (format version 5:
// text format 3; 2 to 4: format 2; 1: format 1):
//
//   formats 2, 3  u32 2300 | u32 total = 16 + r | u32 4 | i16 left | i16 top | string record (r bytes)
//   format 1      i16 left | i16 top | string record
//   string record u16 n | n text bytes | 0 | 0 when n + 3 is odd
//
// Format 3 holds the tree as template markup in the archive's encoding
// (references are reference nodes, kept by their position in the
// caption's parents); formats 1 and 2 its plain text.  A block's counted
// size is rounded up to 4 bytes.  Stored blocks are hostile: every length
// is checked against the block, and the text must end in its 0 byte inside
// it.
#include <algorithm>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/constants.h"
#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"
#include "engine/core/sketch.h"
#include "engine/documents/codec.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/classdata.h"
#include "engine/objects/textobj.h"
#include "platform/textenc.h"

namespace {

constexpr uint32_t kPositionBytes = 4;  // left, top
constexpr uint32_t kMaxTextBytes = 65535;
constexpr TnqErr kNoticePartial = 5;     // not all could be saved fully
constexpr TnqErr kNoticeTextNotKept = tnq::kErrTextNotKept;
constexpr TnqErr kErrCannotRead = 12;

// The book-header version of the older-version format: archives at or
// below it cannot hold captions with references.
constexpr uint32_t kOlderFormatBookVersion = 4;

// Text formats.
constexpr uint32_t kTextFormatOlder = 1;    // no block head, plain text
constexpr uint32_t kTextFormatPlain = 2;    // block head, plain text
constexpr uint32_t kTextFormatMarkup = 3;   // block head, template markup

uint32_t TextFormatOf(const ArchiveVersionInfo& version) {
    // A record kept in memory (no archive version) has the current layout.
    if (version.formatVersion == 0 || version.formatVersion >= 5) return kTextFormatMarkup;
    return version.formatVersion >= 2 ? kTextFormatPlain : kTextFormatOlder;
}

// Stored texts are 8-bit: an archive that names UTF-16 holds UTF-8.
int ByteEncodingOf(const ArchiveVersionInfo& version) {
    const int encoding = static_cast<int>(version.textEncoding);
    return encoding == kTextEncUTF16 ? kTextEncUTF8 : encoding;
}

uint64_t StringRecordBytes(uint64_t n) { return (n + 3 + 1) & ~uint64_t{1}; }
uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

uint64_t LayoutBytes(uint32_t format, uint64_t n) {
    const uint64_t record = StringRecordBytes(n);
    return format >= kTextFormatPlain ? RoundUp4(kCodecTaggedBlockHeadBytes + kPositionBytes + record)
                                      : kPositionBytes + record;
}

// The layout at out, which has room for LayoutBytes (format, n) bytes.
void PutLayout(uint8_t* out, uint32_t format, int16_t left, int16_t top, const uint8_t* text, uint32_t n) {
    const uint64_t total = LayoutBytes(format, n);
    std::memset(out, 0, static_cast<size_t>(total));
    uint8_t* p = out;
    if (format >= kTextFormatPlain)
        Codec_BeginTaggedBlock(&p, kTextObjRecordTag, kPositionBytes, static_cast<uint32_t>(StringRecordBytes(n)));
    Bytes_PutLE16(p, static_cast<uint16_t>(left));
    Bytes_PutLE16(p + 2, static_cast<uint16_t>(top));
    p += kPositionBytes;
    Bytes_PutLE16(p, static_cast<uint16_t>(n));
    if (n) std::memcpy(p + 2, text, n);
    // The 0 byte and the padding are already there.
}

// A stored text: its position and its string record's bytes, read from a
// buffer side in the side's layout.
struct StoredText {
    int16_t left = 0;
    int16_t top = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

TnqErr ParseStored(const CodecSide& side, uint32_t format, StoredText* out) {
    CodecReader reader;
    Codec_ReaderFromSide(&reader, &side);
    CodecReader header, data;
    if (format >= kTextFormatPlain) {
        if (Codec_ReadTaggedBlock(&reader, kTextObjRecordTag, &header, &data)) return kCodecErrDamaged;
    } else {
        if (!Codec_ReaderSub(&reader, kPositionBytes, &header)) return kCodecErrDamaged;
        data = reader;
    }
    uint16_t n = 0;
    uint8_t terminator = 1;
    Codec_ReadI16(&header, &out->left);
    Codec_ReadI16(&header, &out->top);
    Codec_ReadU16(&data, &n);
    out->bytes = Codec_ReadSpan(&data, n);
    // The text ends in its 0 byte inside the block.
    Codec_ReadU8(&data, &terminator);
    if (header.error || data.error || terminator != 0) return kCodecErrDamaged;
    out->length = n;
    return 0;
}

// A block of text bytes from Mem_Allocate.
struct TextBytes {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ~TextBytes() { Mem_Free(bytes); }
};

// The object's text as it is written in the format and encoding; *lossy
// when characters were replaced or cut.
TnqErr ObjectText(GObjRef obj, uint32_t format, int encoding, TextBytes* out, Bool* lossy) {
    MFS_NodeStruct* tree = TextObj_Data(obj)->text;
    if (!tree) return 0;
    MFS_WriteOptions options{};
    options.encoding = static_cast<uint32_t>(format >= kTextFormatMarkup ? encoding : kTextEncUTF8);
    if (format < kTextFormatMarkup) options.flags = kMFSWritePlainText;
    const int32_t units = MFSTemplate_Write(tree, nullptr, &options);
    if (units <= 0) return 0;
    auto* written = static_cast<uint8_t*>(Mem_Allocate(static_cast<size_t>(units), 0));
    if (!written) return tnq::kErrOutOfMemory;
    options.flags = static_cast<uint16_t>(options.flags & ~kMFSWriteLossy);
    const int32_t n = std::min(MFSTemplate_Write(tree, written, &options), units);
    if (options.flags & kMFSWriteLossy) *lossy = 1;
    out->bytes = written;
    out->length = static_cast<uint32_t>(n);
    if (format < kTextFormatMarkup && encoding != kTextEncUTF8) {
        // Plain text is made in UTF-8 and re-encoded for the archive.
        const size_t needed = TextEnc_Convert(nullptr, 0, encoding, written, out->length, kTextEncUTF8, lossy);
        auto* converted = static_cast<uint8_t*>(Mem_Allocate(needed ? needed : 1, 0));
        if (!converted) return tnq::kErrOutOfMemory;
        const size_t made = TextEnc_Convert(converted, needed, encoding, written, out->length, kTextEncUTF8, lossy);
        Mem_Free(written);
        out->bytes = converted;
        out->length = static_cast<uint32_t>(std::min(made, needed));
    }
    if (out->length > kMaxTextBytes) {
        out->length = kMaxTextBytes;
        *lossy = 1;
    }
    return 0;
}

// Unresolved placeholders of stored markup read as empty nodes.
struct ReadContext {
    MFS_ParseContext base;
    Bool unresolved;
};

uint32_t UnresolvedPlaceholder(MFS_NodeStruct** out, const void*, int32_t, MFS_NodeStruct* parent,
                               MFS_ParseContext* context) {
    reinterpret_cast<ReadContext*>(context)->unresolved = 1;
    MFS_NodeStruct* empty = MFS_NewNode(kMFSEmpty, parent, nullptr);
    if (out) *out = empty;
    return empty ? kMFSParseOK : kMFSParseOutOfMemory;
}

TnqErr ReadIntoCreationData(const CodecSide& source, TextCreationData* data) {
    const uint32_t format = TextFormatOf(source.version);
    // The older layout is only ever copied, never read into an object.
    if (format < kTextFormatPlain) return kCodecErrDamaged;
    StoredText stored;
    if (TnqErr err = ParseStored(source, format, &stored)) return err;
    const Sketch* sketch = Sketch_GetCurrent();
    TnqErr code = 0;
    MFS_NodeStruct* tree = nullptr;
    const int encoding = ByteEncodingOf(source.version);
    if (format >= kTextFormatMarkup) {
        ReadContext context{};
        context.base.placeholderProc = UnresolvedPlaceholder;
        context.base.encoding = static_cast<uint32_t>(encoding);
        const uint32_t status = MFSTemplate_ParseCounted(&tree, stored.bytes, stored.length, &context.base);
        if (status == kMFSParseOutOfMemory) return tnq::kErrOutOfMemory;
        if (status > kMFSParseOutOfMemory) return kErrCannotRead;
        const Bool unresolvedCounts =
            !sketch || (sketch->newGObjSource != kNewGObjMakingTool && sketch->newGObjSource != kNewGObjApplyingTool);
        if (context.base.lossy || (context.unresolved && unresolvedCounts)) code = kNoticeTextNotKept;
    } else {
        tree = MFS_NewFromPlainText(stored.bytes, static_cast<int32_t>(stored.length), 1, encoding);
        if (!tree) return tnq::kErrOutOfMemory;
    }
    MFS_DisposeNode(data->text);
    data->text = tree;
    data->x = stored.left;
    data->y = stored.top;
    MFS_Style_GetDefaultForTextType(&data->style, kTextTypeCaptions, sketch);
    return code;
}

void Advance(CodecContext* codec, uint64_t sourceBytes, uint64_t destinationBytes) {
    if (!codec->advance) return;
    if (codec->source.kind != kCodecLiveRecord)
        codec->source.cursor += std::min<uint64_t>(sourceBytes, Codec_SideRemaining(&codec->source));
    if (codec->destination.kind != kCodecLiveRecord)
        codec->destination.cursor += std::min<uint64_t>(destinationBytes, Codec_SideRemaining(&codec->destination));
}

// The stored size of what a buffer source holds in its layout.
uint64_t StoredSize(uint32_t format, const StoredText& stored) { return LayoutBytes(format, stored.length); }

}  // namespace

TnqErr TextObj_TextRecord(CodecContext* codec, GObjRef obj) {
    if (!codec) return kCodecErrDamaged;
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    if (codec->mode == kCodecExchange) return 0;
    const Bool toObject = destination.kind == kCodecLiveRecord;
    const Bool fromObject = source.kind == kCodecLiveRecord;
    if (toObject && fromObject) return 0;

    if (toObject) {
        if (codec->mode == kCodecSize) {
            destination.size = sizeof(TextCreationData);
            return 0;
        }
        auto* data = static_cast<TextCreationData*>(destination.record);
        if (!data) return kCodecErrDamaged;
        StoredText stored;
        const uint32_t format = TextFormatOf(source.version);
        const TnqErr code = ReadIntoCreationData(source, data);
        if (!TnqErr_IsFatal(code) && ParseStored(source, format, &stored) == 0)
            Advance(codec, StoredSize(format, stored), 0);
        return code;
    }

    const uint32_t format = TextFormatOf(destination.version);
    TnqErr code = 0;
    TextBytes text;
    StoredText stored;
    int16_t left = 0, top = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint64_t sourceSize = 0;
    if (fromObject) {
        GObjRef from = source.record ? static_cast<GObjRef>(source.record) : obj;
        if (!from) return kCodecErrDamaged;
        Bool lossy = 0;
        if (TnqErr err = ObjectText(from, format, ByteEncodingOf(destination.version), &text, &lossy)) return err;
        if (lossy) code = kNoticeTextNotKept;
        left = from->geomBounds.left;
        top = from->geomBounds.top;
        bytes = text.bytes;
        length = text.length;
    } else {
        // A stored record copied into another archive keeps its bytes.
        const uint32_t sourceFormat = TextFormatOf(source.version);
        if (TnqErr err = ParseStored(source, sourceFormat, &stored)) return err;
        if (ByteEncodingOf(source.version) != ByteEncodingOf(destination.version)) code = kNoticeTextNotKept;
        left = stored.left;
        top = stored.top;
        bytes = stored.bytes;
        length = stored.length;
        sourceSize = StoredSize(sourceFormat, stored);
    }
    const uint64_t size = LayoutBytes(format, length);
    if (codec->mode == kCodecSize) {
        destination.size = static_cast<uint32_t>(size);
        return code;
    }
    if (Codec_SideRemaining(&destination) < size) return kCodecErrTooSmall;
    PutLayout(destination.cursor, format, left, top, bytes, length);
    Advance(codec, sourceSize, size);
    return code;
}

// ---- The downgrade for older archives -----------------------------------------------------------

TnqErr TextObj_DowngradeForArchive(GObjRef obj, int16_t, const ArchiveVersionInfo* version, int32_t mode,
                                   void* savedState) {
    if (!obj || !savedState) return 0;
    auto* saved = static_cast<GObjListHandle*>(savedState);
    if (mode != 0) {
        // After the write, or after a failure: the references come back.
        if (obj->d.relation == kConstraintFree && *saved) {
            obj->parents = *saved;
            *saved = 0;
            obj->d.relation = kConstraintCompositeText;
            obj->d.genus = kGenusCaptionText;
        }
        return 0;
    }
    *saved = 0;
    if (!version || version->formatVersion > kOlderFormatBookVersion) return 0;
    if (obj->d.relation != kConstraintCompositeText) return 0;
    uint32_t count = 0;
    GObjRef* parents = GObjList_GetItemsAndCount(obj->parents, &count);
    Bool olderParentsOnly = 1;
    for (uint32_t i = 0; i < count && olderParentsOnly; ++i)
        olderParentsOnly = (GObj_KindRow(parents[i]->d.kind).kindFlags2 & kKindFlag2OlderTextParent) != 0;
    if (olderParentsOnly) return 0;
    *saved = obj->parents;
    obj->parents = 0;
    obj->d.relation = kConstraintFree;
    obj->d.genus = kGenusCaption;
    return kNoticePartial;
}

// ---- Text blocks of stored measurements -----------------------------------------------------------

Bool TextObj_TrimStoredLabel(uint8_t* record, uint64_t recordLength, uint32_t* lengthInOut) {
    if (!lengthInOut) return 0;
    if (*lengthInOut == 0) return 1;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    if (!record || Codec_OpenTaggedBlockBounded(record, recordLength, kTextObjRecordTag, nullptr, nullptr, &data,
                                                &dataLength))
        return 0;
    if (dataLength < 2) return 0;
    const uint32_t stored = Bytes_GetLE16(data);
    // The text and its 0 byte lie inside the block.
    if (uint64_t{stored} + 3 > dataLength || stored <= *lengthInOut) return 0;
    uint8_t* text = record + (data - record) + 2;
    uint32_t length = *lengthInOut;
    while (length > 0 && (text[length - 1] == '=' || text[length - 1] == ' ')) --length;
    Bytes_PutLE16(text - 2, static_cast<uint16_t>(length));
    text[length] = 0;
    *lengthInOut = length;
    return 1;
}

TnqErr TextObj_SkipStoredTextBlock(const uint8_t* record, uint64_t recordLength, uint64_t* endOut) {
    uint32_t total = 0;
    if (!record || recordLength < kCodecTaggedBlockHeadBytes ||
        Codec_OpenTaggedBlockBounded(record, recordLength, kTextObjRecordTag, nullptr, nullptr, nullptr, nullptr) ||
        Codec_CheckTaggedBlock(record, kTextObjRecordTag, &total))
        return kCodecErrDamaged;
    const uint64_t end = RoundUp4(total);
    if (end > recordLength) return kCodecErrDamaged;
    if (endOut) *endOut = end;
    return 0;
}
