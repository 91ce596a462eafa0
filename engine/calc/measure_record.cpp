// The stored records of measurements and calculations: the measurement's
// text record (text block 2300 and trailer) and, for calculations, the
// expression block 2311 after it.  Records read from documents are hostile:
// every length and count is checked against the record's end.
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/calc/calc.h"
#include "engine/calc/measure.h"
#include "engine/commands/prefs.h"
#include "engine/documents/codec.h"
#include "engine/mfs/mfs.h"
#include "platform/textenc.h"

namespace {

constexpr TnqErr kDamaged = 39;
constexpr TnqErr kNoMemory = 100;
constexpr uint32_t kTextBlockHeaderBytes = 4;
constexpr uint32_t kOldestTrailerBytes = 8;
constexpr uint32_t kLabelUnits = 1024;

uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The custom label as the archive keeps it (UTF-16, terminated).
size_t LabelText(GObjRef obj, const ValueRecordFormat* format, UniChar* out, size_t capacity) {
    out[0] = 0;
    const MeasureData* m = Measure_Data(obj);
    if (m->labelMode != kMeasureLabelCustom || !m->customLabel || format->archiveVersion < 3) return 0;
    MFS_WriteOptions options{};
    options.encoding = kTextEncUTF16;
    if (format->textFormat <= 2) {
        // Plain text comes as UTF-8 bytes; only ASCII is kept in this form.
        options.flags = kMFSWritePlainText;
        options.encoding = 9;
        const int32_t n = MFSTemplate_Write(m->customLabel, nullptr, &options);
        if (n <= 0 || static_cast<size_t>(n) >= capacity) return 0;
        auto* bytes = static_cast<uint8_t*>(Mem_Allocate(static_cast<size_t>(n) + 1, 0));
        if (!bytes) return 0;
        MFSTemplate_Write(m->customLabel, bytes, &options);
        size_t k = 0;
        for (int32_t i = 0; i < n; ++i) out[k++] = bytes[i] < 0x80 ? bytes[i] : u'?';
        out[k] = 0;
        Mem_Free(bytes);
        return k;
    }
    const int32_t n = MFSTemplate_Write(m->customLabel, nullptr, &options);
    if (n <= 0 || static_cast<size_t>(n) >= capacity) return 0;
    MFSTemplate_Write(m->customLabel, out, &options);
    out[n] = 0;
    return static_cast<size_t>(n);
}

}  // namespace

size_t Measure_WriteRecord(GObjRef obj, const ValueRecordFormat* format, uint8_t* out, size_t capacity, Bool* lossyOut) {
    if (lossyOut) *lossyOut = 0;
    if (!Measure_HasData(obj) || !format) return 0;
    const MeasureData* m = Measure_Data(obj);
    UniChar label[kLabelUnits];
    const size_t units = LabelText(obj, format, label, kLabelUnits);
    Bool lossy = 0;
    const size_t stringBytes = Codec_PutStringRecord(nullptr, 0x10000 + 4, format->encoding, label, units, &lossy);
    if (stringBytes == 0) return 0;
    const uint64_t block = kCodecTaggedBlockHeadBytes + kTextBlockHeaderBytes + stringBytes;
    const bool oldest = format->archiveVersion <= 1;
    const uint64_t size = RoundUp4(RoundUp4(block) + (oldest ? kOldestTrailerBytes : kMeasureTrailerBytes));
    if (!out) return static_cast<size_t>(size);
    if (size > capacity) return 0;
    std::memset(out, 0, static_cast<size_t>(size));
    uint8_t* cursor = out;
    Codec_BeginTaggedBlock(&cursor, kMeasureTextBlockTag, kTextBlockHeaderBytes, static_cast<uint32_t>(stringBytes));
    PutU16(cursor, static_cast<uint16_t>(obj->geomBounds.left));
    PutU16(cursor + 2, static_cast<uint16_t>(obj->geomBounds.top));
    cursor += kTextBlockHeaderBytes;
    Codec_PutStringRecord(cursor, stringBytes, format->encoding, label, units, &lossy);
    uint8_t* trailer = out + RoundUp4(block);
    if (oldest) {
        PutU32(trailer, 0);
        PutU16(trailer + 4, 1);
        PutU16(trailer + 6, static_cast<uint16_t>(m->precision > 4 ? 4 : m->precision));
    } else {
        PutU16(trailer, kMeasureTrailerBytes);
        PutU16(trailer + 2, static_cast<uint16_t>(m->labelMode));
        PutU16(trailer + 4, static_cast<uint16_t>(m->precision));
    }
    if (lossyOut) *lossyOut = lossy;
    return static_cast<size_t>(size);
}

