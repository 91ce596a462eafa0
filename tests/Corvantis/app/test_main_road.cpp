// The main road, as a person walks it from the launch on the offscreen
// platform: the segment tool chosen in the palette, a triangle dragged out
// in the sketch view, Construct → Midpoint on one side, the midpoint
// coloured from Display → Color, a vertex dragged with the midpoint
// following, Undo and Redo from the Edit menu, the book saved, closed and
// opened again from the menus' own window, the opened construction dragged
// and the quit's question answered, and the window's pixels checked.
// Every command comes from a menu bar or the palette, every modal answer
// from the scripted responder.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Corvantis/app/TNQIdler.h"
#include "Corvantis/documents/TNQDocument.h"
#include "Corvantis/documents/TNQDocumentController.h"
#include "Corvantis/menus/ColorMenuItemView.h"
#include "Corvantis/menus/MainMenu.h"
#include "Corvantis/palettes/ToolboxController.h"
#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "engine/base/color.h"
#include "engine/core/construct.h"
#include "engine/core/genus.h"
#include "engine/core/gobjlist.h"
#include "engine/core/select.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/tool.h"
#include "engine/mfs/mfs.h"
#include "engine/mfs/mfsedit.h"
#include "engine/objects/classdata.h"
#include "platform/responder.h"
#include "tests/Corvantis/app/app_fixture.h"
#include "tests/support/sketch_support.h"

using app_testing::LifecycleProbe;
using app_testing::StepRecorder;
using testing_support::At;
using testing_support::ExpectPoint;

