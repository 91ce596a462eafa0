// The whole catalogue over a handful of selections: every command's
// enabled state, title and title format as the catalogue gives them.
//
// The catalogue's rules are read here from their written form and decided
// over the same selection summary, independently of the rule bytes; a
// command whose action is not in yet is expected disabled.  The commands
// that are not rule-driven have their expected state written out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "engine/commands/uic_local.h"
#include "engine/core/merge.h"
#include "tests/engine/commands/catalogue_lines.h"
#include "tests/engine/commands/commands_fixture.h"

namespace {

using commands_testing::CommandsTest;
using commands_testing::Title;

struct Expected {
    bool enabled = false;
    std::string title;  // the text of string list 1; "" for title 0
    uint32_t format = 0;
    bool checkFormat = true;
};

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        const size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos) return parts;
        at = next + separator.size();
    }
}

uint32_t Count(uint32_t genus) { return UIC_Summary().count[genus]; }

bool PassesTest(uint32_t value, const std::string& op, uint32_t k) {
    if (op == "=") return value == k;
    if (op == "≥") return value >= k;
    return value <= k;
}

// One condition of the catalogue's notation over the present summary.
bool Holds(const std::string& c, int32_t entry) {
    std::smatch m;
    if (std::regex_match(c, m, std::regex(R"((!?)flag(\d+))")))
        return UIC_GetSelectionFlag(std::stoul(m[2])) != (m[1] == "!");
    if (std::regex_match(c, m, std::regex(R"((!?)pred(\d+))")))
        return UIC_Predicate(std::stoul(m[2]), entry) != (m[1] == "!");
    if (std::regex_match(c, m, std::regex(R"(isect=(\d+))")))
        return UIC_SelectionIntersectionCount() == std::stoi(m[1]);
    if (std::regex_match(c, m, std::regex(R"(\(([#\d+]+)\)(≥)(\d+))"))) {
        uint32_t sum = 0;
        for (const std::string& g : Split(m[1], "+")) sum += Count(std::stoul(g.substr(1)));
        return PassesTest(sum, m[2], std::stoul(m[3]));
    }
    if (std::regex_match(c, m, std::regex(R"(#(\d+)=(#[#\d+]+))"))) {
        uint32_t sum = 0;
        for (const std::string& term : Split(m[2], "+"))
            sum += term[0] == '#' ? Count(std::stoul(term.substr(1))) : std::stoul(term);
        return Count(std::stoul(m[1])) == sum;
    }
    if (std::regex_match(c, m, std::regex(R"(#(\d+)(=|≥|≤)(\d+))")))
        return PassesTest(Count(std::stoul(m[1])), m[2], std::stoul(m[3]));
    ADD_FAILURE() << "condition " << c;
    return false;
}

// The style items are enabled when any style of their set is present.
void StyleExpectation(uint32_t command, Expected* e) {
    const UIC_SelectionSummary& s = UIC_Summary();
    const uint8_t* set = command <= 89 ? s.lineStroke : command <= 93 ? s.lineWidth : s.pointStyle;
    const uint32_t size = command <= 89 ? 3 : 4;
    bool any = false;
    for (uint32_t i = 0; i < size; ++i) any = any || set[i];
    e->enabled = any && !s.flag[kUICFlagNoSketch];
}

// The result of the first clause that holds.
Expected Decide(const CatalogueLine& line, int32_t entry) {
    const bool noSketch = UIC_GetSelectionFlag(kUICFlagNoSketch) && line.command != 105;
    for (const std::string& clause : Split(line.text, " | ")) {
        std::string result = clause;
        bool conditional = clause[0] == '[';
        if (conditional) {
            const size_t close = clause.find("] ");
            bool holds = !noSketch;
            for (const std::string& c : Split(clause.substr(1, close - 1), ", "))
                holds = holds && Holds(c, entry);
            if (!holds) continue;
            result = clause.substr(close + 2);
        } else {
            result = clause.substr(5);  // after "else "
        }
        Expected e;
        std::smatch m;
        if (std::regex_match(result, m, std::regex(R"re("(.*)" style item b=(\d))re"))) {
            // The item's title is its own; which mark it shows is the style
            // items' test.
            e.title = Title(line.command + 93);
            e.checkFormat = false;
            StyleExpectation(line.command, &e);
            return e;
        }
        const std::regex form(R"re((?:"(.*?)"|title (\d+))(?: fmt (\d+))?\s*(?:⇒ (\d+)/(\S+)|off.*))re");
        if (!std::regex_match(result, m, form)) {
            ADD_FAILURE() << "result " << result;
            return e;
        }
        e.title = m[1].matched ? m[1].str() : Title(std::stoul(m[2]));
        e.format = m[3].matched ? std::stoul(m[3]) : 0;
        if (m[4].matched && !noSketch) {
            uint64_t argument = std::stoul(m[5], nullptr, 0);
            if (UIC_GetDescriptor(line.command)->flags & kUICFlagContextFromArgument)
                argument = (argument & ~uint64_t{0xC000}) | ((argument & 0xC000) << 16);
            e.enabled = UIC_ActionAvailable(std::stoul(m[4]), argument);
        }
        return e;
    }
    ADD_FAILURE() << "no clause holds for " << line.command;
    return Expected{};
}


