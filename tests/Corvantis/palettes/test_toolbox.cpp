// The tool palette: buttons from the toolbox model, press and release, the
// long press with its pull-out row, refresh, large buttons, the image names
// and the custom tools menu.

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QTest>

#include "Corvantis/palettes/ToolSubmenuController.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/palettes/ToolboxPanel.h"
#include "engine/base/mem.h"
#include "engine/interact/tool.h"
#include "platform/hooks.h"
#include "platform/responder.h"
#include "tests/support/sketch_support.h"

namespace {

// Drives a live palette with synthetic mouse and key events, then compares the engine's current
// tool with the state of the buttons. Setup puts a default toolbox into the engine, installs the
// shell hooks and shows the shared controller's window; the tests then act through that
// controller. Choices travel both ways: a click on a button sets the engine's tool, and a
// selection made in the engine changes the buttons. Teardown takes the pieces apart in the
// opposite order, so the next test starts from a reset tool state.
class ToolboxTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        RealKindsTest::SetUp();
        Sketch_ActivateFront();
        Tool_Reset();
        // The fixture owns this toolbox: installing it does not pass on the duty to free it, which
        // TearDown does.
        toolbox = Tool_NewDefaultToolbox();
        ASSERT_NE(toolbox, nullptr);
        Toolbox previous = nullptr;
        ASSERT_EQ(Tool_InstallToolbox(toolbox, &previous, nullptr), 0u);
        ToolboxController_InstallShellHooks();
        palette = ToolboxController::sharedInstance();
        palette->showWindow();
        // Global positions and popups need a window that is really on screen, so the tests wait
        // for the exposure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    }
    // The order matters: the controller goes first, then the engine lets go of the toolbox, and
    // its memory is freed last. Freeing it while it is still installed would leave the engine with
    // a dangling pointer.
    void TearDown() override {
        ToolboxController::shutdown();
        Toolbox previous = nullptr;
        Tool_InstallToolbox(nullptr, &previous, nullptr);
        Mem_Free(toolbox);
        Tool_Reset();
        OS_ResetShellHooks();
        RealKindsTest::TearDown();
    }
    // The index follows the built-in order: 0 arrows, 1 point, 2 compass, 3 straight objects, 8
    // custom tools.
    ToolButton* Button(size_t i) { return palette->toolButtons().at(i); }
    // The result is in the widget's own coordinates, as the QTest mouse functions expect.
    static QPoint Centre(QWidget* w) { return w->rect().center(); }

    Toolbox toolbox = nullptr;
    ToolboxController* palette = nullptr;
};

TEST_F(ToolboxTest, NineButtonsInTheBuiltInOrderTheArrowPressed) {
    std::vector<FundamentalTools> tools;
    for (ToolButton* b : palette->toolButtons()) tools.push_back(b->tool());
    EXPECT_EQ(tools, (std::vector<FundamentalTools>{kToolArrowTranslate, kToolPoint, kToolCompass, kToolSegment,
                                                    kToolPolygon, kToolText, kToolMarker, kToolInformation,
                                                    kToolCustomButton}));
    EXPECT_EQ(Button(0)->state(), ToolButtonState::pressed);
    EXPECT_EQ(palette->selectedButton(), Button(0));
}