namespace {

// What the saved book must give back: each object's kind, genus, colour
// and where it lies (a point's place, a segment's ends), in sketch order.
struct Shape {
    uint32_t kind = 0;
    uint32_t genus = 0;
    RGBColorStruct color{};
    std::vector<double> at;
    bool operator==(const Shape& o) const {
        if (kind != o.kind || genus != o.genus || !Color_RGBEqual(color, o.color) || at.size() != o.at.size())
            return false;
        for (size_t i = 0; i < at.size(); ++i)
            if (std::abs(at[i] - o.at[i]) > 1e-6) return false;
        return true;
    }
};

void PrintTo(const Shape& s, std::ostream* os) {
    *os << "kind " << s.kind << " genus " << s.genus << " colour " << s.color.red << "/" << s.color.green << "/"
        << s.color.blue << " at";
    for (double v : s.at) *os << " " << v;
}

std::vector<Shape> Shapes(Sketch* page) {
    std::vector<Shape> out;
    for (GObjRef obj = page->firstGObj; obj; obj = obj->nextGObj) {
        if (obj->isToolplayTentativeMatch) continue;
        Shape s{obj->d.kind, obj->d.genus, obj->d.color, {}};
        if (obj->d.kind == kKindPoint) s.at = {Point_Data(obj)->x, Point_Data(obj)->y};
        if (obj->d.kind == kKindStraight) {
            const StraightData* d = Straight_Data(obj);
            s.at = {d->p0.x, d->p0.y, d->p1.x, d->p1.y};
        }
        out.push_back(s);
    }
    return out;
}

std::vector<GObjRef> Objects(Sketch* page, uint32_t kind) {
    std::vector<GObjRef> out;
    for (GObjRef obj = page->firstGObj; obj; obj = obj->nextGObj)
        if (obj->d.kind == kind && !obj->isToolplayTentativeMatch) out.push_back(obj);
    return out;
}

// A caption's text as plain UTF-8.
std::string PlainText(GObjRef caption) {
    MFS_WriteOptions options{};
    options.flags = kMFSWritePlainText;
    MFS_NodeStruct* text = TextObj_Data(caption)->text;
    const int32_t n = MFSTemplate_Write(text, nullptr, &options);
    std::string plain(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) MFSTemplate_Write(text, plain.data(), &options);
    return plain;
}

// Lists live in their sketch's arena: it is made current to read them.
std::vector<GObjRef> Parents(Sketch* page, GObjRef obj) {
    SketchCurrentGuard current(page);
    return testing_support::Items(obj->parents);
}
uint32_t SelectedCount(Sketch* page) {
    SketchCurrentGuard current(page);
    return Sel_Count();
}

// A title as a menu shows it: the mnemonic marks gone.
QString Shown(const QAction* a) {
    return a->text().replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The visible item titled so, or whose title goes on after it ("Undo"
// finds "Undo Translate Point").
QAction* ItemTitled(const QList<QAction*>& items, const QString& title) {
    for (QAction* a : items)
        if (a->isVisible() && !a->isSeparator() &&
            (Shown(a) == title || Shown(a).startsWith(title + QLatin1Char(' '))))
            return a;
    return nullptr;
}

double Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class MainRoad : public ::testing::Test {
protected:
    MainRoad() : probe(&recorder) {}

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(delegate.applicationWillFinishLaunching({}));
        delegate.applicationDidFinishLaunching({});
        Tick(4);
    }

    void TearDown() override {
        // A road cut short still quits, its questions answered Don't Save.
        if (delegate.engineStarted()) {
            for (TNQDocument* document : Documents()->documents())
                if (document->isDocumentEdited()) responder.QueueChoiceAnswer(1);
            delegate.terminate();
        }
        EXPECT_EQ(responder.PendingAnswers(), 0u) << "an answer was queued for a modal that never came";
    }

    TNQDocumentController* Documents() { return delegate.documentController(); }

    // The front document's window, its view and its page.
    BookWindowController* Window() {
        TNQDocument* front = Documents()->documents().isEmpty() ? nullptr : Documents()->documents().front();
        return front && !front->windowControllers().empty() ? front->windowControllers().front() : nullptr;
    }
    InternalCanvas* View() { return Window()->canvas()->primalView(); }
    // The window whose menu bar a person clicks: the front book window, or
    // the menus' own window while no book window is open.
    QMainWindow* MenuWindow() {
        if (BookWindowController* window = Window()) return window;
        return MainMenu::shared()->menuBarWindow();
    }
    Sketch* Page() { return Book_GetActivePage(Window()->book()); }

    // Runs the event loop until the idle timer has ticked n more times, as
    // the running application would between a person's actions.
    void Tick(int n = 2) {
        TNQIdler* idler = TNQIdler::sharedInstance();
        const uint64_t until = idler->ticksRun() + static_cast<uint64_t>(n);
        QElapsedTimer clock;
        clock.start();
        while (idler->ticksRun() < until && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_GE(idler->ticksRun(), until) << "the idle timer stopped";
    }

    // The palette's button of the tool (pressing its top entry).
    void ChooseTool(FundamentalTools tool) {
        ToolboxController* palette = ToolboxController::sharedInstance();
        ASSERT_TRUE(palette->isVisible());
        ToolButton* button = nullptr;
        for (ToolButton* b : palette->toolButtons())
            if (b->tool() == tool) button = b;
        ASSERT_NE(button, nullptr) << tool;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        Tick();
        EXPECT_EQ(Tool_GetCurrentTool(), tool);
        EXPECT_EQ(button->state(), ToolButtonState::pressed);
    }

    // Clicks the menus of the path open from the window's menu bar, one
    // title after another as a person does; answers the last one, open.
    QMenu* Open(const QStringList& path) {
        QMenuBar* bar = MenuWindow()->menuBar();
        QMenu* open = nullptr;
        for (const QString& title : path) {
            QAction* item = ItemTitled(open ? open->actions() : bar->actions(), title);
            QMenu* menu = item ? item->menu<QMenu*>() : nullptr;
            if (!menu) {
                ADD_FAILURE() << "no menu " << title.toStdString() << " in " << path.join(" → ").toStdString();
                return nullptr;
            }
            QWidget* owner = open ? static_cast<QWidget*>(open) : bar;
            const QPoint at = open ? open->actionGeometry(item).center() : bar->actionGeometry(item).center();
            QTest::mouseMove(owner, at);
            QTest::mouseClick(owner, Qt::LeftButton, {}, at);
            if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) {
                ADD_FAILURE() << title.toStdString() << " did not open";
                return nullptr;
            }
            open = menu;
        }
        return open;
    }
    // Closes what is still open; the window the menus came from is the
    // active one again, as the window system makes it when they go (the
    // offscreen platform leaves the last menu active).
    void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QCoreApplication::processEvents();
        if (QMainWindow* window = MenuWindow(); window->isVisible() && QApplication::activeWindow() != window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        }
    }
    // Clicks the widget or the menu's item, which closes the menus.
    void ClickIn(QWidget* w, QPoint at) {
        QTest::mouseMove(w, at);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the click closed the menus";
        CloseMenus();
    }
    // Clicks the item at the end of the path; its command runs, and the
    // idle ticks after it.
    void Choose(const QStringList& path) {
        ClickItem(path);
        Tick(3);
    }
    void ClickItem(const QStringList& path) {
        QMenu* menu = Open(path.first(path.size() - 1));
        QAction* item = menu ? ItemTitled(menu->actions(), path.last()) : nullptr;
        if (!item || !item->isEnabled()) {
            CloseMenus();
            FAIL() << path.join(" → ").toStdString() << " cannot be chosen";
        }
        ClickIn(menu, menu->actionGeometry(item).center());
    }

    // What a person's hand does in the sketch view: move there, press,
    // drag in steps, release.
    void Move(QPoint to, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), View()->mapToGlobal(QPointF(to)), Qt::NoButton, held,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(View(), &move);
        Tick(1);
    }
    void Drag(QPoint from, QPoint to) {
        Move(from, Qt::NoButton);
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, from);
        Tick(1);
        constexpr int kSteps = 6;
        for (int i = 1; i <= kSteps; ++i) Move(from + (to - from) * i / kSteps, Qt::LeftButton);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, to);
        Tick();
    }
    void Click(QPoint at) {
        Move(at, Qt::NoButton);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, at);
        Tick();
    }
    // As the window system delivers it: a click, then the second press
    // followed by its double-click event, and the release.
    void DoubleClick(QPoint at) {
        Move(at, Qt::NoButton);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, at);
        Tick();
    }

    // Where a sketch point shows in the view, and in the whole window.
    QPoint InView(RealPoint p) { return View()->toWidget(QRectF(QPointF(p.x, p.y), QSizeF())).topLeft().toPoint(); }
    QPoint InWindow(RealPoint p) { return View()->mapTo(Window(), InView(p)); }

    StepRecorder recorder;
    LifecycleProbe probe;
    ScriptedResponder responder;  // outlives the delegate: the quit's questions come to it
    AppDelegate delegate;
    QTemporaryDir folder;
};

