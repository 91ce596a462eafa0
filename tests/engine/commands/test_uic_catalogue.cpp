// The catalogue of the 149 commands: every descriptor and every enable rule
// against the catalogue as it is read, and the menu-code table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "engine/base/strres.h"
#include "engine/commands/uic.h"
#include "tests/engine/commands/catalogue_lines.h"

namespace {

std::string Decode(uint32_t command) {
    char buffer[2048];
    const size_t length = UIC_DecodeRule(command, buffer, sizeof buffer);
    EXPECT_LT(length, sizeof buffer);
    return buffer;
}

bool IsRuleText(const char* text) { return text[0] == '[' || std::strncmp(text, "else", 4) == 0; }

TEST(UICCatalogue, HoldsEveryCommandOnce) {
    ASSERT_EQ(std::size(kCatalogueLines), kUICCommandCount);
    for (uint32_t c = 0; c < kUICCommandCount; ++c) EXPECT_EQ(kCatalogueLines[c].command, c);
    EXPECT_EQ(UIC_GetDescriptor(kUICNoCommand), nullptr);
    EXPECT_EQ(UIC_GetDescriptor(0xFFFFFFFF), nullptr);
}

// Each rule written back in the catalogue's notation reads as the catalogue
// gives it: conditions, titles (from string list 1), formats, slots and
// arguments.
TEST(UICCatalogue, EveryRuleDecodesToTheCatalogue) {
    uint32_t rules = 0;
    for (const CatalogueLine& line : kCatalogueLines) {
        if (!IsRuleText(line.text)) {
            EXPECT_EQ(Decode(line.command), "") << line.command;
            continue;
        }
        ++rules;
        EXPECT_EQ(Decode(line.command), line.text) << "command " << line.command;
    }
    EXPECT_EQ(rules, 107u);
}

TEST(UICCatalogue, DescriptorsCarryGroupFlagsAndUpdateProcedure) {
    const std::map<std::string, uint8_t> procedures = {
        {"UndoRedo", kUICUpdateUndoRedo},     {"SplitMerge", kUICUpdateSplitMerge},
        {"Toolbox", kUICUpdateToolbox},       {"SelectAll", kUICUpdateSelectAll},
        {"GridForm", kUICUpdateGridForm},     {"ShowGrid", kUICUpdateShowGrid},
        {"ShowAllHidden", kUICUpdateShowAllHidden}, {"EraseTraces", kUICUpdateEraseTraces},
        {"SnapPoints", kUICUpdateSnapPoints}, {"TextPalette", kUICUpdateTextPalette},
        {"Save", kUICUpdateSave},             {"SaveAs", kUICUpdateSaveAs},
        {"Close", kUICUpdateClose},           {"Preferences", kUICUpdatePreferences},
        {"Paste", kUICUpdatePaste},           {"Arrange", kUICUpdateArrange},
        {"ArrowStyle", kUICUpdateArrowStyle}, {"EditCustomTransforms", kUICUpdateEditCustomTransforms},
    };
    const std::regex fixed(R"(update procedure (\d+), slot (\d+), argument = command id)");
    const std::regex proc(R"(`UIC_(\w+)_updateProc`, param (\d+))");
    for (const CatalogueLine& line : kCatalogueLines) {
        const UIC_CommandDescriptor* d = UIC_GetDescriptor(line.command);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->group, line.group) << line.command;
        EXPECT_EQ(d->flags, line.flags) << line.command;
        std::cmatch m;
        if (IsRuleText(line.text)) {
            EXPECT_EQ(d->updateProc, kUICUpdateRule) << line.command;
        } else if (std::regex_match(line.text, m, fixed)) {
            EXPECT_EQ(d->updateProc, std::stoul(m[1]) == 0 ? kUICUpdateFixed : kUICUpdateFixedIfSketch);
            const uint32_t param = static_cast<uint16_t>(d->param);
            EXPECT_EQ(param & 127, std::stoul(m[2])) << line.command;
            // The title is the command's name.
            EXPECT_STREQ(StrRes_GetText(1, param >> 7), line.name) << line.command;
        } else {
            ASSERT_TRUE(std::regex_match(line.text, m, proc)) << line.text;
            ASSERT_TRUE(procedures.count(m[1])) << m[1];
            EXPECT_EQ(d->updateProc, procedures.at(m[1])) << line.command;
            EXPECT_EQ(d->param, std::stoi(m[2])) << line.command;
        }
    }
}