TEST_F(ToolboxTest, AClickChoosesTheToolAndAReleaseOutsideChoosesNothing) {
    QTest::mouseClick(Button(1), Qt::LeftButton, {}, Centre(Button(1)));
    EXPECT_EQ(Tool_GetCurrentTool(), kToolPoint);
    EXPECT_EQ(Button(1)->state(), ToolButtonState::pressed);
    EXPECT_EQ(Button(0)->state(), ToolButtonState::unpressed);
    // The point (-40, -40) is in the button's own coordinates, so it lies above and left of it.
    // The abandoned press must leave the point tool chosen and its button pressed.
    QTest::mousePress(Button(2), Qt::LeftButton, {}, Centre(Button(2)));
    QTest::mouseMove(Button(2), QPoint(-40, -40));
    QTest::mouseRelease(Button(2), Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(Tool_GetCurrentTool(), kToolPoint);
    EXPECT_EQ(Button(2)->state(), ToolButtonState::unpressed);
    EXPECT_EQ(Button(1)->state(), ToolButtonState::pressed);
}

TEST_F(ToolboxTest, ALongPressOpensTheRowAndADragReleaseOverAMemberChoosesIt) {
    ToolButton* arrows = Button(0);
    QTest::mousePress(arrows, Qt::LeftButton, {}, Centre(arrows));
    // The button is held while qWait runs the event loop, which a plain sleep would not do. The
    // extra 100 ms lets the long-press timer fire.
    QTest::qWait(ToolButton::kLongPressMs + 100);
    ToolSubmenuController* row = palette->popover();
    ASSERT_NE(row, nullptr);
    // Stops the test before members 1 and 2 are indexed below.
    ASSERT_EQ(row->buttons().size(), 3u);
    EXPECT_EQ(row->buttons()[1]->tool(), kToolArrowRotate);
    // The row opens to the right of the button; one pixel of overlap is allowed.
    EXPECT_GE(row->geometry().left(), arrows->mapToGlobal(QPoint(arrows->width(), 0)).x() - 1);
    // While the row is open the selected button shows unpressed.
    EXPECT_EQ(arrows->state(), ToolButtonState::unpressed);
    // During a drag Qt keeps sending the mouse to the widget that was pressed. The member's centre
    // is therefore mapped to the screen and back into the arrow button's coordinates, and the
    // moves go to that button.
    const QPoint overRotate = arrows->mapFromGlobal(row->buttons()[1]->mapToGlobal(Centre(row->buttons()[1])));
    QTest::mouseMove(arrows, overRotate);
    EXPECT_EQ(row->buttons()[1]->state(), ToolButtonState::pressed);
    const QPoint overDilate = arrows->mapFromGlobal(row->buttons()[2]->mapToGlobal(Centre(row->buttons()[2])));
    QTest::mouseMove(arrows, overDilate);
    EXPECT_EQ(row->buttons()[1]->state(), ToolButtonState::unpressed);
    QTest::mouseMove(arrows, overRotate);
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, overRotate);
    EXPECT_EQ(Tool_GetCurrentTool(), kToolArrowRotate);
    EXPECT_EQ(palette->popover(), nullptr);
    // The group's button takes over the chosen member, so it now stands for rotate instead of
    // translate.
    EXPECT_EQ(arrows->tool(), kToolArrowRotate);
    EXPECT_EQ(arrows->state(), ToolButtonState::pressed);
}

// A release over the group button itself chooses nothing and leaves the row open for a later
// click. The current tool is therefore still the initial arrow after Escape.
TEST_F(ToolboxTest, ReleasingOnTheGroupButtonKeepsTheRowAndEscapeClosesIt) {
    ToolButton* straights = Button(3);
    QTest::mousePress(straights, Qt::LeftButton, {}, Centre(straights));
    QTest::qWait(ToolButton::kLongPressMs + 100);
    QTest::mouseRelease(straights, Qt::LeftButton, {}, Centre(straights));
    ToolSubmenuController* row = palette->popover();
    ASSERT_NE(row, nullptr);
    QTest::keyClick(palette->window(), Qt::Key_Escape);
    EXPECT_EQ(palette->popover(), nullptr);
    EXPECT_EQ(Tool_GetCurrentTool(), kToolArrowTranslate);
}

TEST_F(ToolboxTest, ReleasingElsewhereClosesTheRowAndChoosesTheGroupsMember) {
    ToolButton* straights = Button(3);
    QTest::mousePress(straights, Qt::LeftButton, {}, Centre(straights));
    QTest::qWait(ToolButton::kLongPressMs + 100);
    // Without an open row the release below would be an ordinary release outside, which chooses
    // nothing.
    ASSERT_NE(palette->popover(), nullptr);
    // x = -50 is left of the button. With the row open, such a release chooses the tool the group
    // button shows, here the segment.
    QTest::mouseRelease(straights, Qt::LeftButton, {}, QPoint(-50, 5));
    EXPECT_EQ(palette->popover(), nullptr);
    EXPECT_EQ(Tool_GetCurrentTool(), kToolSegment);
}

TEST_F(ToolboxTest, ARefreshShowsTheToolTheEngineChose) {
    uint32_t group = 0, item = 0;
    // Looks the position up, so the test does not depend on where the line sits in its group.
    ASSERT_TRUE(Tool_FindToolboxPositionTop(kToolLine, &group, &item));
    // No button is touched and no refresh is called here, so the palette has to follow the
    // engine's selection by itself.
    Tool_SelectToolboxItem(group, item, 0);
    EXPECT_EQ(Button(3)->tool(), kToolLine);
    EXPECT_EQ(Button(3)->state(), ToolButtonState::pressed);
    EXPECT_EQ(Button(0)->state(), ToolButtonState::unpressed);
}

TEST_F(ToolboxTest, LargeButtonsUseTheBigImagesAndKeepTheTopLeftCorner) {
    // A place away from the screen's origin makes a jump during the resize visible.
    palette->window()->move(120, 80);
    const QPoint topLeft = palette->window()->pos();
    const QSize before = palette->window()->size();
    palette->setUsesLargeToolSize(1);
    EXPECT_EQ(Button(0)->iconName().left(7), "toolbig");
    EXPECT_GT(palette->window()->size().height(), before.height());
    EXPECT_EQ(palette->window()->pos(), topLeft);
    // Being nonzero is not enough for large buttons: 1 gives them, while 7 goes back to the small
    // images.
    palette->setUsesLargeToolSize(7);
    EXPECT_EQ(Button(0)->iconName().left(9), "toolsmall");
}

