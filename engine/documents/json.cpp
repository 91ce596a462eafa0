/*
 * Turns a sequence of calls into indented JSON, with the level record in the writer as the only
 * state that changes. Each member goes through Json_NextMember, which writes the separator and any
 * brackets still owed, and is followed by a key inside an object and then by one value.
 * Json_BeginContainer pushes and pops levels through the caller's save records. The small helpers
 * at the top do the byte output and escaping for all of them, and an error code from any write is
 * passed straight up.
 */
#include "engine/documents/json.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "platform/textenc.h"

namespace {

// Member starts that fail answer this code.
constexpr TnqErr kJsonMemberStartFailed = 1;

// Size of the stack buffers that numbers are formatted into.
constexpr size_t kNumberBytes = 255;

TnqErr Put(StreamID stream, const char* bytes, size_t n) {
    // Zero bytes succeed without touching the stream, so callers can pass empty runs freely.
    return n ? Stream_Write(stream, bytes, static_cast<uint32_t>(n)) : 0;
}

TnqErr Put(StreamID stream, const char* text) { return Put(stream, text, std::strlen(text)); }

// The second character of a two-character escape, or 0 for none.
char ShortEscape(unsigned char c) {
    // JSON would also accept a bare slash; a parser reads both spellings as the same character.
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 0x08: return 'b';
    case 0x0C: return 'f';
    case 0x0A: return 'n';
    case 0x0D: return 'r';
    case 0x09: return 't';
    default: return 0;
    }
}

TnqErr PutEscape(StreamID stream, unsigned char c) {
    if (const char second = ShortEscape(c)) {
        const char escape[2] = {'\\', second};
        return Put(stream, escape, 2);
    }
    // JSON allows no raw control character inside a string.
    static const char kHex[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    return Put(stream, escape, 6);
}

// The bytes of multi-byte UTF-8 sequences are 0x80 or more, so they never match and pass through
// whole.
bool NeedsEscape(unsigned char c) { return c < 0x20 || ShortEscape(c) != 0; }

// Writes the bytes escaped, each run that needs no escape in one write.
TnqErr PutEscapedBytes(StreamID stream, const char* bytes, size_t n) {
    // Start of the bytes seen but not yet written. For a"b the loop writes a, then the escaped
    // quote, and the last line writes b.
    size_t runStart = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!NeedsEscape(c)) continue;
        TnqErr err = Put(stream, bytes + runStart, i - runStart);
        if (!err) err = PutEscape(stream, c);
        if (err) return err;
        runStart = i + 1;
    }
    return Put(stream, bytes + runStart, n - runStart);
}

TnqErr PutIndent(StreamID stream, uint32_t spaces) {
    static const char kSpaces[] = "                                                                ";
    // Without the terminating 0. Deeper indents take several writes.
    constexpr uint32_t kRun = sizeof kSpaces - 1;
    while (spaces > 0) {
        const uint32_t n = spaces < kRun ? spaces : kRun;
        if (const TnqErr err = Put(stream, kSpaces, n)) return err;
        spaces -= n;
    }
    return 0;
}

TnqErr PutQuoted(StreamID stream, const char* text) {
    TnqErr err = Put(stream, "\"", 1);
    // A null text leaves just the two quotes.
    if (!err && text) err = PutEscapedBytes(stream, text, std::strlen(text));
    if (!err) err = Put(stream, "\"", 1);
    return err;
}

TnqErr PutInt(StreamID stream, int32_t value, bool quoted) {
    char text[kNumberBytes];
    const size_t n = Num_FormatInteger(text, sizeof text, value);
    TnqErr err = quoted ? Put(stream, "\"", 1) : 0;
    if (!err) err = Put(stream, text, n);
    if (!err && quoted) err = Put(stream, "\"", 1);
    return err;
}

}  // namespace

// ---- Containers and members -------------------------------------------------------