// One copy of each distinct rule, in command order: the eleven style items
// share one, and every rule ends with its unconditional clause before the
// next one starts.
TEST(UICCatalogue, RuleAreaHoldsEachDistinctRuleOnce) {
    size_t size = 0;
    const uint8_t* area = UIC_RuleArea(&size);
    ASSERT_NE(area, nullptr);
    std::set<int16_t> offsets;
    int16_t last = -1;
    for (uint32_t c = 0; c < kUICCommandCount; ++c) {
        const UIC_CommandDescriptor* d = UIC_GetDescriptor(c);
        if (d->updateProc != kUICUpdateRule) continue;
        ASSERT_GE(d->param, 0);
        ASSERT_LT(static_cast<size_t>(d->param), size);
        if (!offsets.count(d->param)) {
            EXPECT_GT(d->param, last) << "rules are laid out in command order";
            last = d->param;
        }
        offsets.insert(d->param);
    }
    for (uint32_t c = 88; c <= 97; ++c) EXPECT_EQ(UIC_GetDescriptor(c)->param, UIC_GetDescriptor(87)->param);
    // 107 rule-driven commands, the eleven style items sharing one rule.
    EXPECT_EQ(offsets.size(), 107u - 10u);
    // The rules tile the area: each starts where the one before ended.
    size_t at = 0;
    for (int16_t offset : offsets) {
        EXPECT_EQ(static_cast<size_t>(offset), at);
        // Walk the clauses up to the unconditional one.
        while (at < size) {
            const size_t length = area[at];
            ASSERT_GE(length, 2u);
            const bool unconditional = area[at + 1] == 0 || area[at + 1] == 9;
            at += length;
            if (unconditional) break;
        }
    }
    EXPECT_EQ(at, size);
}

TEST(UICCatalogue, DecoderNeverWritesPastItsBuffer) {
    char small[8];
    std::memset(small, 'x', sizeof small);
    const size_t full = UIC_DecodeRule(0, small, 5);
    EXPECT_GT(full, 5u);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(small[5], 'x');
    EXPECT_EQ(UIC_DecodeRule(0, nullptr, 0), full);
    EXPECT_EQ(UIC_DecodeRule(kUICNoCommand, small, sizeof small), 0u);
}

// Codes 0..145 of the menu resource: each command but the six arrowhead
// items has exactly one code; codes past the table are no command.
TEST(UICCatalogue, MenuCodesNameEveryMenuCommandOnce) {
    std::map<uint32_t, uint32_t> codeOf;
    uint32_t none = 0;
    for (uint32_t code = 0; code < 146; ++code) {
        uint32_t command = 0;
        if (!UIC_CommandForMenuCode(code, &command)) {
            EXPECT_EQ(command, kUICNoCommand);
            ++none;
            continue;
        }
        EXPECT_FALSE(codeOf.count(command)) << "command " << command << " twice";
        codeOf[command] = code;
    }
    EXPECT_EQ(none, 3u);
    for (uint32_t c = 0; c < kUICCommandCount; ++c)
        EXPECT_EQ(codeOf.count(c), c >= 140 && c <= 145 ? 0u : 1u) << c;
    for (uint32_t c = 0; c <= 16; ++c) EXPECT_EQ(codeOf[c], c);
    EXPECT_EQ(codeOf[19], 17u);
    EXPECT_EQ(codeOf[17], 139u);
    EXPECT_EQ(codeOf[18], 145u);
    uint32_t command = 0;
    EXPECT_FALSE(UIC_CommandForMenuCode(146, &command));
    EXPECT_FALSE(UIC_CommandForMenuCode(0xFFFFFFFF, &command));
    EXPECT_EQ(command, kUICNoCommand);
}

}  // namespace
