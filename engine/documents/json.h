// The JSON writer: a streaming writer of the web document into an engine
// stream.  Nothing is built in memory; every call writes its bytes at once.
//
// Layout of every JSON text the program writes: each member on a line of
// its own, indented two spaces a level; members separated by ",\n"; keys
// followed by " : "; closing brackets on a new line at the members'
// indentation; nothing after the outermost closing bracket:
//
//   {
//     "metadata" : {
//       "width" : 800
//       },
//     "pages" : [
//       {
//         "id" : 1
//         }
//       ]
//     }
//
// A container's opening bracket is written only when its first member
// arrives, so a keyed object or array that receives no member leaves no
// trace, not even its key.  A container without a key that receives
// nothing closes as "{}" or "[]".
//
// The stack of open containers lives in records the caller supplies: each
// container is begun with a save record of the caller's, into which the
// current level is copied, and must be ended with the same record, from
// which the parent's level is copied back:
//
//   writer.level (current) --outer--> save record of the container --outer--> ...
//
// A zero-filled JsonWriterRecord with its stream set writes at document
// level.  Main thread only.
#pragma once

#include "engine/base/types.h"
#include "engine/documents/stream.h"

// The state of one open container.
struct JsonLevelRecord {
    uint32_t memberCount;     // members so far; 0: the opening bracket is not written yet
    uint32_t indent;          // spaces before each member: 2 for the outermost container
    int32_t kind;             // 0 object, 1 array
    const char* key;          // the member name of the container in its parent, or null
    JsonLevelRecord* outer;   // the save record holding the parent's level
};

struct JsonWriterRecord {
    StreamID stream;
    JsonLevelRecord level;  // the container now open
    void* context;          // the caller's; never read by the writer
};

// Operations of Json_BeginContainer.
enum : uint32_t {
    kJsonBeginObject = 0,
    kJsonBeginArray = 1,
    kJsonEndObject = 2,
    kJsonEndArray = 3,
};

// Every operation answers 0 or the code of the first write that failed;
// one that starts a member answers 1 when starting it failed.  A UTF-16
// text that cannot be converted (no memory) gives 100.

// ---- Containers and members -------------------------------------------------------

// 0, 1: saves the current level in the save record and opens a new one
// under the key (null for an array element or a value whose key is
// written); nothing is written yet.  2, 3: writes the closing bracket asked
// for and restores the level saved in the record.
TnqErr Json_BeginContainer(JsonWriterRecord* writer, JsonLevelRecord* save, const char* key, uint32_t operation);
// Starts a member: opens the container (and, first, any unopened
// container around it) on its first member, else writes ",\n"; then the
// indentation.
TnqErr Json_NextMember(JsonWriterRecord* writer);
TnqErr Json_WriteKey(JsonWriterRecord* writer, const char* key);
TnqErr Json_WriteMemberKey(JsonWriterRecord* writer, const char* key);
TnqErr Json_WriteUTF16Key(JsonWriterRecord* writer, const UniChar* key);
TnqErr Json_WriteIndexKey(JsonWriterRecord* writer, int32_t index);
TnqErr Json_WriteIntMember(JsonWriterRecord* writer, const char* key, int32_t value);
TnqErr Json_WriteNumberMember(JsonWriterRecord* writer, const char* key, double value);
TnqErr Json_WriteBoolMember(JsonWriterRecord* writer, const char* key, Bool value);
TnqErr Json_WriteCStringMember(JsonWriterRecord* writer, const char* key, const char* value);
TnqErr Json_WriteStringMember(JsonWriterRecord* writer, const char* key, const UniChar* value);
TnqErr Json_WriteIndexStringMember(JsonWriterRecord* writer, int32_t index, const char* value);

// ---- Values (after a member start or a key) ---------------------------------------------

TnqErr Json_WriteInt(JsonWriterRecord* writer, int32_t value);
TnqErr Json_WriteQuotedInt(JsonWriterRecord* writer, int32_t value);
// "%.17g" whatever the locale; NaN and infinities between double quotes
// ("nan", "inf", "-inf"), every finite value bare.
TnqErr Json_WriteReal(JsonWriterRecord* writer, double value);
TnqErr Json_WriteBool(JsonWriterRecord* writer, Bool value);
TnqErr Json_WriteCString(JsonWriterRecord* writer, const char* text);
// The text in UTF-8 (a lone surrogate becomes "?"), escaped and quoted; a
// null text gives "".
TnqErr Json_WriteUTF16String(JsonWriterRecord* writer, const UniChar* text);

// ---- Raw and escaped pieces of one string value ----------------------------------
//
// Escaping: double quote, backslash and slash are written after a
// backslash, BS FF LF CR TAB as \b \f \n \r \t, every other byte below 0x20
// as \u00XX; all other bytes, UTF-8 sequences included, as they are.

TnqErr Json_PutChar(JsonWriterRecord* writer, char byte);
TnqErr Json_PutRaw(JsonWriterRecord* writer, const char* text);
TnqErr Json_PutEscapedChar(StreamID stream, char byte);
TnqErr Json_PutEscapedCString(JsonWriterRecord* writer, const char* text);
// A null text writes nothing.
TnqErr Json_PutEscapedUTF16(StreamID stream, const UniChar* text);
TnqErr Json_PutEscapedText(JsonWriterRecord* writer, const UniChar* text);
TnqErr Json_WriteIndent(JsonWriterRecord* writer);
