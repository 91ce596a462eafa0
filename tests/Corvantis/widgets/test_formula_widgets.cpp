// The field that shows a typed value or a formula, and the formula view of
// a menu item.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include "Corvantis/dialogs/LMVMFSField.h"
#include "Corvantis/dialogs/SimpleMFSView.h"
#include "Corvantis/widgets/MFSMenuItemView.h"
#include "Corvantis/widgets/SimpleValueOrMFSField.h"
#include "engine/mfs/mfs.h"

namespace {

// Runs two formula widgets on children made by hand and checks which part is shown, what the text
// becomes and when an item is chosen. The recording delegate logs the calls around an insertion in
// one string, which shows their order as well as their number. The field finds its children in
// awakeFromNib, so they have to be added before that call.
struct RecordingDelegate : TNQMFSorValueFieldDelegate {
    void fieldWillInsertText(SimpleValueOrMFSField* field) override {
        calls += "will;";
        // isVisibleTo works although the field is never put on screen; isVisible would be false
        // throughout.
        formulaShownBefore = field->mfsField()->isVisibleTo(field);
    }
    void fieldDidInsertText(SimpleValueOrMFSField*) override { calls += "did;"; }
    std::string calls;
    // Starts as true, so the test fails if the first callback never comes.
    bool formulaShownBefore = true;
};

TEST(SimpleValueOrMFSField, TypingReplacesAShownFormula) {
    SimpleValueOrMFSField field;
    // Created first on purpose: a field that took the first line edit it found would pick this
    // read-only one.
    auto* readOnly = new QLineEdit(&field);
    readOnly->setReadOnly(true);
    auto* text = new QLineEdit(&field);
    auto* formula = new SimpleMFSView(&field);
    field.awakeFromNib();
    ASSERT_EQ(field.textField(), text);
    ASSERT_EQ(field.mfsField(), formula);
    EXPECT_TRUE(formula->isSelectAndDeletable());
    EXPECT_FALSE(formula->isVisibleTo(&field));
    EXPECT_TRUE(text->isVisibleTo(&field));

    // A bare row node already counts as a formula and hides the text.
    field.setMFS(MFS_NewNode(kMFSRow, nullptr, nullptr));
    EXPECT_TRUE(formula->isVisibleTo(&field));
    EXPECT_FALSE(text->isVisibleTo(&field));
    EXPECT_FALSE(formula->isEmpty());

    RecordingDelegate delegate;
    field.setTypingDelegate(&delegate);
    text->setText(QStringLiteral("old"));
    text->selectAll();
    field.insertText(QStringLiteral("42"));
    EXPECT_EQ(delegate.calls, "will;did;");
    // The formula is hidden before the delegate hears of the insertion.
    EXPECT_FALSE(delegate.formulaShownBefore);
    EXPECT_TRUE(formula->isEmpty());
    EXPECT_TRUE(text->isVisibleTo(&field));
    // The selected "old" is replaced, so the result is not "old42".
    EXPECT_EQ(text->text(), QStringLiteral("42"));
    // Inserting an empty string clears the field; it does not leave "42" as it was.
    field.insertText(QString());
    EXPECT_TRUE(text->text().isEmpty());

    field.setShowsMFS(true);
    EXPECT_TRUE(formula->isVisibleTo(&field));
    field.setShowsMFS(false);
    EXPECT_TRUE(text->isVisibleTo(&field));
}

TEST(SimpleValueOrMFSField, WithoutBothSubviewsItStaysInert) {
    SimpleValueOrMFSField field;
    new QLineEdit(&field);
    field.awakeFromNib();
    EXPECT_EQ(field.textField(), nullptr);
    EXPECT_EQ(field.mfsField(), nullptr);
    // With one child missing both pointers stay null, and these calls must cope with that.
    field.setShowsMFS(true);
    field.insertText(QStringLiteral("x"));
    field.setMFS(nullptr);
}

TEST(MFSMenuItemView, AReleaseChoosesItsItem) {
    MFS_NodeStruct* tree = MFS_NewNode(kMFSRow, nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    QMenu menu;
    auto* item = new QWidgetAction(&menu);
    auto* view = new MFSMenuItemView(tree);
    MFS_DisposeNode(tree);  // the view keeps its own copy
    EXPECT_FALSE(view->mfsView()->isEmpty());
    EXPECT_EQ(view->mfsView()->alignment(), 0);
    // The mouse has to reach the item view around the formula, which handles the release.
    EXPECT_TRUE(view->mfsView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The action takes ownership of the view, so the test does not delete it.
    item->setDefaultWidget(view);
    menu.addAction(item);
    int chosen = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++chosen; });

    QTest::mouseRelease(view, Qt::LeftButton);  // no parent item yet: nothing
    EXPECT_EQ(chosen, 0);
    view->setParentItem(item);
    EXPECT_FALSE(view->isHighlighted());
    menu.show();
    menu.setActiveAction(item);
    EXPECT_TRUE(view->isHighlighted());
    QTest::mouseRelease(view, Qt::LeftButton);
    EXPECT_EQ(chosen, 1);
    // The release also closes the menu, and the highlight ends with it.
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(view->isHighlighted());
}

}  // namespace