// A name joins the size, then up, down or xx, then a word for the tool. That word can differ from
// the constant, as circle for the compass. Some small images have xx in place of the state:
// polygonedges is xx when small but down when large and pressed.
TEST_F(ToolboxTest, ImageNamesFollowTheRulesAndEveryNameExists) {
    EXPECT_EQ(ToolButton::toolImageName(ToolSize::small, ToolButtonState::pressed, kToolPoint), "toolsmallxx_point");
    EXPECT_EQ(ToolButton::toolImageName(ToolSize::small, ToolButtonState::pressed, kToolCompass), "toolsmalldown_circle");
    EXPECT_EQ(ToolButton::toolImageName(ToolSize::large, ToolButtonState::unpressed, kToolMarker), "toolbigup_annotate");
    EXPECT_EQ(ToolButton::toolImageName(ToolSize::small, ToolButtonState::unpressed, kToolPolygonEdges),
              "toolsmallxx_polygonedges");
    EXPECT_EQ(ToolButton::toolImageName(ToolSize::large, ToolButtonState::pressed, kToolPolygonEdges),
              "toolbigdown_polygonedges");
    // The multi image needs both the arrow flag and a suitable tool: the ray with the flag gives
    // multi, while the point with it, or the ray without it, gives solo.
    EXPECT_EQ(ToolButton::pulloutArrowImage(ToolSize::small, ToolButtonState::unpressed, true, kToolRay),
              "toolsmallup_multi");
    EXPECT_EQ(ToolButton::pulloutArrowImage(ToolSize::large, ToolButtonState::pressed, true, kToolPoint),
              "toolbigdown_solo");
    EXPECT_EQ(ToolButton::pulloutArrowImage(ToolSize::small, ToolButtonState::pressed, false, kToolRay),
              "toolsmalldown_solo");
    // 15 tools in 2 sizes, 2 states and with or without the arrow make 120 combinations, with two
    // resource lookups for each. A tool added to the palette needs its number here to be covered.
    for (uint32_t tool : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 17u})
        for (ToolSize size : {ToolSize::small, ToolSize::large})
            for (ToolButtonState state : {ToolButtonState::pressed, ToolButtonState::unpressed})
                for (bool arrow : {false, true}) {
                    const auto t = static_cast<FundamentalTools>(tool);
                    EXPECT_TRUE(QFile::exists(":/tools/" + ToolButton::toolImageName(size, state, t) + ".svg")) << tool;
                    EXPECT_TRUE(QFile::exists(":/tools/" + ToolButton::pulloutArrowImage(size, state, arrow, t) + ".svg"));
                }
}

TEST_F(ToolboxTest, TheCustomToolsButtonPopsUpTheMenuAtTheButtonWithTheKeysRecorded) {
    int builds = 0;
    // Counts its calls, so a menu built twice for one click would be noticed.
    palette->setCustomToolsMenuBuilder([&](QMenu* menu, ToolMenu_BuildInfo*) -> Bool {
        ++builds;
        menu->addAction(QStringLiteral("Create New Tool…"));
        return 1;
    });
    // Must exist before the click, since it records the menu that the click opens and answers it
    // from the queue.
    ScriptedResponder responder;
    responder.QueueMenuAnswer([](const ScriptedResponder::RecordedMenu&) { return -1; });
    ToolButton* custom = Button(8);
    QTest::mouseClick(custom, Qt::LeftButton, {}, Centre(custom));
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(responder.Menus().size(), 1u);
    const ScriptedResponder::RecordedMenu& shown = responder.Menus()[0];
    EXPECT_EQ(shown.kind, "custom tools");
    EXPECT_EQ(shown.atItem, 0);
    // geometry() is relative to the button's parent, so the stack view does the mapping; mapping
    // through the button would add its offset twice.
    const QPoint centre = palette->stackView()->mapToGlobal(custom->geometry().center());
    EXPECT_EQ(QPoint(shown.globalX, shown.globalY), centre);
    EXPECT_EQ(palette->customToolsMenuTemporaryDisplayInfo().purpose, 0u);
}

TEST_F(ToolboxTest, TheCustomToolsIconPositionIsEmptyWhileThePaletteIsHidden) {
    // Shows that the visible palette gives a real rectangle, without which the check after closing
    // would prove little.
    EXPECT_FALSE(palette->getCustomToolsIconScreenPosition().isEmpty());
    palette->close();
    EXPECT_TRUE(palette->getCustomToolsIconScreenPosition().isNull());
}

}  // namespace
