// Help and web links: the version-query keys, percent-encoding, the help
// pages of string list 23 and the Help menu table of string list 24.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/strres.h"
#include "engine/documents/url.h"
#include "platform/hooks.h"
#include "platform/file.h"
#include "platform/responder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::U;
using testing_support::Utf8;

std::string Expand(const char* link, size_t capacity = kUrlLinkCapacity, Bool present = 0,
                   uint32_t* appended = nullptr) {
    std::u16string buffer(capacity + 8, u'#');  // guard units after the capacity
    const std::u16string text = U(link);
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = 0;
    const uint32_t n = Url_ExpandQueryKeys(buffer.data(), capacity, present);
    if (appended) *appended = n;
    for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << "written past the capacity";
    return Utf8(buffer.c_str());
}

// The six keys P, S, V, O, L and B: L is no key of the table and is dropped.
TEST(Url, QueryKeysBecomeParametersInKeyOrder) {
    uint32_t n = 0;
    EXPECT_EQ(Expand("?P?S?V?O?L?Bhttps://example.org/x", kUrlLinkCapacity, 0, &n),
              "https://example.org/x?product=Corvantis%20Version%205&variant=STD-EN&version=5.10&os=&build=3056");
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(Expand("?V?Bhttps://example.org/u?a=1", kUrlLinkCapacity, 1),
              "https://example.org/u?a=1&version=5.10&build=3056");
    EXPECT_EQ(Expand("?Lhttps://example.org/", kUrlLinkCapacity, 0, &n), "https://example.org/");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Expand("https://example.org/?V"), "https://example.org/?V");  // keys only at the front
    EXPECT_EQ(Expand("?"), "");
    EXPECT_EQ(Expand("??V"), "V");
}

// A parameter that does not fit below the capacity is left out; the keys
// still leave the front.
TEST(Url, ParametersThatDoNotFitAreLeftOut) {
    // "https://a" (9) + "?version=5.10" (13) needs 23 units with the terminator.
    uint32_t n = 0;
    EXPECT_EQ(Expand("?V?Bhttps://a", 27, 0, &n), "https://a?version=5.10");
    EXPECT_EQ(n, 1u);
    // The link as it stands, key prefix and all (11), and the parameter (13)
    // must stay below the capacity.
    EXPECT_EQ(Expand("?Vhttps://a", 25, 0, &n), "https://a?version=5.10");
    EXPECT_EQ(Expand("?Vhttps://a", 24, 0, &n), "https://a");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Expand("?V?B", 5, 0, &n), "");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Url_ExpandQueryKeys(nullptr, 10, 0), 0u);
}