class UICCatalogueTable : public CommandsTest {
protected:
    // The commands that are not rule-driven, as the present state gives them.
    Expected Fixed(uint32_t command) {
        Expected e;
        auto is = [&](bool enabled, uint32_t title) {
            e.enabled = enabled;
            e.title = Title(title);
            return e;
        };
        switch (command) {
            case 15: return is(true, 44);     // Quit
            case 16: return is(true, 45);     // Open…: the application's own
            case 17: return is(false, 46);    // the online services are not in yet
            case 18: return is(false, 47);
            case 19: return is(false, 51);    // Save: no book
            case 20: return is(false, 52);    // Save As…
            case 23: return is(sketch->numUserHiddenGObjs != 0, 66);
            case 24: return is(true, 64);     // New Sketch
            case 25: return is(false, 68);    // Undo: nothing recorded
            case 26: return is(false, 70);
            case 27: {
                uint32_t t = 72, f = 0, slot = 0, a = 0;
                const bool offered = sketch->firstSelGObj && Merge_GetMenuStateForKeys(0, &t, &f, &slot, &a);
                if (!offered) t = 72;
                is(offered && UIC_ActionAvailable(slot, a), t);
                e.format = offered ? f : 0;
                return e;
            }
            case 33: return is(true, 89);     // About
            case 48: return is(true, 258);    // Select All
            case 54: return is(false, 124);   // Link…: action buttons are not in yet
            case 59: return is(false, 134);   // Show Grid: the Graph commands are not in yet
            case 71: return is(false, 157);   // Erase Traces: no traces
            case 82: return is(true, 177);    // Show Toolbox
            case 99: return is(true, 237);    // Show Text Palette
            case 101: return is(false, 201);  // Close: no book
            case 107: return is(false, 194);  // Document Options…
            case 108: return is(true, 195);   // Page Setup…, Print Preview…, Print…:
            case 109: return is(true, 196);   // the application's own
            case 110: return is(true, 202);
            case 122: return is(false, 226);  // New Parameter…
            case 128: return is(UIC_ArrangeWouldMove(0), 263);
            case 129: return is(UIC_ArrangeWouldMove(1), 264);
            case 147: return is(false, 257);  // Plot Parametric Curve…
            default: break;
        }
        if (command >= 140 && command <= 145) return is(false, 269 + (command - 140));  // no path markers
        // Procedures whose owners are not in yet: the item keeps its title
        // (none was pushed) and stays disabled.
        return is(false, 0);
    }

    void ExpectCatalogue(const char* what) {
        SCOPED_TRACE(what);
        UIC_FlushPendingUpdates();
        for (const CatalogueLine& line : kCatalogueLines) {
            int32_t entry = -1;
            ASSERT_TRUE(UIC_FindEntryForCommand(line.command, &entry));
            const State got = StateOf(line.command);
            const bool rule = line.text[0] == '[' || std::strncmp(line.text, "else", 4) == 0;
            const Expected want = rule ? Decide(line, entry) : Fixed(line.command);
            EXPECT_EQ(got.enabled != 0, want.enabled) << "command " << line.command << " " << want.title;
            EXPECT_EQ(Title(got.title), want.title) << "command " << line.command;
            if (want.checkFormat) {
                EXPECT_EQ(got.format, want.format) << "command " << line.command;
            }
        }
    }

    // The state of a command as a pinned check.
    void ExpectCommand(uint32_t command, bool enabled, const char* title, uint32_t format = 0) {
        const State s = StateOf(command);
        EXPECT_EQ(s.enabled != 0, enabled) << command;
        EXPECT_EQ(Title(s.title), title) << command;
        EXPECT_EQ(s.format, format) << command;
    }
};

TEST_F(UICCatalogueTable, Nothing) {
    RegisterAll();
    ExpectCatalogue("nothing selected");
    ExpectCommand(22, false, "Hide Objects");
    ExpectCommand(3, false, "Segment");
    ExpectCommand(123, false, "Label…");
    ExpectCommand(29, false, "Trace");
}