TnqErr Measure_SkipStoredRecord(const uint8_t* record, uint64_t length, uint32_t archiveVersion, uint64_t* endOut) {
    if (endOut) *endOut = 0;
    CodecReader reader;
    Codec_ReaderInit(&reader, record, length);
    CodecReader header, data;
    if (Codec_ReadTaggedBlock(&reader, kMeasureTextBlockTag, &header, &data) != 0) return kDamaged;
    uint64_t at = RoundUp4(reader.position);
    uint64_t trailer = archiveVersion <= 1 ? kOldestTrailerBytes : kMeasureTrailerBytes;
    if (archiveVersion > 1) {
        // The trailer says its own length; it must lie inside the record.
        if (at + 2 > length) return kDamaged;
        trailer = uint64_t{record[at]} | (uint64_t{record[at + 1]} << 8);
        if (trailer < 2) return kDamaged;
    }
    if (at + trailer > length) return kDamaged;
    const uint64_t end = RoundUp4(at + trailer);
    if (endOut) *endOut = end < length ? end : length;
    return 0;
}

TnqErr Measure_ReadRecord(const uint8_t* record, uint64_t length, const ValueRecordFormat* format,
                          MeasureCreationData* data, uint64_t* usedOut) {
    if (usedOut) *usedOut = 0;
    if (!record || !format || !data) return kDamaged;
    CodecReader reader;
    Codec_ReaderInit(&reader, record, length);
    CodecReader header, text;
    if (Codec_ReadTaggedBlock(&reader, kMeasureTextBlockTag, &header, &text) != 0) return kDamaged;
    int16_t left = 0, top = 0;
    Codec_ReadI16(&header, &left);
    Codec_ReadI16(&header, &top);
    if (header.error) return kDamaged;
    UniChar label[kLabelUnits];
    size_t units = 0;
    if (Codec_ReadStringRecord(&text, label, kLabelUnits, format->encoding, nullptr, &units) != 0) return kDamaged;
    uint64_t end = 0;
    if (Measure_SkipStoredRecord(record, length, format->archiveVersion, &end) != 0) return kDamaged;
    CodecReader trailer;
    Codec_ReaderInit(&trailer, record + RoundUp4(reader.position), end - RoundUp4(reader.position));
    uint32_t mode = kMeasureLabelFromTemplate, precision = 0;
    if (format->archiveVersion <= 1) {
        uint32_t zero = 0;
        uint16_t flag = 0, p = 0;
        Codec_ReadU32(&trailer, &zero);
        Codec_ReadU16(&trailer, &flag);
        Codec_ReadU16(&trailer, &p);
        precision = p;
        mode = flag ? kMeasureLabelFromTemplate : (units > 1 ? kMeasureLabelCustom : kMeasureLabelValueOnly);
    } else {
        uint16_t size = 0, m = 0, p = 0;
        Codec_ReadU16(&trailer, &size);
        Codec_ReadU16(&trailer, &m);
        Codec_ReadU16(&trailer, &p);
        mode = m;
        precision = p;
    }
    if (trailer.error) return kDamaged;
    data->x = left;
    data->y = top;
    data->precision = precision > kMeasureMaxPrecision ? kMeasureMaxPrecision : precision;
    data->labelMode = mode > kMeasureLabelFromName ? kMeasureLabelFromName : mode;
    data->customLabel = nullptr;
    if (data->labelMode == kMeasureLabelCustom && label[0]) {
        MFS_NodeStruct* tree = nullptr;
        if (format->textFormat >= 3) {
            if (MFSTemplate_Parse(&tree, label, nullptr) >= kMFSParseOutOfMemory) tree = nullptr;
        } else {
            uint8_t bytes[kLabelUnits];
            size_t n = 0;
            for (; label[n] && n < kLabelUnits; ++n) bytes[n] = label[n] < 0x80 ? static_cast<uint8_t>(label[n]) : '?';
            tree = MFS_NewFromPlainText(bytes, static_cast<int32_t>(n), 0, 9);
        }
        if (!tree) return kNoMemory;
        data->customLabel = tree;
    }
    if (usedOut) *usedOut = end;
    return 0;
}

