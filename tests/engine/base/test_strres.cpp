// String lists and the message table.
//
// The lists are compiled into the program from resources/strings; these
// tests read them back through the lookup procedures: the shape of every
// list, the bounds checks (list ids and indices can come from documents),
// the byte and UTF-16 copies, and the exact texts of every message row.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/err.h"
#include "engine/base/strres.h"
#include "tests/support/test_support.h"

using testing_support::U;

namespace {

// Number of texts in each list, indexed by list id: the first row covers lists 0 to 15, the second
// 16 to 30. The marker and the empty entry after the texts are not counted, so list 30 with its 4
// texts has the marker at index 4 and the empty entry at 5. A count must change together with the
// list it describes. Leaving out a number would shift the later ones and put 0 in the last place,
// which the comparison with StrRes_EntryCount would show.
constexpr uint32_t kEntryCounts[kStrResListCount] = {
    180, 284, 22, 85, 15, 34, 22, 35, 190, 21, 151, 20, 179, 64, 11, 63,
    46,  7,   17, 146, 38, 7, 24, 70, 40,  128, 7,  15, 12,  12, 4,
};

// Fetches an entry as UTF-16 and returns it without its terminator. n is the buffer size in units,
// terminator included, so a correct call yields at most n - 1 units, and n must be at least 1. The
// default of 256 is enough for a text of up to 255 UTF-8 bytes, because UTF-8 text never decodes
// to more UTF-16 units than it has bytes.
std::u16string Utf16Of(uint32_t list, uint32_t index, size_t n = 256) {
    // Filled with a nonzero unit, so that a terminator can only come from the call. In a zeroed
    // buffer a missing terminator would go unnoticed.
    std::u16string buffer(n, u'\xFFFF');
    StrRes_GetUTF16(list, index, buffer.data(), n);
    size_t len = 0;
    while (len < n && buffer[len]) ++len;
    // A nonfatal check, since gtest's fatal assertions work only in functions that return void.
    // When no terminator is found, len equals n and the whole buffer is returned, so the caller's
    // own comparison still runs.
    EXPECT_LT(len, n) << "list " << list << " entry " << index << " is not terminated";
    return buffer.substr(0, len);
}

// Walks each list from end to end against kEntryCounts. List 0 has 180 texts at indices 0 to 179,
// then "LastData" at 180 and an empty text at 181. The marker pins the end of the list, as a text
// too many or too few moves it.
TEST(StrRes, EveryListHasItsEntriesThenTheMarkerThenAnEmptyEntry) {
    for (uint32_t list = 0; list < kStrResListCount; ++list) {
        SCOPED_TRACE(list);
        const uint32_t count = kEntryCounts[list];
        EXPECT_EQ(StrRes_EntryCount(list), count);
        // The directory is indexed by list id and each record repeats its id, so a record out of
        // order is caught here even if two lists have equal counts, as lists 28 and 29 do with 12
        // each.
        EXPECT_EQ(StrRes_Directory[list].listId, list);
        EXPECT_STREQ(StrRes_GetText(list, count), "LastData");
        EXPECT_STREQ(StrRes_GetText(list, count + 1), "");
        // Every stored text fits the 256-byte fetch buffer and decodes whole:
        // a text that decoded to nothing would show as an empty alert or menu.
        for (uint32_t index = 0; index < count; ++index) {
            const char* text = StrRes_GetText(list, index);
            // At 255 bytes the terminator takes the last place in the buffer; with one byte more,
            // a fetch would cut the text.
            ASSERT_LE(std::strlen(text), 255u) << "entry " << index;
            // Empty texts are allowed within a list, for example entry 188 of list 8, so only a
            // text that has bytes must decode to something.
            if (*text) {
                EXPECT_FALSE(Utf16Of(list, index).empty()) << "entry " << index;
            }
        }
    }
}

// The values sit on the edges. Lists run from 0 to 30, so kStrResListCount is the first bad id.
// Index 182 of list 0, 192 of list 8 and 6 of list 30 are the first past the empty entry, at count
// + 2. 0xFFFFFFFF would wrap to 0 if 1 were added before comparing, and 0x10000 would turn into
// entry 0 if cut to 16 bits.
TEST(StrRes, OutOfRangeListOrIndexReadsAsEmpty) {
    struct Case {
        uint32_t list, index;
    } cases[] = {
        {kStrResListCount, 0}, {0xFFFFFFFFu, 0}, {0, 182}, {8, 192},
        {30, 6},               {26, 0xFFFFFFFFu}, {13, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << "/" << c.index);
        EXPECT_STREQ(StrRes_GetText(c.list, c.index), "");
        char bytes[16];
        // The nonzero filler shows that GetCString writes a terminator itself for a bad list or
        // index instead of leaving the buffer untouched.
        std::memset(bytes, 'x', sizeof bytes);
        StrRes_GetCString(c.list, c.index, bytes, sizeof bytes, 0);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(Utf16Of(c.list, c.index), u"");
        // A value that is neither a valid position nor -1, so a write of either would show. A
        // search that finds nothing returns false and leaves the caller's variable alone.
        int32_t position = -7;
        EXPECT_FALSE(StrRes_FindChar(u'a', c.list, c.index, &position));
        EXPECT_EQ(position, -7);
    }
    // A list that does not exist has no entries, so a loop up to StrRes_EntryCount does nothing
    // for a bad id.
    EXPECT_EQ(StrRes_EntryCount(kStrResListCount), 0u);
    EXPECT_EQ(StrRes_EntryCount(0xFFFFFFFFu), 0u);
}

// The size is that of the whole buffer, terminator included, so 8 leaves 7 bytes for text and
// gives "That op". The 11 bytes of the build tag fit a size of 12 exactly, with no room left over.
// A size of 1 holds the terminator alone and gives an empty string.
TEST(StrRes, GetCStringCopiesAtMostSizeMinusOneBytesAndTerminates) {
    struct Case {
        uint32_t list, index;
        size_t size;
        const char* expected;
    } cases[] = {
        {8, 7, 8, "That op"},   // the generic message, cut to 7 bytes
        {16, 12, 8, "OK"},      // shorter than the buffer: copied whole
        {26, 4, 12, "MacX_3056_N"},
        {26, 4, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Larger than the largest size in the table, 12, so bytes[c.size] is inside the array and
        // a write just past the stated size can be seen.
        char bytes[32];
        std::memset(bytes, 'x', sizeof bytes);
        StrRes_GetCString(c.list, c.index, bytes, c.size, 1);
        EXPECT_STREQ(bytes, c.expected);
        EXPECT_EQ(bytes[c.size], 'x') << "wrote past the buffer";
    }
}

TEST(StrRes, GetUTF16DecodesAndTruncatesToNMinusOneUnits) {
    struct Case {
        uint32_t list, index;
        size_t n;
        std::u16string expected;
    } cases[] = {
        {3, 31, 256, u"\u2026"},  // the ellipsis is one unit
        {3, 30, 256, u"\u2026"},
        {13, 26, 256, u"0123456789.()\u03C0e"},
        {8, 6, 3, u"Er"},
        {8, 37, 7, u"There\u2019"},  // truncation counts units, not bytes
        {8, 37, 1, u""},
        {8, 31, 256, u"A custom tool with that name already exists.\rDo you want to replace it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << "/" << c.index << " n=" << c.n);
        EXPECT_EQ(Utf16Of(c.list, c.index, c.n), c.expected);
    }
}

// Positions count UTF-16 units from 0. In "Point|a point|point" the bar stands at 5 and again at
// 13, and 5 is given. Pi is at 13 in its text, after ten digits, a period and two parentheses. The
// last row searches "OK", which has no bar.
TEST(StrRes, FindCharGivesThePositionOfTheFirstMatch) {
    struct Case {
        UniChar unit;
        uint32_t list, index;
        bool found;
        int32_t position;
    } cases[] = {
        {u'|', 3, 49, true, 0},       // the variant separator
        {u'|', 0, 6, true, 5},        // "Point|a point|point"
        {u'\u03C0', 13, 26, true, 13},
        {u'\u2026', 3, 31, true, 0},
        {u'|', 16, 12, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << "/" << c.index);
        // Starts at -1, the value expected for no match, since a failed search does not write to
        // it.
        int32_t position = -1;
        EXPECT_EQ(StrRes_FindChar(c.unit, c.list, c.index, &position) != 0, c.found);
        EXPECT_EQ(position, c.position);
    }
}

// The stored entry is compared with a literal and with kStrResBuildTag, so changing the tag means
// changing the string resource, the constant and this test together. The literal also stands in
// the GetCString table above, where its length matters.
TEST(StrRes, BuildTagMatches) {
    EXPECT_STREQ(StrRes_GetText(26, 4), "MacX_3056_N");
    EXPECT_STREQ(StrRes_GetText(26, 4), kStrResBuildTag);
}

// These entries are checked by position: a text inserted or removed earlier in a list shifts the
// later ones and fails here even when the total count is right. The comparison is of UTF-8 bytes,
// so the literals must be compiled as UTF-8 for the curly quotes, the ellipsis and the Greek
// letters to match. Marks such as ^A and ^B and the bars between variants are part of the stored
// text; StrRes_GetText returns them as they are.
TEST(StrRes, FixedEntriesHoldTheirTexts) {
    struct Case {
        uint32_t list, index;
        // An expected empty text can have two reasons. Entry 188 of list 8 and entry 28 of list 20
        // are empty texts inside their lists, while entry 35 of list 5 and entry 12 of list 14 are
        // the empty entry after the marker, at 34 + 1 and 11 + 1.
        const char* text;
    } cases[] = {
        {0, 6, "Point|a point|point"},
        {0, 7, "Points|?|points"},
        {0, 112, "Derivative|a derivative|derivative"},
        {0, 113, "Derivatives|?|derivatives"},
        {1, 18, "Arc Interiors"},
        {1, 50, "Save…"},
        {1, 69, "Undo ^A^B ^C"},
        {1, 279, "Define Custom Transform…"},
        {3, 1, "Construction"},
        {3, 9, "Untitled ^A"},
        {3, 10, "^A copy"},
        {3, 11, "^A copy ^B"},
        {3, 49, "|"},
        {3, 55, "pπPπtθTθ"},
        {3, 63, "^A  → ^B ^C"},
        {8, 6, "Error"},
        {8, 7, "That operation could not complete because an error occurred."},
        {8, 168, "Those two points already define the “^A” transformation.\n\nDo you want to define a duplicate transformation with a new name?"},
        {8, 188, ""},
        {11, 1, " It does not currently exist."},
        {11, 2, " It does not currently exist because ^A does not exist."},
        {11, 19, " It does not currently exist because its parents do not share an endpoint."},
        {12, 165, "To use this tool, click or construct\r^A|b to match ^B ^A ^C."},
        {13, 26, "0123456789.()πe"},
        {13, 27, "+-*/^-"},
        {13, 46, "θ"},
        {16, 10, "Yes"},
        {16, 11, "No"},
        {16, 12, "OK"},
        {16, 13, "Cancel"},
        {16, 20, "Corvantis 5 Preferences"},
        {16, 22, "Tool #^A"},
        {23, 0, ""},
        {23, 1, "help://Reference Center/index.html"},
        {23, 3, "help://Reference Center/menus_trans_rotate.htm"},
        {23, 55, "help://Reference Center/qmx_whatcangowrong.htm"},
        {23, 61, "help://Reference Center/adv_text_lossy.htm"},
        {23, 67, "help://Learning Center/index2.html"},
        {26, 5, "-1 0"},
        {26, 6, "YYY"},
        {5, 35, ""},
        {14, 12, ""},
        {20, 28, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << "/" << c.index);
        EXPECT_STREQ(StrRes_GetText(c.list, c.index), c.text);
    }
    // The key-equivalent row: one character per command id, a space for none.
    const std::string keys = StrRes_GetText(3, 0);
    // Fatal, because the subscripts below reach 123 and could run past a shorter row. The exact
    // length also shows a missing or extra space, which would move the later keys to other command
    // ids.
    ASSERT_EQ(keys.size(), 149u);
    EXPECT_EQ(keys[0], ' ');
    EXPECT_EQ(keys[1], 'M');
    EXPECT_EQ(keys[28], '`');
    EXPECT_EQ(keys[49], ' ');
    EXPECT_EQ(keys[123], '/');
    // Separators that end an italic run, then the capital Greek letters.
    const std::u16string separators = Utf16Of(3, 67);
    // The space at position 13 is itself a separator, and the plus sign occurs twice, at 9 and 17;
    // both count toward the 18.
    EXPECT_EQ(separators.substr(0, 18), u"|()[]{}<>+-*/ =,.+");
    // 24 is the number of Greek capitals: U+0391 to U+03A9 spans 25 code points, of which U+03A2
    // is unassigned.
    EXPECT_EQ(separators.size(), 18u + 24u);
    // U+03A9 is the capital omega, the last letter, so the row is neither cut short nor followed
    // by anything else.
    EXPECT_EQ(separators.back(), u'\u03A9');
}

// Every message row: its code, flags and help state, and its title and
// message as the user reads them.
struct MessageCase {
    TnqErr code;
    // Only 0 and 1 occur below. The value is compared as a whole, so a further bit set in a row
    // would fail the test.
    uint8_t flags;
    // 0 for no help, otherwise an entry of string list 23, which holds help addresses. Code 10 has
    // 61, the text that ends in adv_text_lossy.htm; codes 18 and 19 share 55, the one that ends in
    // qmx_whatcangowrong.htm.
    uint32_t helpState;
    const char* title;
    // Can hold \r or \n as a line break; these are different bytes, so one does not match the
    // other.
    const char* message;
};

// One entry for each row of the program's message table, in ascending order of code with gaps
// between. The test does not need the order, as each entry is looked up by its own code. The codes
// must stay distinct, because the check that the whole table is covered compares only the number
// of rows. The texts must equal the stored ones byte for byte, including curly quotes, double
// spaces and line breaks, so a change to a stored message must be repeated here.
const MessageCase kMessages[] = {
    {1, 1, 0, "Imported Document",
     "This document was created by a previous version of Corvantis and will open as a copy."},
    {3, 1, 0, "Document Notice",
     "This document is unexpectedly missing some supplemental information. It will open as a copy without that information."},
    {4, 1, 0, "Document Notice",
     "This document contains some supplemental information that cannot be read by this version of Corvantis. The document will open as a copy without that information."},
    {5, 1, 0, "Document Notice",
     "Not all of the objects in this document could be fully saved to that file format. To avoid losing work, please resave this document normally as well."},
    {6, 1, 0, "Document Notice",
     "This document is already open in another window. The original document will open as a copy."},
    {7, 1, 0, "Document Notice",
     "This document comes from an older version of Corvantis that cannot read documents created by this version. It will open as a copy."},
    {8, 1, 0, "Document Notice",
     "This document may contain contents that will be lost on conversion to Lyrandel format. Be sure to also Save As a Corvantis document to avoid losing these contents."},
    {10, 1, 61, "Document Notice",
     "Some of the text in this document was not in a recognized format. This document will open as a copy without that text."},
    {11, 1, 0, "Document Notice",
     "Some of the text in this document cannot be saved to that format.  Be sure to also Save As a current Corvantis document to avoid losing these contents."},
    {12, 1, 0, "Document Notice",
     "This document was created by a different version of Corvantis, and contains objects that are not recognized by this version. The document will open as a copy without these objects."},
    {13, 1, 0, "Document Notice",
     "Not all of the objects in this document could be saved to that file format. To avoid losing work, please resave this document normally as well."},
    {14, 1, 0, "Document Notice",
     "Some portions of this document could not be opened. The document was probably created with a later version of Corvantis. The document will open as a copy without that information."},
    {15, 1, 0, "Document Notice",
     "This document contains components (tools, pages, etc.) that cannot be saved to this file format. These components will not be available when this file is reopened."},
    {16, 1, 0, "Corvlet",
     "Your sketch has been successfully converted to Corvlet format.\r\rDo you want to preview the result in your browser?"},
    {17, 1, 56, "Corvlet",
     "Some objects in this sketch are not supported by this version of Corvlet, and will not appear in your applet. (These objects have been selected.)\r\rDo you want to preview the result in your browser?"},
    {18, 1, 55, "Corvlet",
     "Be sure to move your HTML document to a folder containing the Corvlet applet (the qmx5.jar file) before testing it in your browser."},
    {19, 1, 55, "Corvlet",
     "The Corvlet applet (the qmx5.jar file) cannot be created in that location; an older, existing locked file of that name already exists."},
    {22, 0, 0, "Document Problem",
     "Changes cannot be saved to that document because the document or destination is locked. Please unlock it, or choose Save As to save changes to a different location."},
    {24, 0, 0, "Download Problem",
     "That file was not found."},
    {32, 0, 0, "Document Problem",
     "The document name is invalid. Please make sure the document exists and has a valid name."},
    {33, 0, 0, "Document Problem",
     "That document’s previous location is no longer available. Please resave it in a different location."},
    {37, 0, 0, "Document Problem",
     "That document is not a Corvantis document."},
    {38, 0, 0, "Document Problem",
     "That document comes from a different version of Corvantis and cannot be read."},
    {39, 0, 0, "Document Problem",
     "That document appears to be damaged, and cannot be opened."},
    {41, 0, 0, "Document Problem",
     "That document was created by Version 1 or Version 2 of Corvantis. Please open and re-save it with Corvantis Version 3 before opening it with this version of Corvantis."},
    {42, 0, 0, "Document Problem",
     "Scripts from earlier versions of Corvantis cannot be opened in this version. Please re-save the script as a sketch in the earlier version and open the sketch instead."},
    {44, 0, 0, "Document Problem",
     "That document contains no sketches."},
    {100, 0, 0, "Memory",
     "There’s not enough memory available to complete that operation."},
    {102, 0, 0, "Motion",
     "This animation’s path does not currently exist. Restore it by dragging objects or undoing steps before animating."},
    {103, 0, 0, "Motion",
     "One of this animation’s parameters has changed to a calculation that cannot be animated. Restore it by editing the calculation or undoing steps before animating."},
    {104, 0, 0, "Motion",
     "One of this motions’s parameters has changed to a calculation that cannot be moved. Restore it by editing the calculation or undoing steps before moving."},
    {106, 0, 0, "Reflect",
     "You must construct and mark a mirror (line, ray, or segment) before reflecting objects."},
    {107, 0, 0, "Motion",
     "This movement’s destination does not currently exist. Restore it by dragging objects or undoing steps before moving."},
    {108, 0, 0, "Motion",
     "This button’s moving point does not currently exist. Restore it by dragging objects or undoing steps before moving."},
    {109, 0, 0, "Motion",
     "This button’s moving parameter does not currently exist. Restore it by dragging objects or undoing steps before moving."},
    {110, 0, 0, "Motion",
     "Nothing will move now, because this button’s points are already at their destinations."},
    {111, 0, 0, "Motion",
     "Nothing will move now, because this button’s parameters already have their destination values."},
    {113, 0, 0, "Locus",
     "That selection does not define a locus."},
    {114, 0, 0, "Split/Merge",
     "The children of that point cannot be split apart."},
    {115, 0, 0, "Cannot Rotate",
     "Rotation by a zero angle has no effect. Please use a different angle."},
    {116, 0, 0, "Cannot Dilate",
     "Dilation by a zero ratio dilates all objects to a point. Please use a different ratio."},
    {117, 0, 0, "Cannot Dilate",
     "Dilation by an infinite ratio cannot be done. Please use a different ratio."},
    {118, 0, 0, "Undefined Angle",
     "The marked angle is currently undefined. Do you want to construct the image anyway, in case it exists in the future?"},
    {119, 0, 0, "Undefined Scale Factor",
     "The marked scale factor is currently undefined. Do you want to construct the dilated image anyway, in case it exists in the future?"},
    {120, 0, 3, "Center Doesn’t Exist",
     "The marked center point does not currently exist. Do you want to construct the image anyway, in case it exists in the future?"},
    {121, 0, 0, "Undefined Distance",
     "The marked distance measurement does not currently exist. Do you want to construct the translated image anyway, in case it exists in the future?"},
    {122, 0, 0, "Undefined Vector",
     "The marked vector does not currently exist. Do you want to construct the translated image anyway, in case it exists in the future?"},
    {123, 0, 0, "Mirror Doesn’t Exist",
     "The mirror does not currently exist. Do you want to construct the reflected image anyway, in case it exists in the future?"},
    {124, 0, 0, "Transforming Center Only",
     "Only the marked center point is selected. The center cannot be rotated or dilated about itself."},
    {125, 0, 0, "Reflecting Mirror Only",
     "Only the marked mirror is selected. The mirror cannot be reflected across itself."},
    {126, 0, 0, "Merged Text",
     "You cannot edit text while it’s merged to a point. Do you want to return to the original text that was merged?"},
    {127, 1, 0, "Broken Link",
     "The glimtext on your clipboard describes objects in a different sketch. These links will no longer be “hot” when pasted here in this sketch."},
    {128, 1, 0, "Units Warning",
     "Changing a calculation’s dimension may affect existing objects that depend on the dimension of the result."},
    {129, 0, 0, "New Coordinate System",
     "You already have a coordinate system. Do you really want to construct a new one?"},
    {130, 0, 0, "New Coordinate System",
     "You already have a coordinate system. Do you really want to construct a new one? Click Yes to create a new coordinate system, or No to show the existing one."},
    {131, 0, 0, "Text Tool",
     "Coordinate and equation text is determined by the measured object, and cannot be edited."},
    {134, 1, 0, "Derivatives",
     "One or more of your derivatives are too complex to differentiate exactly. Such functions will be defined as approximate derivatives, instead."},
    {135, 1, 0, "Derivatives",
     "One or more of your derivatives appears to be undefined. Such functions will be defined as approximate derivatives, instead."},
    {136, 1, 0, "Derivatives",
     "Differentiation was interrupted. One or more of your derivatives will be defined as approximate derivatives, instead."},
    {137, 0, 0, "Derivatives",
     "That function is the derivative of another function and cannot be edited directly. To change it, edit or change the function it differentiates."},
    {138, 0, 0, "Error",
     "The selected objects cannot be dragged."},
    {139, 1, 0, "Restart Needed",
     "You must quit and restart Corvantis for your changed screen resolution to take effect."},
    {141, 0, 0, "Fixed Unit Length",
     "This axis is defined by a specific unit length and cannot be rescaled by dragging. Change objects defining the coordinate system to change the unit length of the axis."},
    {142, 1, 0, "Trigonometric Functions",
     "Trig function angles repeat every 2π units in radians, or every 360 units in degrees. Would you like to switch your preferred angle units from degrees to radians?\r\r(You can also switch units yourself using Preferences.)"},
    {143, 1, 0, "Trigonometric Functions",
     "Would you like to switch your preferred angle units from degrees to radians, to match this trigonmetric axis?\r\r(You can also switch units yourself using Preferences.)"},
    {144, 1, 0, "Trigonometric Functions",
     "Standard derivative definitions of trigonometric functions require radian angle units. Would you like to switch your preferred angle units from degrees to radians?\r\r(You can also switch units yourself using Preferences.)"},
    {145, 0, 0, "Missing Destination Images",
     "Before iterating, construct destination points that depend on selected points to define their first iterated images."},
    {146, 0, 0, "Missing Destination Images",
     "Before iterating, calculate destination values that depend on selected values to define their first iterated images."},
    {147, 0, 0, "Missing Destination Images",
     "Before iterating, create destination points and values that depend on selected pre-images to define their first iterated images."},
    {148, 1, 0, "Conflicting Pre-Images",
     "You cannot iterate points constructed on objects while also iterating those objects. (These points will not appear as pre-images.)"},
    {149, 0, 0, "Presentation",
     "Link action buttons can only be presented at the end of a sequential presentation."},
    {150, 0, 0, "Presentation",
     "Links to URLs cannot be presented by a presentation button."},
    {151, 1, 0, "Custom Tools",
     "Changes to Tool Folder tools will not be saved when you exit Corvantis. \r\rTo save such changes, open the document and edit it directly; or copy the edited tool into an open document using Document Options."},
    {152, 0, 0, "Plot Value",
     "That value is currently outside the plottable domain of that object.\n\nDo you want to plot it anyway, in case the value changes in the future?"},
    {153, 0, 0, "Plot Value",
     "That value is not within the plottable domain of any of those objects.\n\nDo you want to plot them anyway, in case the value changes in the future?"},
    {154, 0, 0, "Plot Value",
     "Those values are not within the plottable range of that object.\n\nDo you want to plot them anyway, in case the values change in the future?"},
    {155, 0, 0, "Missing Function",
     "This command plots a curve defined parametrically by a pair of given functions. But no functions are visible in your sketch.\n\nChoose New Function (in the Number Menu) to define one or more functions before plotting pairs of functions as parametric curves."},
    {156, 1, 0, "Document Access",
     "Some objects in this sketch are not supported by this version of Corvlet, and will not appear in your applet. Be sure to move your HTML document to a folder containing the Corvlet applet (the qmx5.jar file) before testing it in a browser."},
    {200, 0, 0, "Custom Tool",
     "Your selection does not define a tool. Select the tool’s initial objects and objects constructed by them."},
    {201, 0, 0, "Custom Tool",
     "Your selection defines one or more objects that do not presently exist. Do you want to include these objects’ definition in your custom tool?"},
    {202, 0, 0, "Step-By-Step Warning",
     "This step cannot be constructed, because the objects on which it depends are not distinct. (Applying the tool to selections that do not depend on each other will produce distinct objects.)"},
    {204, 0, 0, "Custom Tool",
     "That tool is not available (its document is missing)."},
    {205, 1, 0, "Duplicate Name",
     "A custom tool with that name already exists.\rDo you want to replace it?"},
    {207, 1, 0, "Document Access",
     "Example Tools cannot be created in that location, either because the chosen Tool Folder is locked or because it already contains locked older Example Tools."},
    {400, 0, 0, "Broken Link",
     "This button links to a page that is missing from this document."},
    {403, 0, 0, "Link Failed",
     "That URL cannot be opened in a browser."},
    {404, 0, 0, "Download Problem",
     "That URL cannot currently be accessed."},
    {405, 0, 0, "Download Problem",
     "That is not a valid URL."},
    {406, 0, 0, "Download Problem",
     "The network is unavailable."},
    {407, 0, 0, "Download Problem",
     "That server is unavailable."},
    {408, 0, 0, "Download Problem",
     "That URL was not found on its server."},
    {409, 0, 0, "Download Problem",
     "That URL is unavailable; the server timed out."},
    {410, 0, 0, "Broken Link",
     "Your changes will remove a page referred to by one or more Link buttons. These buttons will no longer work. Do you really want to make the changes?"},
    {411, 0, 0, "Pages Removed",
     "Your changes will permanently remove one or more pages from this document. Removed pages cannot be retrieved. Do you really want to make this change?"},
    {412, 0, 0, "Link Failed",
     "A sketchdoc:// URL cannot be opened until after the document has been saved to establish a base location."},
    {413, 0, 0, "Download Problem",
     "That URL does not appear to contain a browsable remote document index."},
    {414, 0, 0, "Download Problem",
     "That remote document index has incorrect syntax, or is corrupt."},
    {416, 0, 0, "Help Not Found",
     "Corvantis Help cannot be found. Please reinstall Corvantis to access it."},
    {418, 0, 0, "Sound Problem",
     "Your computer encountered a problem playing this sound."},
    {419, 0, 0, "Sound Problem",
     "That function does not appear to oscillate, and so is not likely to be audible. Are you sure you want to create a sound button to hear it?"},
    {420, 0, 0, "Sound Problem",
     "That function currently appears to oscillate very slowly (beneath the range of hearing). Are you sure you want to create a sound button to hear it?"},
    {421, 0, 0, "Sound Problem",
     "That function currently may be too quiet to hear. Are you sure you want to create a sound button to hear it?"},
    {422, 1, 0, "Sound Problem",
     "That function’s amplitude (volume) is consistently greater than the maximum value of 1.0, and will be clipped (limited) to the maximum."},
    {423, 0, 0, "Data-Defined Function",
     "You cannot edit this function’s equation, because it is defined by data rather than by an equation. Change the original data to change the function’s values."},
    {424, 0, 0, "Data-Defined Function",
     "This picture’s border is a solid rectangle, so its height is the same as its top edge. For a more interesting height function, use a non-rectangular picture.\r\rDo you want to continue defining a function from this picture?"},
    {425, 0, 0, "Plot Table Data",
     "That table’s columns do not contain plottable numeric data."},
    {426, 0, 0, "Custom Transform",
     "Your selected object is part of the definition of that transformation; it cannot itself be transformed by that custom transformation."},
    {427, 0, 0, "Custom Transform",
     "Your selected objects are part of the definition of that transformation; they cannot themselves be transformed by that custom transformation."},
    {428, 0, 0, "Custom Transform",
     "Your sketch has been edited so that the points defining this transformation no longer relate to each other, leaving it undefined.\n\nYou can fix this by undoing your changes, or choose Edit Custom Transforms to remove the transformation."},
    {429, 0, 0, "Custom Transform",
     "Your sketch has been edited so that the points defining this transformation no longer exist in the sketch, leaving it undefined.\n\nYou can fix this by undoing your changes, or choose Edit Custom Transforms to remove the transformation."},
    {430, 0, 0, "Custom Transform",
     "Objects transformed by that transformation do not generally appear to exist in your current sketch.\n\nDo you want to define this transformation anyway, in case they exist in the future?"},
    {431, 0, 0, "Custom Transform",
     "Objects transformed by that transformation do not generally appear to exist in your current sketch.\n\nDo you want to apply this transformation anyway, in case they exist in the future?"},
    {432, 0, 0, "Custom Transform",
     "That transformation appears to collapse all pre-images to a single image point in your current sketch.\n\nDo you want to define this transformation anyway, in case your sketch changes in the future?"},
    {433, 0, 0, "Custom Transform",
     "That transformation appears to collapse all pre-images to a single image point in your current sketch.\n\nDo you want to apply this transformation anyway, in case your sketch changes in the future?"},
    {434, 1, 0, "Custom Transform",
     "That name is already used by another custom transform. Please choose a unique name."},
    {435, 0, 0, "Picture Problem",
     "Your selected picture does not currently intersect the selected polygon, so the cropped result is currently undefined.\n\nDo you want to construct it anyway, in case they intersect in the future?"},
    {436, 0, 0, "Circular Definition",
     "An action button cannot be redefined in terms of any objects that the button itself defines."},
    {437, 0, 0, "Printing Problem",
     "Corvantis was unable to print this document."},
    {438, 0, 0, "Printing Problem",
     "This sketch contains no printable objects."},
    {439, 1, 0, "Document Access",
     "The requested file could not be created, because it could not be found.\n\nPlease reinstall Corvantis to access it."},
    {440, 1, 0, "Document Access",
     "The requested file could not be created, because it could not be written to its intended destination."},
};

// Goes from a code to its row, from the row to two indices into list 8, and from there to the
// texts. Because the rows hold indices, a string inserted into list 8 can give a code the wrong
// message while the row itself is unchanged; comparing the final texts catches that.
TEST(TnqErrMessageTable, EveryCodeShowsItsTitleAndMessage) {
    // Since the codes in kMessages are distinct and each must find a row with that same code,
    // equal counts mean that no row of the table is left out. A new message therefore needs an
    // entry in kMessages before this test compiles.
    static_assert(sizeof kMessages / sizeof kMessages[0] == kTnqErrMessageRowCount);
    for (const MessageCase& c : kMessages) {
        // Adds the code to a failure report, since the same checks run for every entry.
        SCOPED_TRACE(c.code);
        const TnqErrMessageRow* row = TnqErr_FindRow(c.code);
        // Fatal, because the row is read through this pointer below.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code, c.code);
        EXPECT_EQ(row->flags, c.flags);
        EXPECT_EQ(row->helpState, c.helpState);
        // StrRes_EntryCount leaves out the marker and the empty entry, so with 190 texts in list 8
        // the highest valid index is 189. An index of 190 would show "LastData" as the title.
        EXPECT_LT(row->titleIndex, StrRes_EntryCount(8));
        EXPECT_LT(row->messageIndex, StrRes_EntryCount(8));
        EXPECT_STREQ(StrRes_GetText(8, row->titleIndex), c.title);
        EXPECT_STREQ(StrRes_GetText(8, row->messageIndex), c.message);
        // 0 is skipped because entry 0 of list 23 is an empty text. A number beyond the marker
        // also reads as empty, so this one check catches both a blank address and an index that
        // far out of range.
        if (c.helpState) {
            EXPECT_STRNE(StrRes_GetText(23, c.helpState), "");
        }
    }
}

// The codes lie in gaps and at the ends of the table: 0 before the first code, 2, 9, 20 and 105
// between existing ones, such as 104 and 106, 441 just after the last code 440, and the largest
// 32-bit value. A search that settled for the closest row would fail here. Callers must be ready
// for null, since not every code has a message.
TEST(TnqErrMessageTable, CodesWithoutARowFindNone) {
    for (TnqErr code : {0u, 2u, 9u, 20u, 105u, 441u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TnqErr_FindRow(code), nullptr);
    }
}

}  // namespace