TEST_F(UICCatalogueTable, OnePoint) {
    RegisterAll();
    Select({FreePoint(100, 100)});
    ExpectCatalogue("one point");
    ExpectCommand(22, true, "Hide ^A", kUICFormatGenus);
    ExpectCommand(74, true, "Mark Center");
    ExpectCommand(29, true, "Trace ^A", kUICFormatGenus);
    ExpectCommand(73, true, "Show Label");
    ExpectCommand(83, true, "Abscissa (x)");
    ExpectCommand(32, true, "Delete ^A", kUICFormatGenus);
}

TEST_F(UICCatalogueTable, TwoPoints) {
    RegisterAll();
    Select({FreePoint(100, 100), FreePoint(200, 150)});
    ExpectCatalogue("two points");
    ExpectCommand(3, true, "Segment");
    ExpectCommand(69, true, "Line");
    ExpectCommand(70, true, "Ray");
    ExpectCommand(7, true, "Circle by Center+Point");
    ExpectCommand(14, true, "Mark Vector");
    ExpectCommand(73, true, "Show Labels");
}

TEST_F(UICCatalogueTable, TwoPointsAtOnePlace) {
    RegisterAll();
    Select({FreePoint(100, 100), FreePoint(100, 100)});
    ExpectCatalogue("two points at one place");
    for (uint32_t c : {3u, 69u, 70u, 7u}) EXPECT_FALSE(StateOf(c).enabled) << c;
}

TEST_F(UICCatalogueTable, APointAndASegment) {
    RegisterAll();
    Select({FreePoint(100, 100), Segment(FreePoint(0, 0), FreePoint(200, 0))});
    ExpectCatalogue("a point and a segment");
    ExpectCommand(4, true, "Parallel Line");
    ExpectCommand(5, true, "Perpendicular Line");
    ExpectCommand(8, true, "Circle by Center+Radius");
    ExpectCommand(1, false, "Midpoint");
}

TEST_F(UICCatalogueTable, ThreePoints) {
    RegisterAll();
    Select({FreePoint(0, 0), FreePoint(100, 0), FreePoint(50, 80)});
    ExpectCatalogue("three points");
    ExpectCommand(3, true, "Segments");
    ExpectCommand(9, true, "^A Interior", kUICFormatPolygonName);
    ExpectCommand(6, true, "Angle Bisector");
    ExpectCommand(116, true, "Arc through 3 Points");
    ExpectCommand(14, true, "Mark Angle");
}

TEST_F(UICCatalogueTable, ThreeCollinearPoints) {
    RegisterAll();
    Select({FreePoint(0, 0), FreePoint(100, 0), FreePoint(50, 0)});
    ExpectCatalogue("three collinear points");
    ExpectCommand(77, true, "Mark Ratio");
    ExpectCommand(14, true, "Mark Ratio");
    ExpectCommand(116, false, "Arc through 3 Points");
}

TEST_F(UICCatalogueTable, TwoCircles) {
    RegisterAll();
    Select({Circle({100, 100}, 50), Circle({150, 100}, 50)});
    ExpectCatalogue("two circles");
    ExpectCommand(2, true, "Intersections");
    ExpectCommand(9, true, "Circle Interiors");
    ExpectCommand(0, true, "Points on ^A", kUICFormatGenus);
}

TEST_F(UICCatalogueTable, APolygon) {
    RegisterAll();
    Select({Polygon({{0, 0}, {100, 0}, {0, 100}})});
    ExpectCatalogue("a polygon");
    ExpectCommand(0, true, "Point On Perimeter");
    ExpectCommand(36, true, "Perimeter");
    ExpectCommand(128, false, "Bring to Front");
}

TEST_F(UICCatalogueTable, AHiddenObject) {
    RegisterAll();
    FreePoint(100, 100, 1);
    ExpectCatalogue("a hidden object, nothing selected");
    ExpectCommand(23, true, "Show All Hidden");
    ExpectCommand(22, false, "Hide Objects");
}

TEST_F(UICCatalogueTable, NoSketch) {
    RegisterAll();
    Sketch_SetCurrent(nullptr, nullptr);
    Sketch* front = sketch;
    // The front sketch goes away: no sketch is current for the refresh.
    sketch = Sketch_New(0, nullptr);
    Sketch_SetCurrent(sketch, nullptr);
    Sketch_Dispose(front);
    Sketch_SetCurrent(nullptr, nullptr);
    UIC_InvalidateGroups(0x1FFFF);
    UIC_FlushPendingUpdates();
    EXPECT_TRUE(UIC_GetSelectionFlag(kUICFlagNoSketch));
    ExpectCommand(22, false, "Hide Objects");
    ExpectCommand(0, false, "Point on Object");
    ExpectCommand(3, false, "Segment");
    ExpectCommand(108, false, "Page Setup…");
    ExpectCommand(15, true, "Quit");
    Sketch_SetCurrent(sketch, nullptr);
}

}  // namespace
