// The sectioned key/value text of remote document indexes:
//
//   [CollectionInfo]
//   description = "Sketches for the first week"
//   url = week1/index.rdb
//
// Each line is trimmed; "[name]" is a section header, "key = value" a
// key/value line, anything else is skipped.
#include "platform/file.h"

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/documents/stream.h"
#include "platform/textenc.h"

namespace {

// White space is looked for only among the ASCII units.
bool IsSpace(UniChar u) { return u == ' ' || (u >= '\t' && u <= '\r'); }

size_t Length(const UniChar* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Trims [*begin, *end) of white space at both ends.
void Trim(UniChar** begin, UniChar** end) {
    while (*begin < *end && IsSpace(**begin)) ++*begin;
    while (*end > *begin && IsSpace((*end)[-1])) --*end;
}

UniChar EscapedUnit(UniChar u) {
    switch (u) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return u;
    }
}

// Rewrites the value in place: the enclosing double quotes go, each
// backslash gives the unit it escapes.  A lone backslash at the end stays.
// Answers the new end.
UniChar* Unescape(UniChar* begin, UniChar* end) {
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    UniChar* out = begin;
    for (UniChar* p = begin; p < end; ++p) {
        if (*p == '\\' && p + 1 < end) {
            *out++ = EscapedUnit(*++p);
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
    return begin;
}

TnqErr HandleLine(UniChar* line, OSIniRecordProc proc, void* refcon) {
    UniChar* begin = line;
    UniChar* end = line + Length(line);
    Trim(&begin, &end);
    if (end - begin >= 2 && *begin == '[' && end[-1] == ']') {
        end[-1] = 0;
        const OSIniRecord record = {kOSIniSection, begin + 1, nullptr};
        return proc(&record, refcon);
    }
    UniChar* equals = begin;
    while (equals < end && *equals != '=') ++equals;
    if (equals == end) return 0;  // kind 2: no callback

    UniChar* keyEnd = equals;
    Trim(&begin, &keyEnd);
    *keyEnd = 0;
    UniChar* valueBegin = equals + 1;
    UniChar* valueEnd = end;
    Trim(&valueBegin, &valueEnd);
    *valueEnd = 0;
    UniChar* value = TextEnc_LineEndsToCR(Unescape(valueBegin, valueEnd));
    if (!value) return kOSErrOutOfMemory;
    const OSIniRecord record = {kOSIniKeyValue, begin, value};
    const TnqErr err = proc(&record, refcon);
    Mem_Free(value);
    return err;
}

}  // namespace

TnqErr OS_ReadIniRecords(StreamID stream, int encoding, OSIniRecordProc proc, void* refcon) {
    for (;;) {
        UniChar* line = nullptr;
        TnqErr err = Stream_ReadTextLine(stream, &line, encoding, nullptr);
        if (err) return err == kStreamErrEnd ? 0 : err;
        err = HandleLine(line, proc, refcon);
        Mem_Free(line);
        if (err) return err;
    }
}