// Some pixel within two of p passes the test.
template <class Test>
bool AnyNear(const QImage& image, QPoint p, Test test) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (image.rect().contains(p + QPoint(dx, dy)) && test(image.pixelColor(p + QPoint(dx, dy)))) return true;
    return false;
}
// Near the colour, or far from the background.
bool Shows(const QImage& image, QPoint p, QColor color) {
    return AnyNear(image, p, [&](QColor c) { return Distance(c, color) <= 90; });
}
bool Inked(const QImage& image, QPoint p, QColor background) {
    return AnyNear(image, p, [&](QColor c) { return Distance(c, background) > 120; });
}

RGBColorStruct RGB(QColor c) {
    const QRgba64 c64 = c.rgba64();
    return {c64.red(), c64.green(), c64.blue()};
}

RealPoint Mid(RealPoint a, RealPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

TEST_F(MainRoad, BuildStyleDragUndoSaveOpenAndLook) {
    ASSERT_EQ(Documents()->documents().size(), 1);
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(Window()->isVisible());
    Sketch* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Sketch_GetFront(), page);

    // A triangle: each side dragged out from the last side's end.
    ChooseTool(kToolSegment);
    const QPoint a(150, 380), b(450, 380), c(300, 120);
    Drag(a, b);
    Drag(b, c);
    Drag(c, a);
    const std::vector<GObjRef> points = Objects(page, kKindPoint);
    const std::vector<GObjRef> sides = Objects(page, kKindStraight);
    ASSERT_EQ(points.size(), 3u) << "the sides share their vertices";
    ASSERT_EQ(sides.size(), 3u);
    GObjRef pa = points[0], pb = points[1], pc = points[2];
    const RealPoint sa = {View()->toSketch(a).x(), View()->toSketch(a).y()};
    const RealPoint sb = {View()->toSketch(b).x(), View()->toSketch(b).y()};
    const RealPoint sc = {View()->toSketch(c).x(), View()->toSketch(c).y()};
    ExpectPoint(At(pa), sa, 1e-6);
    ExpectPoint(At(pb), sb, 1e-6);
    ExpectPoint(At(pc), sc, 1e-6);
    EXPECT_EQ(Parents(page, sides[0]), (std::vector<GObjRef>{pa, pb}));
    EXPECT_EQ(Parents(page, sides[1]), (std::vector<GObjRef>{pb, pc}));
    EXPECT_EQ(Parents(page, sides[2]), (std::vector<GObjRef>{pc, pa}));
    GObjRef ab = sides[0];

    // The side AB alone selected, then its midpoint from the menu bar.
    ChooseTool(kToolArrowTranslate);
    Click(QPoint(40, 40));
    EXPECT_EQ(SelectedCount(page), 0u);
    Click(InView(Mid(sa, sb)) + QPoint(30, 0));
    ASSERT_EQ(SelectedCount(page), 1u);
    ASSERT_TRUE(Sel_IsSelected(ab));
    Choose({"Construct", "Midpoint"});
    ASSERT_EQ(Objects(page, kKindPoint).size(), 4u);
    GObjRef mid = Objects(page, kKindPoint).back();
    EXPECT_EQ(mid->d.genus, uint32_t{kGenusMidpoint});
    EXPECT_EQ(Parents(page, mid), std::vector<GObjRef>{ab});
    ExpectPoint(At(mid), Mid(sa, sb), 1e-6);
    ASSERT_TRUE(Sel_IsSelected(mid)) << "the new midpoint is the selection";

    // Its colour: the reddest swatch of Display → Color.
    ColorMenuItemView* swatch = nullptr;
    QColor red;
    {
        QMenu* colors = Open({"Display", "Color"});
        ASSERT_NE(colors, nullptr);
        for (QAction* item : colors->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(item))
                if (auto* view = qobject_cast<ColorMenuItemView*>(w->defaultWidget()))
                    if (!swatch || view->color().red() - view->color().green() - view->color().blue() >
                                       red.red() - red.green() - red.blue()) {
                        swatch = view;
                        red = view->color();
                    }
        if (!swatch) CloseMenus();
        ASSERT_NE(swatch, nullptr);
        ASSERT_TRUE(swatch->isVisible());
        ASSERT_TRUE(swatch->action()->isEnabled());
        ASSERT_GT(red.red() - red.green() - red.blue(), 100) << "the palette has a red";
        ASSERT_FALSE(Color_RGBEqual(mid->d.color, RGB(red)));
        ClickIn(swatch, swatch->rect().center());
        Tick(3);
    }
    const RGBColorStruct chosen = RGB(red);
    EXPECT_TRUE(Color_RGBEqual(mid->d.color, chosen));
    EXPECT_FALSE(Color_RGBEqual(ab->d.color, chosen)) << "only the selection takes the colour";
    QImage shown = Window()->grab().toImage();
    EXPECT_TRUE(Shows(shown, InWindow(At(mid)), red)) << "the midpoint shows in its colour";

    // B dragged down and right: the midpoint of AB follows it.
    Click(QPoint(40, 40));
    const RealPoint sb2 = {sb.x + 60, sb.y + 90};
    Drag(b, InView(sb2));
    ExpectPoint(At(pb), sb2, 1e-6);
    ExpectPoint(At(mid), Mid(sa, sb2), 1e-6);
    ExpectPoint(At(pa), sa, 1e-6);
    shown = Window()->grab().toImage();
    EXPECT_TRUE(Shows(shown, InWindow(Mid(sa, sb2)), red)) << "the midpoint is drawn where it went";
    EXPECT_FALSE(Shows(shown, InWindow(Mid(sa, sb)), red)) << "and no longer where it was";

    // Undo and Redo from the Edit menu.
    Choose({"Edit", "Undo"});
    ExpectPoint(At(pb), sb, 1e-6);
    ExpectPoint(At(mid), Mid(sa, sb), 1e-6);
    EXPECT_TRUE(Shows(Window()->grab().toImage(), InWindow(Mid(sa, sb)), red));
    Choose({"Edit", "Redo"});
    ExpectPoint(At(pb), sb2, 1e-6);
    ExpectPoint(At(mid), Mid(sa, sb2), 1e-6);
    EXPECT_TRUE(Window()->isWindowModified());

    // Saved into the folder, closed, and opened again from the palette's
    // menus (no book window is left to carry a menu bar).
    const std::vector<Shape> saved = Shapes(page);
    ASSERT_EQ(saved.size(), 7u);
    const QString path = folder.filePath(QStringLiteral("triangle.tnq"));
    responder.QueueFileAnswer(path.toStdString());
    Choose({"File", "Save"});
    EXPECT_EQ(responder.FilePanels(), std::vector<std::string>{"save"});
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(Window()->isWindowModified());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("triangle[*]"));
    QPointer<BookWindowController> closing = Window();
    Choose({"File", "Close"});
    EXPECT_TRUE(Documents()->documents().isEmpty());
    EXPECT_TRUE(closing.isNull()) << "the window went with its document";

    // With no book window the menus keep a window of their own.
    QMainWindow* menus = MainMenu::shared()->menuBarWindow();
    ASSERT_TRUE(menus->isVisible());
    ASSERT_EQ(MenuWindow(), menus);
    responder.QueueFileAnswer(path.toStdString());
    Choose({"File", "Open…"});
    EXPECT_EQ(responder.FilePanels(), (std::vector<std::string>{"save", "open"}));
    ASSERT_EQ(Documents()->documents().size(), 1);
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(Window()->isVisible());
    EXPECT_EQ(Documents()->documents().front()->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_FALSE(Window()->isWindowModified());
    EXPECT_FALSE(menus->isVisible()) << "the book window's bar took over";
    page = Page();
    ASSERT_EQ(Sketch_GetFront(), page);
    EXPECT_EQ(Shapes(page), saved);
    const std::vector<GObjRef> reopened = Objects(page, kKindStraight);
    ASSERT_EQ(reopened.size(), 3u);
    EXPECT_EQ(Parents(page, Objects(page, kKindPoint).back()), std::vector<GObjRef>{reopened[0]})
        << "the midpoint still hangs on its side";

    // What the window shows: the sides, the vertices, the red midpoint.
    shown = Window()->grab().toImage();
    const QColor paper = shown.pixelColor(InWindow({sa.x - 100, sa.y + 100}));
    for (RealPoint p : {Mid(sa, sb2), Mid(sb2, sc), Mid(sc, sa), sa, sb2, sc})
        EXPECT_TRUE(Inked(shown, InWindow(p), paper)) << p.x << "," << p.y;
    EXPECT_TRUE(Shows(shown, InWindow(Mid(sa, sb2)), red));
    EXPECT_FALSE(Shows(shown, InWindow(Mid(sa, sb)), red));
    const RealPoint inside = {(sa.x + sb2.x + sc.x) / 3, (sa.y + sb2.y + sc.y) / 3};
    EXPECT_FALSE(Inked(shown, InWindow(inside), paper)) << "the triangle has no interior";
    EXPECT_FALSE(Inked(shown, InWindow(sb), paper)) << "nothing is left where B first was";

    // The opened construction is live: A dragged, the midpoint follows.
    GObjRef pa2 = Objects(page, kKindPoint)[0];
    GObjRef mid2 = Objects(page, kKindPoint).back();
    const RealPoint sa2 = {sa.x - 50, sa.y - 200};
    Drag(InView(sa), InView(sa2));
    ExpectPoint(At(pa2), sa2, 1e-6);
    ExpectPoint(At(mid2), Mid(sa2, sb2), 1e-6);
    EXPECT_TRUE(Shows(Window()->grab().toImage(), InWindow(Mid(sa2, sb2)), red));
    EXPECT_TRUE(Window()->isWindowModified());

    // File → Quit: the review asks about the change, Don't Save leaves
    // the file as it was saved.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(responder.Alerts().empty()) << "nothing on the road asked a question";
    responder.QueueChoiceAnswer(1);
    ClickItem({"File", "Quit"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return !delegate.engineStarted(); }, 5000));
    EXPECT_TRUE(Documents()->documents().isEmpty());
    ASSERT_EQ(responder.Alerts().size(), 1u);
    EXPECT_NE(QString::fromStdU16String(responder.Alerts()[0].message).indexOf(QLatin1String("triangle")), -1)
        << QString::fromStdU16String(responder.Alerts()[0].message).toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