TnqErr Json_BeginContainer(JsonWriterRecord* writer, JsonLevelRecord* save, const char* key, uint32_t operation) {
    assert(save);
    if (operation == kJsonBeginObject || operation == kJsonBeginArray) {
        *save = writer->level;
        // Only pointers to the key and the save record are kept, so the save record must stay in
        // place until the container ends, and the key text at least until the first member has
        // arrived.
        writer->level = JsonLevelRecord{0, save->indent + 2, static_cast<int32_t>(operation), key, save};
        return 0;
    }
    assert(writer->level.outer == save);  // containers end in the order they began
    const JsonLevelRecord& level = writer->level;
    // The bracket follows the operation asked for, not the kind stored at the start, so the caller
    // must end an object as an object.
    const bool object = operation == kJsonEndObject;
    TnqErr err = 0;
    if (level.memberCount > 0) {
        err = Put(writer->stream, "\n", 1);
        if (!err) err = PutIndent(writer->stream, level.indent);
        // A container with a key and no members reaches neither branch and writes nothing.
        if (!err) err = Put(writer->stream, object ? "}" : "]", 1);
    } else if (!level.key) {
        // Never opened: an empty container in its place.
        err = Put(writer->stream, object ? "{}" : "[]", 2);
    }
    // Done even when a write failed, so the nesting of levels stays in step with the caller's.
    writer->level = *save;
    return err;
}

TnqErr Json_NextMember(JsonWriterRecord* writer) {
    JsonLevelRecord& level = writer->level;
    // The document level has no outer record: its first member gets neither a bracket nor a comma.
    if (level.memberCount == 0 && level.outer) {
        // First member: open this container, and before it, under its key,
        // the containers around it that are not open yet.
        const JsonLevelRecord self = level;
        // Makes the parent current for a moment, so that the recursive call writes the parent's
        // separator and counts this container as its member. The copy in self is needed because
        // level refers to the very record overwritten here. If the parent has 1 member and this
        // container the key "b", the output is a comma and new line, the parent's indent, "b" :
        // and the bracket, and the parent's count becomes 2.
        writer->level = *self.outer;
        TnqErr err = 0;
        // Without a key the parent's member must have been started by the caller before the
        // container was begun, so only the bracket is due.
        if (self.key) {
            err = Json_NextMember(writer);
            if (!err) err = Json_WriteKey(writer, self.key);
        }
        if (!err) err = Put(writer->stream, self.kind == kJsonBeginObject ? "{\n" : "[\n", 2);
        *self.outer = writer->level;
        // The parent's new count went back to its save record just before; without that its next
        // member would open it a second time. This level returns even after an error, so the
        // container can still be ended.
        writer->level = self;
        if (err) return kJsonMemberStartFailed;
    } else if (level.memberCount > 0) {
        if (Put(writer->stream, ",\n", 2)) return kJsonMemberStartFailed;
    }
    // Read from the writer again, now that the right level is back in place.
    if (PutIndent(writer->stream, writer->level.indent)) return kJsonMemberStartFailed;
    ++writer->level.memberCount;
    return 0;
}

// Starts no member itself: Json_NextMember must have run, otherwise separator and indent are
// missing.
TnqErr Json_WriteKey(JsonWriterRecord* writer, const char* key) {
    TnqErr err = PutQuoted(writer->stream, key);
    if (!err) err = Put(writer->stream, " : ", 3);
    return err;
}

TnqErr Json_WriteMemberKey(JsonWriterRecord* writer, const char* key) {
    const TnqErr err = Json_NextMember(writer);
    return err ? err : Json_WriteKey(writer, key);
}

TnqErr Json_WriteUTF16Key(JsonWriterRecord* writer, const UniChar* key) {
    TnqErr err = Json_NextMember(writer);
    if (err) return err;
    err = Json_WriteUTF16String(writer, key);
    if (!err) err = Put(writer->stream, " : ", 3);
    return err;
}

TnqErr Json_WriteIndexKey(JsonWriterRecord* writer, int32_t index) {
    TnqErr err = Json_NextMember(writer);
    if (err) return err;
    // Quoted because a JSON key has to be a string: index 7 gives "7" : .
    err = PutInt(writer->stream, index, true);
    if (!err) err = Put(writer->stream, " : ", 3);
    return err;
}

// This and the typed members below write the key first and skip the value if that failed.
TnqErr Json_WriteIntMember(JsonWriterRecord* writer, const char* key, int32_t value) {
    const TnqErr err = Json_WriteMemberKey(writer, key);
    return err ? err : Json_WriteInt(writer, value);
}

TnqErr Json_WriteNumberMember(JsonWriterRecord* writer, const char* key, double value) {
    const TnqErr err = Json_WriteMemberKey(writer, key);
    return err ? err : Json_WriteReal(writer, value);
}

TnqErr Json_WriteBoolMember(JsonWriterRecord* writer, const char* key, Bool value) {
    const TnqErr err = Json_WriteMemberKey(writer, key);
    return err ? err : Json_WriteBool(writer, value);
}