// ---- The expression block of calculations ----------------------------------------------------

namespace {

constexpr uint32_t kExpressionTag = 2311;
constexpr uint32_t kExpressionHeaderBytes = 48;

}  // namespace

size_t Calc_WriteExpressionBlock(GObjRef obj, uint32_t archiveVersion, uint8_t* out, size_t capacity, TnqErr* notice) {
    if (notice) *notice = 0;
    const CalcExpression* e = Calc_GetExpression(obj);
    if (!e) return 0;
    const CalcData* c = Calc_Data(obj);
    const uint32_t count = static_cast<uint32_t>(e->tokenCount > 0 ? e->tokenCount : 0);
    if (count > 0xFFFF) return 0;
    const bool oldest = archiveVersion <= 1;
    const size_t size = oldest ? 4 + 2 * size_t{count} : kCodecTaggedBlockHeadBytes + kExpressionHeaderBytes + 2 * size_t{count};
    if (!out) return size;
    if (size > capacity) return 0;
    uint8_t* p = out;
    if (oldest) {
        if (e->type >= 6 && notice) *notice = kCalcNoticeCannotStore;
        PutU16(p, static_cast<uint16_t>(e->type));
        PutU16(p + 2, static_cast<uint16_t>(count));
        p += 4;
    } else {
        Codec_BeginTaggedBlock(&p, kExpressionTag, kExpressionHeaderBytes, 2 * count);
        std::memset(p, 0, kExpressionHeaderBytes);
        PutU16(p, static_cast<uint16_t>(count));
        PutU16(p + 2, static_cast<uint16_t>(e->type));
        PutU16(p + 4, c->motionFlags);
        uint16_t flags = 0;
        if (!c->functionNotation) flags |= kCalcFlagDependentNotation;
        if (c->inSketchEditable && count) flags |= kCalcFlagInSketchEditable;
        PutU16(p + 6, flags);
        // A data-defined function keeps its requested sample count where a
        // parameter keeps its keyboard step.
        const double first = count ? c->keyboardStep : static_cast<double>(c->samples.requestedCount);
        const double values[] = {first, c->rangeMin, c->rangeMax, c->speed, c->changeInterval};
        for (int i = 0; i < 5; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &values[i], sizeof bits);
            for (int b = 0; b < 8; ++b) p[8 + 8 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
        p += kExpressionHeaderBytes;
    }
    for (uint32_t i = 0; i < count; ++i) PutU16(p + 2 * i, e->tokens[i]);
    return size;
}

TnqErr Calc_ReadExpressionBlock(const uint8_t* block, uint64_t length, uint32_t archiveVersion, CalcCreationData* data,
                                uint64_t* usedOut) {
    if (usedOut) *usedOut = 0;
    if (!block || !data) return kDamaged;
    CodecReader reader;
    Codec_ReaderInit(&reader, block, length);
    uint16_t count = 0, kind = 0, motion = 0, flags = 0;
    double values[5] = {0, 0, 0, 0, 0};
    TnqErr notice = 0;
    CodecReader tokensReader;
    if (archiveVersion <= 1) {
        Codec_ReadU16(&reader, &kind);
        Codec_ReadU16(&reader, &count);
        if (reader.error || !Codec_ReaderCheckCount(&reader, count, 2)) return kDamaged;
        Codec_ReaderSub(&reader, 2 * uint64_t{count}, &tokensReader);
    } else {
        CodecReader header;
        if (Codec_ReadTaggedBlock(&reader, kExpressionTag, &header, &tokensReader) != 0) return kDamaged;
        // A shorter header (older documents) reads as zeros past its end;
        // a longer one comes from a newer writer.
        uint8_t fields[kExpressionHeaderBytes] = {};
        const uint64_t have = Codec_ReaderRemaining(&header);
        if (have > kExpressionHeaderBytes) notice = 4;
        Codec_ReadBytes(&header, fields, have < kExpressionHeaderBytes ? have : kExpressionHeaderBytes);
        CodecReader h;
        Codec_ReaderInit(&h, fields, kExpressionHeaderBytes);
        Codec_ReadU16(&h, &count);
        Codec_ReadU16(&h, &kind);
        Codec_ReadU16(&h, &motion);
        Codec_ReadU16(&h, &flags);
        for (double& v : values) Codec_ReadDouble(&h, &v);
        // The stored count must fit the block's data.
        if (!Codec_ReaderCheckCount(&tokensReader, count, 2)) return kDamaged;
    }
    if (kind > UniMeasure_ExprType) return kCalcNoticeUnknownKind;
    // The sample count a data-defined function asks for sizes its buffers
    // when it samples: bounded here, whatever the file says.
    if (count == 0) values[0] = Calc_CapRequestedSamples(values[0]);
    uint16_t* tokens = nullptr;
    if (count) {
        tokens = static_cast<uint16_t*>(Mem_Allocate(2 * size_t{count}, 0));
        if (!tokens) return kNoMemory;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t t = 0;
            Codec_ReadU16(&tokensReader, &t);
            // A stored sign reads as the minus operator: negation where an
            // operand is expected, so -2^2 stays -(2^2).
            tokens[i] = t == kCalcTokenNegate ? kCalcTokenMinus : t;
        }
        if (tokensReader.error) {
            Mem_Free(tokens);
            return kDamaged;
        }
    }
    Mem_Free(data->tokens);
    data->tokens = tokens;
    data->tokenCount = count;
    data->expressionKind = kind;
    data->motionFlags = motion;
    data->flags = flags;
    data->keyboardStep = values[0];
    data->rangeMin = values[1];
    data->rangeMax = values[2];
    data->speed = values[3];
    data->changeInterval = values[4];
    if (usedOut) *usedOut = reader.position;
    return notice;
}

