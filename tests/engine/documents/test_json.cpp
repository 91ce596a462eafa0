/*
 * Writes JSON into a memory stream and checks the result in two ways: against the exact text
 * expected, indentation included, and by handing it to Qt's JSON parser. The fixture starts the
 * stream module and opens the stream before a test; the writer record holds that stream together
 * with the current nesting level. A test opens and closes containers around its members and then
 * takes the finished text, which uses up the stream, so a test with several rounds opens a new one
 * for the next round. The failure tests at the end put a full buffer or failing allocations under
 * the writer and look at the return codes and the level.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/err.h"
#include "engine/base/mem.h"
#include "engine/base/num.h"
#include "engine/documents/base64.h"
#include "engine/documents/json.h"
#include "engine/documents/stream.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;

namespace {

// A zero in writer_.stream means that no stream is owned. TearDown relies on it, so whoever uses
// up or disposes the stream must set the field to zero, or it would be disposed a second time.
class JsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Stream_Startup());
        ASSERT_EQ(Stream_OpenMemory(0, 1, &writer_.stream), 0u);
    }
    // Disposes a stream the test has not taken and then expects none to be open, so a test that
    // opens further streams must dispose them before it ends.
    void TearDown() override {
        if (writer_.stream) Stream_Dispose(writer_.stream);
        EXPECT_EQ(Stream_OpenCount(), 0u);
        Stream_Shutdown();
    }

    // Everything written so far; the stream is used up.
    std::string Text() {
        uint32_t length = 0;
        // The block now belongs to this function and must be freed with Mem_Free. The copy goes by
        // the returned length, not by a terminating zero.
        void* block = Stream_TakeContents(writer_.stream, &length);
        writer_.stream = 0;
        std::string text(static_cast<char*>(block), length);
        Mem_Free(block);
        return text;
    }

    // Uses EXPECT because the fatal ASSERT macros need a function that returns void. After a parse
    // error the document is null, so the caller's own checks run against empty values; the text is
    // printed with the error.
    static QJsonDocument Parse(const std::string& text) {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
        return document;
    }

    // Value-initialised, so the level starts at indent 0. The same record serves the rounds of a
    // test, which works only while closing a container brings the level back.
    JsonWriterRecord writer_{};
};

// ---- Layout --------------------------------------------------------------------------

TEST_F(JsonTest, LayoutIndentsMembersAndClosesAtTheirIndentation) {
    // One call both opens and closes, depending on its last argument. The level record handed in
    // at the opening must be handed in again at the matching close, as it carries what the writer
    // needs to return to the surrounding level; it has to outlive the container.
    JsonLevelRecord document, metadata, pages, page;
    ASSERT_EQ(Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &metadata, "metadata", kJsonBeginObject), 0u);
    ASSERT_EQ(Json_WriteIntMember(&writer_, "width", 800), 0u);
    ASSERT_EQ(Json_WriteIntMember(&writer_, "height", 600), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &metadata, nullptr, kJsonEndObject), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &pages, "pages", kJsonBeginArray), 0u);
    // An element of an array has no key to announce it, so Json_NextMember starts it. The keyed
    // calls above start their member themselves.
    ASSERT_EQ(Json_NextMember(&writer_), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &page, nullptr, kJsonBeginObject), 0u);
    ASSERT_EQ(Json_WriteIntMember(&writer_, "id", 1), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &page, nullptr, kJsonEndObject), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &pages, nullptr, kJsonEndArray), 0u);
    ASSERT_EQ(Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject), 0u);
    const std::string text = Text();
    // A closing bracket stands at the indentation of the members it closes, not at that of the
    // line that opened it: metadata opens at two spaces, while its members and its brace stand at
    // four.
    EXPECT_EQ(text,
              "{\n"
              "  \"metadata\" : {\n"
              "    \"width\" : 800,\n"
              "    \"height\" : 600\n"
              "    },\n"
              "  \"pages\" : [\n"
              "    {\n"
              "      \"id\" : 1\n"
              "      }\n"
              "    ]\n"
              "  }");
    const QJsonObject root = Parse(text).object();
    EXPECT_EQ(root["metadata"]["height"].toInt(), 600);
    EXPECT_EQ(root["pages"][0]["id"].toInt(), 1);
}

// Opening a container writes nothing yet; its bracket waits for the first member. That lets a
// keyed container without members vanish together with its key, and no comma is left behind for
// it.
TEST_F(JsonTest, ContainersOpenOnTheirFirstMemberOutermostFirst) {
    JsonLevelRecord document, empty, emptyList, a, b, c;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    Json_BeginContainer(&writer_, &empty, "empty", kJsonBeginObject);
    Json_BeginContainer(&writer_, &empty, nullptr, kJsonEndObject);
    Json_BeginContainer(&writer_, &emptyList, "emptyList", kJsonBeginArray);
    Json_BeginContainer(&writer_, &emptyList, nullptr, kJsonEndArray);
    Json_BeginContainer(&writer_, &a, "a", kJsonBeginObject);
    Json_BeginContainer(&writer_, &b, "b", kJsonBeginObject);
    Json_BeginContainer(&writer_, &c, "c", kJsonBeginArray);
    // This is the first thing with content, so it writes the waiting openings of the document, a,
    // b and c, in that order. The two empty containers before it were closed while still waiting.
    ASSERT_EQ(Json_NextMember(&writer_), 0u);
    ASSERT_EQ(Json_WriteBool(&writer_, 1), 0u);
    Json_BeginContainer(&writer_, &c, nullptr, kJsonEndArray);
    Json_BeginContainer(&writer_, &b, nullptr, kJsonEndObject);
    Json_BeginContainer(&writer_, &a, nullptr, kJsonEndObject);
    Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject);
    EXPECT_EQ(Text(),
              "{\n"
              "  \"a\" : {\n"
              "    \"b\" : {\n"
              "      \"c\" : [\n"
              "        true\n"
              "        ]\n"
              "      }\n"
              "    }\n"
              "  }");
}

TEST_F(JsonTest, AnEmptyContainerWithoutKeyClosesEmpty) {
    // A table whose second row has no cells.
    JsonLevelRecord document, rows, row;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    Json_BeginContainer(&writer_, &rows, "rows", kJsonBeginArray);
    // Gives the rows [0, 1], [] and [0]. The empty one stands in the middle so that separators on
    // both sides of it are tested.
    for (int cells : {2, 0, 1}) {
        ASSERT_EQ(Json_NextMember(&writer_), 0u);
        Json_BeginContainer(&writer_, &row, nullptr, kJsonBeginArray);
        for (int i = 0; i < cells; ++i) {
            Json_NextMember(&writer_);
            Json_WriteInt(&writer_, i);
        }
        // Json_NextMember has already started this element, so an empty row cannot be dropped like
        // a keyed container: both brackets are written here, or the array would hold a comma with
        // no value.
        ASSERT_EQ(Json_BeginContainer(&writer_, &row, nullptr, kJsonEndArray), 0u);
    }
    ASSERT_EQ(Json_NextMember(&writer_), 0u);
    Json_BeginContainer(&writer_, &row, nullptr, kJsonBeginObject);
    Json_BeginContainer(&writer_, &row, nullptr, kJsonEndObject);
    Json_BeginContainer(&writer_, &rows, nullptr, kJsonEndArray);
    Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject);
    const std::string text = Text();
    // The comma shows that the empty row is followed by another element, and the missing comma
    // after the braces that the empty object is the last.
    EXPECT_NE(text.find("    [],\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    {}\n"), std::string::npos) << text;
    const QJsonArray parsed = Parse(text).object()["rows"].toArray();
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0].toArray().size(), 2);
    EXPECT_TRUE(parsed[1].isArray());
    EXPECT_TRUE(parsed[1].toArray().isEmpty());
    EXPECT_EQ(parsed[2].toArray().size(), 1);
    EXPECT_TRUE(parsed[3].isObject());
    EXPECT_TRUE(parsed[3].toObject().isEmpty());
}

TEST_F(JsonTest, AnEmptyDocumentIsAnEmptyObject) {
    JsonLevelRecord document;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    // The outermost container has no key either, so it is written as a pair of braces without a
    // line break instead of vanishing.
    ASSERT_EQ(Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject), 0u);
    const std::string text = Text();
    EXPECT_EQ(text, "{}");
    EXPECT_TRUE(Parse(text).isObject());
}

// A table of nested containers, written through the writer and built as
// the value the parser must give back.  Keyed containers that receive
// nothing must not appear at all.
struct Nest {
    // Borrowed from the fixture; the nest neither opens nor disposes its stream.
    JsonWriterRecord* writer;
    // Counts the members made so far. It decides the shape of the tree and also names the keys,
    // and since it only grows, no key occurs twice in one nest.
    int counter = 0;
    int droppedKeyed = 0;   // keyed containers that received nothing
    int emptyKeyless = 0;   // array elements that received nothing
    int deepest = 0;

    // Writes one container with its contents and returns the value a parser should read back. The
    // key is null for the root and for array elements. Started with counter 1 as an array, it has
    // 5 % 4 = 1 member; the counter becomes 2, which makes that member an object, which in turn
    // has 13 % 4 = 1 member, the number 3. The text therefore parses to [{"k3": 3}].
    QJsonValue Write(int depth, bool isObject, const char* key) {
        // Local to this call, so that every open container on the recursion path has a level
        // record of its own.
        JsonLevelRecord save;
        Json_BeginContainer(writer, &save, key, isObject ? kJsonBeginObject : kJsonBeginArray);
        if (depth > deepest) deepest = depth;
        QJsonObject object;
        QJsonArray array;
        // Fixed before the loop, because the counter moves on inside it and in the nested calls.
        const int members = (counter * 5 + depth * 3) % 4;  // 0..3, so some stay empty
        for (int i = 0; i < members; ++i) {
            ++counter;
            const std::string name = "k" + std::to_string(counter);
            QJsonValue value;
            // The depth limit ends the recursion at depth 4. A counter divisible by 3 gives a
            // plain number, so containers and numbers are mixed.
            if (depth < 4 && counter % 3 != 0) {
                const bool childObject = counter % 2 == 0;
                if (!isObject) Json_NextMember(writer);
                value = Write(depth + 1, childObject, isObject ? name.c_str() : nullptr);
                // Emptiness is judged on the expected value. An object whose only members were
                // dropped counts as empty itself and is dropped in turn, matching a writer that
                // opens a container only when something is written in it.
                const bool empty = childObject ? value.toObject().isEmpty() : value.toArray().isEmpty();
                if (empty && isObject) {
                    ++droppedKeyed;
                    continue;  // a keyed empty container leaves no trace
                }
                if (empty) ++emptyKeyless;
            } else if (isObject) {
                Json_WriteIntMember(writer, name.c_str(), counter);
                value = counter;
            } else {
                Json_NextMember(writer);
                // Eighths are exact in binary, so the parsed number can be compared for equality.
                Json_WriteReal(writer, counter / 8.0);
                value = counter / 8.0;
            }
            if (isObject) {
                object.insert(QString::fromStdString(name), value);
            } else {
                array.append(value);
            }
        }
        Json_BeginContainer(writer, &save, nullptr, isObject ? kJsonEndObject : kJsonEndArray);
        if (isObject) return object;
        return array;
    }
};

TEST_F(JsonTest, NestedContainersParseBackAsWritten) {
    int droppedKeyed = 0;
    int emptyKeyless = 0;
    int deepest = 0;
    for (int seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        if (!writer_.stream) {
            ASSERT_EQ(Stream_OpenMemory(0, 1, &writer_.stream), 0u);
        }
        // The seed becomes the starting value of counter and so picks the shape of the tree; its
        // parity picks an object or an array as the root.
        Nest nest{&writer_, seed};
        const QJsonValue expected = nest.Write(0, seed % 2 == 0, nullptr);
        const QJsonDocument parsed = Parse(Text());
        if (expected.isObject()) {
            EXPECT_EQ(parsed.object(), expected.toObject());
        } else {
            EXPECT_EQ(parsed.array(), expected.toArray());
        }
        EXPECT_EQ(writer_.level.indent, 0u) << "back at document level";
        // Summed over the seeds, as a single tree may lack a case: seed 0 gives just an empty
        // root, which adds to neither count.
        droppedKeyed += nest.droppedKeyed;
        emptyKeyless += nest.emptyKeyless;
        deepest = std::max(deepest, nest.deepest);
    }
    // The table holds every case the layout has.
    EXPECT_GT(droppedKeyed, 0);
    EXPECT_GT(emptyKeyless, 0);
    EXPECT_GE(deepest, 3);
}

// ---- Strings -------------------------------------------------------------------------------

TEST_F(JsonTest, StringsAreEscapedAndParseBack) {
    struct Case {
        std::u16string text;
        std::string written;   // between the quotes
        std::u16string parsed;  // what a JSON reader gets back
    };
    // The slash is escaped although JSON does not demand it, control characters without a short
    // form get four upper-case hex digits, and 0x7F and non-ASCII text go out as plain UTF-8. The
    // lone surrogate has no UTF-8 form and becomes a question mark, so that is the row where the
    // parsed text differs from the input.
    const Case cases[] = {
        {u"q\"b\\s/t\tn\n", "q\\\"b\\\\s\\/t\\tn\\n", u"q\"b\\s/t\tn\n"},
        {u"\b\f\r", "\\b\\f\\r", u"\b\f\r"},
        {u"\x01\x1F\x7F", "\\u0001\\u001F\x7F", u"\x01\x1F\x7F"},
        {u"caf\u00E9 \u20AC \U0001F600", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00E9 \u20AC \U0001F600"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "?x", u"?x"},
        {u"", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Utf8(c.text));
        // Text() used up the stream of the round before.
        if (!writer_.stream) {
            ASSERT_EQ(Stream_OpenMemory(0, 1, &writer_.stream), 0u);
        }
        JsonLevelRecord array;
        Json_BeginContainer(&writer_, &array, nullptr, kJsonBeginArray);
        ASSERT_EQ(Json_NextMember(&writer_), 0u);
        ASSERT_EQ(Json_WriteUTF16String(&writer_, c.text.c_str()), 0u);
        Json_BeginContainer(&writer_, &array, nullptr, kJsonEndArray);
        const std::string text = Text();
        EXPECT_EQ(text, "[\n  \"" + c.written + "\"\n  ]");
        EXPECT_EQ(Parse(text).array()[0].toString().toStdU16String(), c.parsed);
    }
}

TEST_F(JsonTest, KeysAndEightBitStringsAreEscapedToo) {
    JsonLevelRecord document;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    ASSERT_EQ(Json_WriteCStringMember(&writer_, "a\"key", "tab\there\x02"), 0u);
    ASSERT_EQ(Json_WriteStringMember(&writer_, "utf16", u"\u03C0/2"), 0u);
    ASSERT_EQ(Json_WriteUTF16Key(&writer_, u"\u00E9t\u00E9"), 0u);
    ASSERT_EQ(Json_WriteBool(&writer_, 0), 0u);
    // JSON keys are strings, so the index -3 is written as the quoted key "-3".
    ASSERT_EQ(Json_WriteIndexStringMember(&writer_, -3, "minus"), 0u);
    ASSERT_EQ(Json_WriteStringMember(&writer_, "none", nullptr), 0u);
    // Writes the key alone. The value is then put together from pieces, so the quotes around it
    // have to be put by hand, and the pieces between them add none.
    ASSERT_EQ(Json_WriteMemberKey(&writer_, "pieces"), 0u);
    Json_PutChar(&writer_, '"');
    Json_PutEscapedCString(&writer_, "x\"");
    Json_PutEscapedText(&writer_, u"\n\u00FC");
    Json_PutEscapedChar(writer_.stream, '\\');
    ASSERT_EQ(Json_PutEscapedUTF16(writer_.stream, nullptr), 0u);
    // Raw text is not escaped: the backslash reaches the parser as the start of an escape and
    // reads back as the letter A, unlike the escaped backslash before it.
    Json_PutRaw(&writer_, "\\u0041");
    Json_PutChar(&writer_, '"');
    Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject);
    const std::string text = Text();
    EXPECT_NE(text.find("  \"-3\" : \"minus\""), std::string::npos) << text;
    const QJsonObject root = Parse(text).object();
    EXPECT_EQ(root["a\"key"].toString(), QStringLiteral("tab\there\x02"));
    EXPECT_EQ(root["utf16"].toString(), QString::fromUtf16(u"\u03C0/2"));
    // The default passed is the opposite of the expected value, so a missing key fails here. The
    // same goes for "none" below, which shows that null text is written as an empty string and not
    // left out.
    EXPECT_EQ(root[QString::fromUtf16(u"\u00E9t\u00E9")].toBool(true), false);
    EXPECT_EQ(root["-3"].toString(), QStringLiteral("minus"));
    EXPECT_EQ(root["none"].toString(QStringLiteral("missing")), QString());
    EXPECT_EQ(root["pieces"].toString(), QString::fromUtf16(u"x\"\n\u00FC\\A"));
}

// ---- Numbers ----------------------------------------------------------------------------------

struct SeparatorGuard {
    // The separator is shared by the whole process. It is saved when the guard is made and put
    // back by the destructor, also when an ASSERT leaves the test early.
    char saved = Num_GetDecimalSeparator();
    ~SeparatorGuard() { Num_SetDecimalSeparator(saved); }
};

TEST_F(JsonTest, RealsAreWrittenTheSameInEveryLocale) {
    SeparatorGuard guard;
    Num_SetDecimalSeparator(',');
    struct Case {
        double value;
        const char* written;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Seventeen significant digits are enough to get the same double back, which is why 0.1 shows
    // its rounding tail while 2 stays short. JSON has no number for nan or the infinities, so they
    // are written as strings.
    const Case cases[] = {
        {1.5, "1.5"},
        {0.1, "0.10000000000000001"},
        {2, "2"},
        {1e300, "1.0000000000000001e+300"},
        {-0.25, "-0.25"},
        {1e-7, "9.9999999999999995e-08"},
        {-1e21, "-1e+21"},
        {std::nan(""), "\"nan\""},
        {inf, "\"inf\""},
        {-inf, "\"-inf\""},
    };
    JsonLevelRecord array;
    Json_BeginContainer(&writer_, &array, nullptr, kJsonBeginArray);
    std::string expected = "[\n";
    for (const Case& c : cases) {
        ASSERT_EQ(Json_NextMember(&writer_), 0u);
        ASSERT_EQ(Json_WriteReal(&writer_, c.value), 0u);
        // The loop variable refers into the array, so its address equals the start of the array
        // for the first case only, and that one gets no comma before it.
        expected += std::string(&c == cases ? "" : ",\n") + "  " + c.written;
    }
    Json_BeginContainer(&writer_, &array, nullptr, kJsonEndArray);
    const std::string text = Text();
    EXPECT_EQ(text, expected + "\n  ]");
    const QJsonArray parsed = Parse(text).array();
    // Only the first seven cases are numbers.
    for (qsizetype i = 0; i < 7; ++i) EXPECT_EQ(parsed[i].toDouble(), cases[i].value) << "exact: " << i;
    EXPECT_EQ(parsed[7].toString(), QStringLiteral("nan"));
}

TEST_F(JsonTest, IntegersPlainQuotedAndAsKeys) {
    JsonLevelRecord document;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    // The smallest value has no positive counterpart in 32 bits, so digits made by negating first
    // would overflow.
    ASSERT_EQ(Json_WriteIntMember(&writer_, "min", INT32_MIN), 0u);
    ASSERT_EQ(Json_WriteNumberMember(&writer_, "real", 3), 0u);
    ASSERT_EQ(Json_WriteIndexKey(&writer_, 7), 0u);
    ASSERT_EQ(Json_WriteQuotedInt(&writer_, -3), 0u);
    Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject);
    const std::string text = Text();
    EXPECT_NE(text.find("\"7\" : \"-3\""), std::string::npos) << "four characters: quote, minus, 3, quote";
    const QJsonObject root = Parse(text).object();
    EXPECT_EQ(root["min"].toInteger(), INT32_MIN);
    EXPECT_EQ(root["real"].toDouble(), 3.0);
    EXPECT_EQ(root["7"].toString(), QStringLiteral("-3"));
}

// ---- Base64 in a string value ------------------------------------------------------------------

TEST_F(JsonTest, Base64BlocksCarriedAcrossWritesMakeOneDataUrl) {
    std::vector<uint8_t> png(1000);
    for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<uint8_t>(i * 131 + 7);
    JsonLevelRecord document;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    ASSERT_EQ(Json_WriteMemberKey(&writer_, "image"), 0u);
    Json_PutChar(&writer_, '"');
    Json_PutRaw(&writer_, "data:image/png;base64,");
    Base64EncodeState state;
    Base64_InitEncoder(&state);
    char block[64];
    for (size_t at = 0; at < png.size();) {
        // Starting at 0 the blocks have 1, 2, 4, 8, 16, 32 and then 24 bytes. Few of them are
        // multiples of three, so the encoder has to carry leftover bytes in its state from one
        // block to the next.
        const size_t n = std::min<size_t>(png.size() - at, 1 + at % 40);  // blocks of 1 to 40 bytes
        const size_t chars = Base64_EncodeBlock(png.data() + at, n, block, &state);
        block[chars] = 0;
        ASSERT_EQ(Json_PutRaw(&writer_, block), 0u);
        at += n;
    }
    // Flushes what the state still holds: 1000 bytes leave one over after 333 groups of three. The
    // returned count is where the terminator goes, which Json_PutRaw needs.
    block[Base64_EncodeBlockEnd(block, &state)] = 0;
    Json_PutRaw(&writer_, block);
    Json_PutChar(&writer_, '"');
    ASSERT_EQ(Json_WriteIntMember(&writer_, "bytes", static_cast<int32_t>(png.size())), 0u);
    Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject);

    const QJsonObject root = Parse(Text()).object();
    const QString url = root["image"].toString();
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix is 22 characters long. With the abort option a stray character, such as padding
    // in the middle, makes decoding fail instead of being skipped.
    const QByteArray decoded = QByteArray::fromBase64(url.mid(22).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(decoded, QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    EXPECT_EQ(root["bytes"].toInt(), 1000);
}

// ---- Failures -----------------------------------------------------------------------------------

TEST_F(JsonTest, TheFirstFailedWriteIsAnswered) {
    Stream_Dispose(writer_.stream);
    char buffer[12];
    ASSERT_EQ(Stream_OpenFixedBuffer(buffer, sizeof buffer, 1, &writer_.stream), 0u);
    JsonLevelRecord document, inner;
    Json_BeginContainer(&writer_, &document, nullptr, kJsonBeginObject);
    ASSERT_EQ(Json_WriteIntMember(&writer_, "a", 1), 0u);  // {\n  "a" : 1 fills 11 bytes
    EXPECT_EQ(Json_WriteIntMember(&writer_, "b", 2), 1u) << "the member start failed";
    // At most one byte of the twelve is left, and this value needs three.
    EXPECT_EQ(Json_WriteReal(&writer_, 1.5), kStreamErrBufferFull);
    Json_BeginContainer(&writer_, &inner, "inner", kJsonBeginObject);
    EXPECT_EQ(Json_NextMember(&writer_), 1u) << "opening the container failed";
    // The opening of inner never reached the stream, so its end writes nothing and reports no
    // error.
    EXPECT_EQ(Json_BeginContainer(&writer_, &inner, nullptr, kJsonEndObject), 0u) << "nothing to close";
    EXPECT_EQ(writer_.level.indent, 2u) << "the level comes back all the same";
    // The document was opened in the stream, so its closing line has to be written and does not
    // fit; the level is restored even so.
    EXPECT_EQ(Json_BeginContainer(&writer_, &document, nullptr, kJsonEndObject), kStreamErrBufferFull);
    EXPECT_EQ(writer_.level.indent, 0u);
    // The buffer is local to this test, so the stream over it is disposed before TearDown runs.
    Stream_Dispose(writer_.stream);
    writer_.stream = 0;
}

TEST_F(JsonTest, TextWithoutMemoryForItsUTF8Gives100) {
    JsonLevelRecord array;
    Json_BeginContainer(&writer_, &array, nullptr, kJsonBeginArray);
    ASSERT_EQ(Json_NextMember(&writer_), 0u);
    // Declared after the array has been opened, because the stream itself needs memory for its
    // first block. It goes out of scope before TearDown.
    FailAllocations failing(-1, 1);  // every request fails; the stream's first block is already had
    EXPECT_EQ(Json_PutEscapedText(&writer_, u"text"), kStreamErrOutOfMemory);
    EXPECT_EQ(Json_WriteStringMember(&writer_, "k", u"v"), kStreamErrOutOfMemory);
}

}  // namespace