// A key equivalent asks about the document as it is when the key is
// pressed, not as it was when its menu last opened: Save, disabled while
// the new book had no changes, saves it by Ctrl+S once it has one.
TEST_F(MainRoad, AKeyEquivalentSeesTheDocumentAsItIsNow) {
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QMenu* file = Open({"File"});
    ASSERT_NE(file, nullptr);
    QAction* save = ItemTitled(file->actions(), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "nothing to save yet";
    CloseMenus();

    ChooseTool(kToolSegment);
    Drag(QPoint(100, 100), QPoint(300, 200));
    ASSERT_EQ(Objects(Page(), kKindStraight).size(), 1u);
    EXPECT_TRUE(Window()->isWindowModified());

    const QString path = folder.filePath(QStringLiteral("keyed.tnq"));
    responder.QueueFileAnswer(path.toStdString());
    QTest::keyClick(View(), Qt::Key_S, Qt::ControlModifier);
    Tick(3);
    EXPECT_EQ(responder.FilePanels(), std::vector<std::string>{"save"});
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(Window()->isWindowModified());
}

// File → Print… prints the front book's page through the print setup pane
// and the print dialog (here the dialog is cancelled, so nothing reaches a
// printer); the page layout and the preview are the pane's, not items of
// their own.
TEST_F(MainRoad, PrintRunsThePrintSetupPaneAndThePrintDialog) {
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    ChooseTool(kToolSegment);
    Drag(QPoint(100, 100), QPoint(300, 200));
    responder.QueuePanelAnswer("print setup", [](void*) { return true; });
    responder.QueuePanelAnswer("print", [](void*) { return false; });
    QMenu* file = Open({"File"});
    ASSERT_NE(file, nullptr);
    const QString print = Shown(MainMenu::shared()->item("printDocument"));
    for (const char* other : {"runPageLayout", "printPreview"})
        EXPECT_FALSE(MainMenu::shared()->item(other)->isEnabled()) << other;
    CloseMenus();
    Choose({"File", print});
    EXPECT_EQ(responder.Panels(), (std::vector<std::string>{"print setup", "print"}));
}


// The Text tool chosen in the palette, a caption dragged out in the view
// (a single click makes none; a double click makes one of the default
// width), "Hello" typed into it key by key and the edit ended with Escape:
// one free caption with that text, drawn where it was typed, and Undo
// takes it away in one step.
TEST_F(MainRoad, ACaptionIsTypedIntoADraggedRectangleAndUndoneInOneStep) {
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Sketch* page = Page();
    const QColor paper = Window()->grab().toImage().pixelColor(InWindow({300, 300}));
    ChooseTool(kToolText);
    const QPoint at(160, 140);
    Click(at);
    EXPECT_TRUE(Objects(page, kKindText).empty()) << "a single click makes no caption";
    EXPECT_EQ(page->mfsSession, nullptr);
    Drag(at, at + QPoint(180, 40));
    ASSERT_NE(page->mfsSession, nullptr) << "the dragged rectangle began an edit";
    ASSERT_EQ(Objects(page, kKindText).size(), 1u);
    GObjRef caption = Objects(page, kKindText).front();
    const RealPoint sat = {View()->toSketch(at).x(), View()->toSketch(at).y()};
    EXPECT_NEAR(caption->geomBounds.left, sat.x - 3, 1) << "the caption's text starts where the rectangle does";
    EXPECT_NEAR(caption->geomBounds.top, sat.y - 1, 1);

    QTest::keyClicks(View(), QStringLiteral("Hello"));
    Tick();
    QImage shown = Window()->grab().toImage();
    auto inkedNear = [&](const QImage& image) {
        for (int dx = 4; dx < 40; dx += 3)
            if (Inked(image, InWindow({sat.x + dx, sat.y + 10}), paper)) return true;
        return false;
    };
    EXPECT_TRUE(inkedNear(shown)) << "the typed text shows while it is edited";
    // The caret blinks after the typed text.
    bool caretShown = false, caretGone = false;
    for (int k = 0; k < 40 && !(caretShown && caretGone); ++k) {
        Tick(4);
        const QRect caret = Window()->getBookMfsCursorScreenRect();
        const QPoint p = Window()->mapFromGlobal(caret.center());
        const bool dark = caret.isValid() && Window()->grab().toImage().pixelColor(p).lightness() < 60;
        if (dark) {
            EXPECT_GT(p.x(), InWindow({sat.x + 20, sat.y}).x()) << "the caret stands after the text";
        }
        (dark ? caretShown : caretGone) = true;
    }
    EXPECT_TRUE(caretShown) << "the caret shows";
    EXPECT_TRUE(caretGone) << "and blinks";

    QTest::keyClick(View(), Qt::Key_Escape);
    Tick();
    EXPECT_EQ(page->mfsSession, nullptr) << "Escape ended the edit";
    ASSERT_EQ(Objects(page, kKindText).size(), 1u);
    ASSERT_EQ(Objects(page, kKindText).front(), caption);
    EXPECT_EQ(caption->d.relation, uint32_t{kConstraintFree});
    EXPECT_EQ(caption->d.genus, uint32_t{kGenusCaption});
    EXPECT_EQ(caption->d.hidden, 0u);
    EXPECT_EQ(PlainText(caption), "Hello");
    EXPECT_GT(caption->geomBounds.right - caption->geomBounds.left, 20) << "the caption is as wide as its text";
    EXPECT_TRUE(Sel_IsSelected(caption)) << "the new caption is the selection";
    shown = Window()->grab().toImage();
    EXPECT_TRUE(inkedNear(shown)) << "the caption is drawn where it was typed";
    EXPECT_FALSE(Inked(shown, InWindow({sat.x + 200, sat.y + 150}), paper));
    EXPECT_TRUE(Window()->isWindowModified());

    Choose({"Edit", "Undo"});
    EXPECT_TRUE(Objects(page, kKindText).empty()) << "one Undo takes the caption away";
    EXPECT_FALSE(inkedNear(Window()->grab().toImage())) << "and its text is gone from the view";
    Choose({"Edit", "Redo"});
    ASSERT_EQ(Objects(page, kKindText).size(), 1u);
    EXPECT_TRUE(inkedNear(Window()->grab().toImage()));
    ASSERT_TRUE(responder.Alerts().empty());
}


// A double click with the Text tool makes a caption at the click, whose
// column is a third of the sketch wide or reaches to 20 pixels before its
// right edge; choosing the arrow tool in the palette ends the edit and
// keeps the text.  A caption left empty goes away when its edit ends.
TEST_F(MainRoad, ADoubleClickedCaptionEndsWithTheArrowToolAndAnEmptyOneVanishes) {
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Sketch* page = Page();
    ChooseTool(kToolText);
    const INT_Rect& sketchRect = page->d.sketchRect;
    for (const int fromRight : {400, 60}) {
        const QPoint at = InView({double(sketchRect.right - fromRight), 200});
        DoubleClick(at);
        ASSERT_NE(page->mfsSession, nullptr) << "the double click began an edit";
        GObjRef caption = Objects(page, kKindText).back();
        const int32_t x = caption->geomBounds.left;
        EXPECT_NEAR(x, sketchRect.right - fromRight, 1);
        int32_t column = 0;
        MFS_VStack_GetInfo(page->mfsSession->tree, &column, nullptr, nullptr, nullptr);
        const int32_t rule = std::max(std::min((sketchRect.right - sketchRect.left) / 3, sketchRect.right - x - 20), 20);
        EXPECT_EQ(column, rule) << fromRight;
        QTest::keyClicks(View(), QStringLiteral("Hi"));
        Tick();
        ChooseTool(kToolArrowTranslate);
        EXPECT_EQ(page->mfsSession, nullptr) << "choosing a tool ended the edit";
        ASSERT_EQ(Objects(page, kKindText).back(), caption);
        EXPECT_EQ(PlainText(caption), "Hi");
        ChooseTool(kToolText);
    }
    ASSERT_EQ(Objects(page, kKindText).size(), 2u);

    const QPoint empty = InView({double(sketchRect.left + 100), double(sketchRect.top + 320)});
    DoubleClick(empty);
    ASSERT_NE(page->mfsSession, nullptr);
    EXPECT_EQ(Objects(page, kKindText).size(), 3u);
    QTest::keyClick(View(), Qt::Key_Escape);
    Tick();
    EXPECT_EQ(page->mfsSession, nullptr);
    EXPECT_EQ(Objects(page, kKindText).size(), 2u) << "the empty caption went away";
    Choose({"Edit", "Undo"});
    EXPECT_EQ(Objects(page, kKindText).size(), 1u) << "Undo takes the last caption typed, not an empty one";
}

}  // namespace
