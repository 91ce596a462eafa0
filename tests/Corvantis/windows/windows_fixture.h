// Book windows over real books: the engine's kinds, formula text and the
// renderer registered, the windows' hooks installed, a book of pages made
// as a new document makes it (each page 780 by 540), and its window shown
// and active, as the application shows it.
//
//   MakeBook(n)     a book of n pages, the first active
//   OpenWindow()    its book window, shown, active, painted once
//   Page(i)         a page of the book
//   Flush()         what the idle tick does for drawing, on the test clock:
//                   the engine's jobs, then the front sketch's dirty
//                   rectangle into the view
//   Grab()          the sketch view's pixels as the screen shows them
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "Corvantis/windows/BookWindowController.h"
#include "Corvantis/windows/InternalCanvas.h"
#include "Corvantis/windows/ScrollViewWithSidePageTabController.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "Corvantis/windows/WindowBridges.h"
#include "engine/base/color.h"
#include "engine/base/job.h"
#include "engine/base/mem.h"
#include "engine/commands/prefs.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"
#include "engine/interact/interact.h"
#include "engine/interact/tool.h"
#include "engine/interact/track.h"
#include "engine/objects/objects.h"
#include "platform/canvas.h"
#include "platform/drawmetrics.h"
#include "platform/hooks.h"
#include "platform/mfsos.h"
#include "platform/renderer.h"
#include "tests/support/sketch_support.h"

namespace windows_testing {

// The new page geometry of a new document.
inline constexpr INT_Rect kNewPageRect = {0, 0, 540, 780};

// Objects are built as the engine's kinds build them (RealKindsTest's
// FreePoint, Segment, ...) in the current sketch: make a page current
// first.
class BookWindowTest : public testing_support::RealKindsTest {
protected:
    void SetUp() override {
        // Presses and constructions need the emergency reserve in place.
        Mem_Init(Mem_GetExitProc());
        RealKindsTest::SetUp();
        Prefs_InitAppPrefs(&Prefs_App(), 1);
        OS_ResetDrawingMetrics();
        OS_ScaleDrawingMetrics(1.0);
        GObj_RendererDrawProcs();
        MFS_OS_InstallServices();
        MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
        OS_InstallCanvasProcs();
        Windows_InstallShellHooks();
        Job_ResetAll();
        Interact_ResetAll();
        Toolbox previous = nullptr;
        ASSERT_EQ(Tool_InstallToolbox(Tool_NewDefaultToolbox(), &previous, nullptr), 0u);
    }

    void TearDown() override {
        delete window;
        window = nullptr;
        Track_EndTracking();
        Sketch_SetCurrent(nullptr, nullptr);
        Book_Dispose(book);
        book = nullptr;
        Sketch_SetCurrent(nullptr, nullptr);
        Sketch_ActivateFront();
        Tool_Reset();
        Interact_ResetAll();
        Job_ResetAll();
        OS_ResetShellHooks();
        Sketch_ResetPlatformProcs();
        RealKindsTest::TearDown();
        Mem_ReleaseReserve();
    }

    void MakeBook(int pages) {
        ASSERT_EQ(Book_New(&book, nullptr), 0u);
        for (int i = 0; i < pages; ++i) {
            void* entry = nullptr;
            ASSERT_EQ(Book_AddComponent(book, &entry, kBookComponentPages, nullptr, 0), 0u);
            static_cast<Sketch*>(entry)->d.sketchRect = kNewPageRect;
        }
        book->windowSize = INT_Point{540, 780};
    }

    // The window, shown, made the active window (its page the front
    // sketch) and painted once.
    void OpenWindow() {
        window = new BookWindowController(book);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
        Grab();
    }

    Sketch* Page(int i) const { return Book_GetPage(book, i); }
    TNQCanvas* Canvas() const { return window->canvas(); }
    InternalCanvas* View() const { return window->canvas()->primalView(); }

    // The drawing part of an idle tick, two ticks after the last.
    void Flush() {
        clock.Advance(2);
        Job_RunPending();
        if (Sketch* front = Sketch_GetFront()) {
            SketchCurrentGuard current(front);
            OS_FlushSketchInvalRect(0);
        }
        QCoreApplication::processEvents();
    }

    QImage Grab() const { return View()->grab().toImage(); }

    testing_support::TestClock clock;
    BookRecord* book = nullptr;
    BookWindowController* window = nullptr;
};

}  // namespace windows_testing