TEST(Url, PercentEncodingKeepsUnreservedUnitsAndTheRoom) {
    struct Case {
        const char* text;
        size_t capacity;
        Bool utf8;
        Bool done;
        const char* result;
    };
    const Case cases[] = {
        {"a-b._~Z9", 20, 1, 1, "a-b._~Z9"},
        {"a b", 20, 1, 1, "a%20b"},
        {"\xC3\xA9", 20, 1, 1, "%C3%A9"},  // é as UTF-8
        {"a b", 6, 1, 1, "a%20b"},
        {"a b", 5, 1, 0, "a b"},     // no room for two more units: as encoded so far
        {"a b c", 8, 1, 0, "a%20b c"},
        {"ab\xC3\xA9", 4, 1, 0, "ab\xC3\xA9"},  // four bytes do not fit below the capacity
        {"a/b", 20, 0, 1, "a%2Fb"},
    };
    for (const Case& c : cases) {
        std::u16string buffer(32, u'#');
        const std::u16string text = U(c.text);
        std::copy(text.begin(), text.end(), buffer.begin());
        buffer[text.size()] = 0;
        EXPECT_EQ(Url_PercentEncode(buffer.data(), c.capacity, c.utf8), c.done) << c.text;
        EXPECT_EQ(Utf8(buffer.c_str()), c.result) << c.text;
        for (size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << c.text;
    }
}

// String list 23: entry n is help context n; all but 0 and 67 are pages of
// the Reference Center.
TEST(Url, HelpLinksOfEveryHelpContext) {
    const char* pages[70] = {
        nullptr,
        nullptr,
        "menus_trans_translate.htm",
        "menus_trans_rotate.htm",
        "menus_trans_dilate.htm",
        "menus_trans_reflect.htm",
        "menus_edit_properties.htm",
        "objects_attrib_props.htm",
        "objects_attrib_labelprops.htm",
        "objects_cats_plots.htm",
        "objects_cats_values_props.htm",
        "objects_btns_animateprops.htm",
        "objects_btns_hideshowprops.htm",
        "objects_btns_moveprops.htm",
        "objects_btns_scrollprops.htm",
        "objects_btns_linkprops.htm",
        "objects_btns_presentprops.htm",
        "objects_iter_props.htm",
        "objects_parameters_props.htm",
        "objects_tables_props.htm",
        "objects_cats_opacity_props.htm",
        "objects_coordsys_axisprops.htm",
        "objects_markers_props.htm",
        "objects_functions_ddfprops.htm",
        "menus_edit_preferences.htm",
        "windows_prefs_units.htm",
        "windows_prefs_color.htm",
        "windows_prefs_text.htm",
        "windows_prefs_tools.htm",
        "windows_advprefs_export.htm",
        "windows_advprefs_sampling.htm",
        "windows_advprefs_system.htm",
        "tools_text.htm",
        "menus_edit_properties.htm",
        "menus_graph_plotpoints.htm",
        "menus_graph_plotpoints.htm",
        "menus_graph_plotvalue.htm",
        "menus_graph_plotcurve.htm",
        "menus_graph_plottabledata.htm",
        "windows_calculator.htm",
        "menus_edit_editdefinition.htm",
        "menus_graph_newfunction.htm",
        "menus_edit_editdefinition.htm",
        "windows_calculator.htm",
        "menus_edit_editdefinition.htm",
        "menus_number_newparameter.htm",
        "menus_display_color_param.htm",
        "menus_display_color_param.htm",
        "menus_file_documentoptions.htm",
        "menus_trans_iter.htm",
        "menus_file_printpreview.htm",
        "menus.htm",
        "menus_number_addtabledata.htm",
        "menus_number_removetbldata.htm",
        "tools_cust_toolfolder.htm",
        "qmx_whatcangowrong.htm",
        "qmx_whatcangowrong.htm",
        "windows_colorpicker.htm",
        "windows_colorpicker_mac.htm",
        "menus_display_labelobjects.htm",
        "adv_tool_missing_given.htm",
        "adv_text_lossy.htm",
        "menus_trans_custdefine.htm",
        "menus_trans_custedit.htm",
        "menus_file_coursevine.htm",
        "menus_file_tradewell.htm",
        "windows_prefs_textstyle.htm",
        nullptr,
        "app_license.htm",
        "windows_script.htm",
    };
    EXPECT_STREQ(StrRes_GetText(kUrlHelpLinkList, 0), "");
    EXPECT_STREQ(StrRes_GetText(kUrlHelpLinkList, 1), "help://Reference Center/index.html");
    EXPECT_STREQ(StrRes_GetText(kUrlHelpLinkList, 67), "help://Learning Center/index2.html");
    for (uint32_t n = 2; n < 70; ++n) {
        const std::string link = StrRes_GetText(kUrlHelpLinkList, n);
        if (n == 67) continue;
        EXPECT_EQ(link.rfind("help://Reference Center/", 0), 0u) << n;
        if (pages[n]) {
            EXPECT_EQ(link, std::string("help://Reference Center/") + pages[n]) << n;
        }
    }
    EXPECT_STREQ(StrRes_GetText(kUrlHelpLinkList, 70), "LastData");
}

// Opening a link hands its expanded address to the link layer, which gives
// web addresses to the desktop; a failure is reported except a cancelled one.
TEST(Url, OpeningLinksReachesTheDesktopAndReportsFailures) {
    static std::string opened;
    static bool accept = true;
    opened.clear();
    accept = true;
    OS_ShellHooks().openUrlOnDesktop = [](const char* url) {
        opened = url;
        return accept;
    };
    Url_OpenLink(U("?V?Bhttps://example.org/check").c_str());
    EXPECT_EQ(opened, "https://example.org/check?version=5.10&build=3056");
    ScriptedResponder responder;
    accept = false;  // the desktop refuses: 403
    responder.QueueAlertAnswer(true);
    Url_OpenLink(U("https://example.org/").c_str());
    EXPECT_EQ(responder.Alerts().size(), 1u);
    OS_SetApplicationFolder("/nonexistent-corvantis-folder");  // no help folder: 416, reported
    responder.QueueAlertAnswer(true);
    Url_OpenHelpLink(1);
    EXPECT_EQ(responder.Alerts().size(), 2u);
    opened.clear();
    responder.QueueAlertAnswer(true);
    Url_OpenHelpLink(5000);  // past the list: an empty link, refused
    EXPECT_EQ(opened, "");
    OS_SetApplicationFolder(nullptr);
    OS_ResetShellHooks();
}

// String list 24: titles with their nesting level and links, the web links
// carrying their query keys at the front.
TEST(Url, HelpMenuTableLinksExpand) {
    struct Item {
        uint32_t entry;
        const char* title;
        const char* expanded;  // the link after expansion, or only its start
    };
    const Item items[] = {
        {0, "0Learning Center", "help://Learning Center/index2.html"},
        {2, "1Welcome Videos", "help://Learning Center/WelcomeVideos.htm"},
        {10, "0Reference Center", "help://Reference Center/index.html"},
        {20, "0Online Resource Center",
         "?product=Corvantis%20Version%205&variant=STD-EN&version=5.10&os=&build=3056"},
        {24, "1Check for Updates", "?version=5.10&build=3056"},
        {26, "1Technical Support", "?product=Corvantis%20Version%205&variant=STD-EN&version=5.10&os=&build=3056"},
        {30, "Picture Gallery", "help://Picture Gallery/index.html"},
    };
    for (const Item& item : items) {
        EXPECT_STREQ(StrRes_GetText(kUrlHelpMenuList, item.entry), item.title);
        const std::string link = Expand(StrRes_GetText(kUrlHelpMenuList, item.entry + 1));
        const std::string want = item.expanded;
        if (want[0] == '?') {
            ASSERT_GE(link.size(), want.size()) << item.title;
            EXPECT_EQ(link.substr(link.size() - want.size()), want) << item.title;
            EXPECT_EQ(link.rfind("https://", 0), 0u) << item.title;
        } else {
            EXPECT_EQ(link, want) << item.title;
        }
    }
    EXPECT_STREQ(StrRes_GetText(kUrlHelpMenuList, 40), "LastData");
}

}  // namespace
