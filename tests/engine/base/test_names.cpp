/*
 * Checks how document names are made: numbered untitled names, names for copies, and titles taken
 * from a path. Each test swaps in a procedure that answers from a set of taken names and starts
 * the untitled counter at 0, so the expected numbers are fixed. The helpers give each function a
 * buffer one unit longer than the capacity they state and check that the extra unit survives. The
 * counter and the procedure are shared by the whole program, so the fixture puts them back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/base/name.h"
#include "tests/support/test_support.h"

using testing_support::FailAllocations;
using testing_support::U;
using testing_support::Utf8;

namespace {

// Scripts the names reported as taken, as the platform's registered
// procedure would; restores the default and the untitled counter afterwards.
class NamesTest : public ::testing::Test {
protected:
    // Static because the registered procedure is a plain function without a fixture to look into.
    // The set therefore outlives each test and is cleared at both ends.
    static std::set<std::string>& Taken() {
        static std::set<std::string> taken;
        return taken;
    }
    static Bool IsUnused(const UniChar* name) { return Taken().count(Utf8(name)) == 0 ? 1 : 0; }

    void SetUp() override {
        Taken().clear();
        savedCounter_ = Name_GetUntitledCounter();
        Name_SetUntitledCounter(0);
        Name_SetNameUnusedProc(&IsUnused);
    }
    void TearDown() override {
        Name_SetNameUnusedProc(nullptr);
        Name_SetUntitledCounter(savedCounter_);
        Taken().clear();
    }

    // The buffer is both input and output: the name goes in, terminated by hand because the rest
    // is filled with "#", and the copy name replaces it. The source must fit the capacity with its
    // terminator.
    static std::string CopyName(const char* name, size_t capacity = 64) {
        std::u16string buffer(capacity + 1, u'#');
        std::u16string source = U(name);
        std::copy(source.begin(), source.end(), buffer.begin());
        buffer[source.size()] = 0;
        Name_MakeCopyName(buffer.data(), capacity);
        EXPECT_EQ(buffer[capacity], u'#') << "wrote past the capacity";
        return Utf8(buffer.c_str());
    }

    static std::string Untitled(size_t capacity = 64) {
        std::u16string buffer(capacity + 1, u'#');
        Name_MakeUntitled(buffer.data(), capacity);
        EXPECT_EQ(buffer[capacity], u'#') << "wrote past the capacity";
        return Utf8(buffer.c_str());
    }

    static std::string Title(const char* path, size_t capacity = 64) {
        std::u16string buffer(capacity + 1, u'#');
        Name_TitleFromPath(U(path).c_str(), buffer.data(), capacity);
        EXPECT_EQ(buffer[capacity], u'#') << "wrote past the capacity";
        return Utf8(buffer.c_str());
    }

    uint32_t savedCounter_ = 0;
};

TEST_F(NamesTest, UntitledNamesCountUpAndSkipTakenOnes) {
    EXPECT_EQ(Untitled(), "Untitled 1");
    EXPECT_EQ(Untitled(), "Untitled 2");
    Taken() = {"Untitled 3", "Untitled 4"};
    // The counter stood at 2. Numbers 3 and 4 are tried and found taken, so 5 is used and the
    // counter stays there.
    EXPECT_EQ(Untitled(), "Untitled 5");
    EXPECT_EQ(Name_GetUntitledCounter(), 5u);
    EXPECT_EQ(Untitled(6), "Untit");
}

TEST_F(NamesTest, UntitledSearchEndsWhenEveryCandidateIsTaken) {
    // Truncated to "Un", every candidate is the same taken text.
    Taken() = {"Un"};
    EXPECT_EQ(Untitled(3), "Un");
    // The counter moves once per attempt, so from 0 it ends at the limit. The last candidate is
    // left in the buffer even though it is taken.
    EXPECT_EQ(Name_GetUntitledCounter(), kNameMaxAttempts);
}

struct CopyCase {
    const char* name;
    std::set<std::string> taken;
    size_t capacity;
    const char* copy;
};

TEST_F(NamesTest, CopyNames) {
    const CopyCase cases[] = {
        {"Sketch", {}, 64, "Sketch copy"},
        {"Sketch.tnq", {}, 64, "Sketch copy.tnq"},
        {"Sketch.tnq", {"Sketch copy.tnq"}, 64, "Sketch copy 2.tnq"},
        {"Sketch.tnq", {"Sketch copy.tnq", "Sketch copy 2.tnq", "Sketch copy 3.tnq"}, 64,
         "Sketch copy 4.tnq"},
        {"a.tnq", {}, 64, "a copy.tnq"},
        {".tnq", {}, 64, ".tnq copy"},          // four units are no name with an extension
        {"ab.c", {}, 64, "ab.c copy"},          // the "." must be fourth from the end
        {"Sketch.tnq", {}, 12, "Sketch copy"},  // truncated, extension lost
        {"", {}, 64, " copy"},
    };
    for (const auto& c : cases) {
        // Replaces the whole set, so names taken in one row do not carry over into the next.
        Taken() = c.taken;
        // With 12 units "Sketch copy" takes 11 and the terminator the last, which leaves nothing
        // for ".tnq".
        EXPECT_EQ(CopyName(c.name, c.capacity), c.copy) << c.name;
    }
}

TEST_F(NamesTest, CopyNameIsUnchangedWithoutMemory) {
    FailAllocations fail(0);
    EXPECT_EQ(CopyName("Sketch.tnq"), "Sketch.tnq");
}

struct TitleCase {
    const char* path;
    std::set<std::string> taken;
    const char* title;
};

TEST_F(NamesTest, TitleFromPath) {
    const TitleCase cases[] = {
        {"/home/me/Report.tnq", {}, "Report.tnq"},
        {"/home/me/Report.TNQ", {}, "Report.TNQ"},
        {"/home/me/Report.tnq", {"Report.tnq"}, "Report copy.tnq"},
        {"/home/me/My Report.tnq", {}, "Report.tnq"},         // the run stops at the space
        {"/home/me/it's_100%.tnq", {}, "it's_100%.tnq"},
        {"/home/me/ab-.tnq", {}, "ab-.tnq"},                   // the unit before "." is not looked at
        {"/home/me/a-.tnq", {}, "a-.tnq"},
        {"/home/me/-a.tnq", {}, "Untitled 1"},                 // "-" is two before the "."
        {"/home/me/ab.txt", {}, "Untitled 2"},
        {"Report.tnq", {}, "Untitled 3"},                      // no "/"
        {"/x.tnq", {}, "Untitled 4"},                          // nothing two before the "."
        {"/tnq.dir/file", {}, "Untitled 5"},                   // the extension is looked for after the "/"
        {"/home/me/Report.tnq4", {}, "Report.tnq4"},
    };
    // The order of the rows matters. Each path that yields no title falls back to an untitled
    // name, and the counter runs on through the table from 1 to 5. A row inserted among them
    // shifts the numbers after it.
    for (const auto& c : cases) {
        Taken() = c.taken;
        EXPECT_EQ(Title(c.path), c.title) << c.path;
    }
    // Six units of text and the terminator fill the seven.
    EXPECT_EQ(Title("/home/me/Report.tnq", 7), "Report");
}

}  // namespace