TnqErr Json_WriteCStringMember(JsonWriterRecord* writer, const char* key, const char* value) {
    const TnqErr err = Json_WriteMemberKey(writer, key);
    return err ? err : Json_WriteCString(writer, value);
}

TnqErr Json_WriteStringMember(JsonWriterRecord* writer, const char* key, const UniChar* value) {
    const TnqErr err = Json_WriteMemberKey(writer, key);
    return err ? err : Json_WriteUTF16String(writer, value);
}

TnqErr Json_WriteIndexStringMember(JsonWriterRecord* writer, int32_t index, const char* value) {
    const TnqErr err = Json_WriteIndexKey(writer, index);
    return err ? err : Json_WriteCString(writer, value);
}

// ---- Values -------------------------------------------------------------------------------

TnqErr Json_WriteInt(JsonWriterRecord* writer, int32_t value) { return PutInt(writer->stream, value, false); }

TnqErr Json_WriteQuotedInt(JsonWriterRecord* writer, int32_t value) {
    return PutInt(writer->stream, value, true);
}

TnqErr Json_WriteReal(JsonWriterRecord* writer, double value) {
    // JSON has no number syntax for NaN or the infinities, so they go out as strings, and a reader
    // must expect a string there.
    if (std::isnan(value)) return Put(writer->stream, "\"nan\"");
    if (std::isinf(value)) return Put(writer->stream, value < 0 ? "\"-inf\"" : "\"inf\"");
    // The engine's formatter writes "." whatever the locale, so the
    // decimal separator never has to be put back.
    char text[kNumberBytes];
    // 17 significant digits are enough to get the same double back; 0.1 comes out as
    // 0.10000000000000001.
    const size_t n = Num_FormatGeneral(text, sizeof text, value, 17);
    return Put(writer->stream, text, n);
}

TnqErr Json_WriteBool(JsonWriterRecord* writer, Bool value) {
    return Put(writer->stream, value ? "true" : "false");
}

TnqErr Json_WriteCString(JsonWriterRecord* writer, const char* text) { return PutQuoted(writer->stream, text); }

TnqErr Json_WriteUTF16String(JsonWriterRecord* writer, const UniChar* text) {
    TnqErr err = Put(writer->stream, "\"", 1);
    if (!err) err = Json_PutEscapedUTF16(writer->stream, text);
    if (!err) err = Put(writer->stream, "\"", 1);
    return err;
}

// ---- Raw and escaped pieces ----------------------------------------------------------------

TnqErr Json_PutChar(JsonWriterRecord* writer, char byte) { return Put(writer->stream, &byte, 1); }

// No escaping and no quotes: the caller answers for the JSON being valid.
TnqErr Json_PutRaw(JsonWriterRecord* writer, const char* text) {
    return text ? Put(writer->stream, text) : 0;
}

// A multi-byte UTF-8 character may be sent one byte at a time, as such bytes are never changed.
TnqErr Json_PutEscapedChar(StreamID stream, char byte) { return PutEscapedBytes(stream, &byte, 1); }

TnqErr Json_PutEscapedCString(JsonWriterRecord* writer, const char* text) {
    return text ? PutEscapedBytes(writer->stream, text, std::strlen(text)) : 0;
}

TnqErr Json_PutEscapedUTF16(StreamID stream, const UniChar* text) {
    // Empty text leaves here, so a null buffer after the conversion can only stand for a failure.
    if (!text || !text[0]) return 0;
    size_t units = 0;
    while (text[units]) ++units;
    uint8_t* utf8 = nullptr;
    // With a null pointer and capacity 0 the converter supplies the buffer, which belongs to this
    // function.
    const size_t bytes = TextEnc_FromUTF16(text, units, &utf8, 0, kTextEncUTF8, nullptr);
    if (!utf8) return kStreamErrOutOfMemory;
    const TnqErr err = PutEscapedBytes(stream, reinterpret_cast<const char*>(utf8), bytes);
    // Freed before the write's result is looked at, so a failed write leaks nothing.
    Mem_Free(utf8);
    return err;
}

TnqErr Json_PutEscapedText(JsonWriterRecord* writer, const UniChar* text) {
    return Json_PutEscapedUTF16(writer->stream, text);
}

// Indents to the current level's members without counting one, for callers that lay out raw pieces
// themselves.
TnqErr Json_WriteIndent(JsonWriterRecord* writer) { return PutIndent(writer->stream, writer->level.indent); }