// ---- The text records of documents (kind word 17) ------------------------------------------------
//
// A transfer from the live object into an archive writes the record in the
// archive's layout; one from an archive into a live side fills the creation
// data the kind is then built from (the size pass asks for its size); one
// between two archives copies the stored record as it stands.

namespace {

constexpr TnqErr kLossyText = 9;  // characters had to be replaced

// The layout of the archive: its part version (1 the oldest; a record kept
// in memory has the current one), the text format of its format version
// and its text encoding.
ValueRecordFormat FormatOf(const ArchiveVersionInfo& version) {
    const uint32_t format = version.formatVersion;
    const uint32_t textFormat = format == 0 || format >= 5 ? 3 : format >= 2 ? 2 : 1;
    const uint32_t archive = version.partVersion == 0 ? kMeasureCurrentArchiveVersion : version.partVersion;
    return ValueRecordFormat{archive, textFormat, static_cast<int>(version.textEncoding)};
}

void Advance(CodecContext* codec, uint64_t sourceBytes, uint64_t destinationBytes) {
    if (!codec->advance) return;
    CodecSide* sides[] = {&codec->source, &codec->destination};
    const uint64_t bytes[] = {sourceBytes, destinationBytes};
    for (int i = 0; i < 2; ++i) {
        if (sides[i]->kind == kCodecLiveRecord) continue;
        const uint64_t room = Codec_SideRemaining(sides[i]);
        sides[i]->cursor += bytes[i] < room ? bytes[i] : room;
    }
}

// The bytes an archive source holds for the record: its stated size, never
// past the buffer.
uint64_t SourceBytes(const CodecSide& source) {
    const uint64_t room = Codec_SideRemaining(&source);
    return source.size != kCodecSizeUnknown && source.size < room ? source.size : room;
}

// The record's bytes as the object writes them; 0 when they do not fit.
size_t WriteObjectRecord(GObjRef obj, bool calculation, const ValueRecordFormat& format, uint8_t* out,
                         size_t capacity, TnqErr* notice) {
    Bool lossy = 0;
    const size_t measure = Measure_WriteRecord(obj, &format, out, capacity, &lossy);
    if (measure == 0) return 0;
    if (lossy) TnqErr_Note(notice, kLossyText);
    if (!calculation) return measure;
    TnqErr blockNotice = 0;
    const size_t block = Calc_WriteExpressionBlock(obj, format.archiveVersion, out ? out + measure : nullptr,
                                                   out ? capacity - measure : 0, &blockNotice);
    if (block == 0) return 0;
    TnqErr_Note(notice, blockNotice);
    return measure + block;
}

// Reads the stored record into creation data (the measurement's, or a
// calculation's whose first part it is); *usedOut the bytes it took.
TnqErr ReadIntoCreationData(const uint8_t* record, uint64_t length, const ValueRecordFormat& format,
                            bool calculation, void* creationData, uint64_t* usedOut) {
    *usedOut = 0;
    auto* calc = calculation ? static_cast<CalcCreationData*>(creationData) : nullptr;
    MeasureCreationData* measure = calc ? &calc->measure : static_cast<MeasureCreationData*>(creationData);
    // The defaults of what the record does not hold (the text style).
    Measure_InitFormat(measure, calculation ? kMeasureClassCalculation : kMeasureClassFromCreation);
    uint64_t used = 0;
    TnqErr err = Measure_ReadRecord(record, length, &format, measure, &used);
    if (err || !calc) {
        if (err) Measure_ReleaseCreationData(measure);
        *usedOut = used;
        return err;
    }
    uint64_t blockUsed = 0;
    err = Calc_ReadExpressionBlock(record + used, length - used, format.archiveVersion, calc, &blockUsed);
    // An expression kind this version does not know (12) leaves the object
    // out: nothing of it stays.
    if (TnqErr_IsFatal(err) || err == kCalcNoticeUnknownKind) {
        Calc_ReleaseCreationData(calc);
        return err;
    }
    *usedOut = used + blockUsed;
    return err;
}

TnqErr RunValueRecord(CodecContext* codec, GObjRef obj, bool calculation) {
    if (!codec) return kDamaged;
    CodecSide& source = codec->source;
    CodecSide& destination = codec->destination;
    if (codec->mode == kCodecExchange) return 0;
    const bool toLive = destination.kind == kCodecLiveRecord;
    const bool fromLive = source.kind == kCodecLiveRecord;
    if (toLive && fromLive) return 0;

    if (toLive) {
        if (codec->mode == kCodecSize) {
            destination.size = calculation ? sizeof(CalcCreationData) : sizeof(MeasureCreationData);
            return 0;
        }
        if (!destination.record || !source.cursor) return kDamaged;
        uint64_t used = 0;
        const TnqErr err = ReadIntoCreationData(source.cursor, SourceBytes(source), FormatOf(source.version),
                                                calculation, destination.record, &used);
        if (!TnqErr_IsFatal(err)) Advance(codec, used, 0);
        return err;
    }

    TnqErr notice = 0;
    size_t size = 0;
    const uint8_t* copied = nullptr;
    GObjRef from = nullptr;
    const ValueRecordFormat format = FormatOf(destination.version);
    if (fromLive) {
        from = source.record ? static_cast<GObjRef>(source.record) : obj;
        if (!Measure_HasData(from)) return kDamaged;
        size = WriteObjectRecord(from, calculation, format, nullptr, 0, &notice);
        if (size == 0) return kDamaged;
    } else {
        // A stored record copied into another archive keeps its bytes.
        if (!source.cursor) return kDamaged;
        copied = source.cursor;
        size = static_cast<size_t>(SourceBytes(source));
    }
    if (codec->mode == kCodecSize) {
        destination.size = static_cast<uint32_t>(size);
        return notice;
    }
    if (!destination.cursor || Codec_SideRemaining(&destination) < size) return kCodecErrTooSmall;
    if (from) {
        notice = 0;
        if (WriteObjectRecord(from, calculation, format, destination.cursor, size, &notice) != size) return kDamaged;
    } else if (size) {
        std::memmove(destination.cursor, copied, size);
    }
    Advance(codec, copied ? size : 0, size);
    return notice;
}

}  // namespace

TnqErr Measure_TextRecordCodec(CodecContext* codec, GObjRef obj) { return RunValueRecord(codec, obj, false); }

TnqErr Calc_TextRecordCodec(CodecContext* codec, GObjRef obj) { return RunValueRecord(codec, obj, true); }
