/*
 * Gives a book window's scroll view a page tab strip and keeps it in step with the book.
 * refreshTabLayout() may show or hide the strip, whereas refreshActiveTab() leaves its visibility
 * alone and only measures and scrolls.
 */
#include "Corvantis/windows/ScrollViewWithSidePageTabController.h"

#include "Corvantis/windows/BookPageTabController.h"
#include "Corvantis/windows/TNQCanvas.h"
#include "engine/documents/book.h"

ScrollViewWithSidePageTabController::ScrollViewWithSidePageTabController(TNQCanvas* canvas)
    : ScrollViewWithSidePanel(canvas), canvas_(canvas), tabs_(new BookPageTabController(this)) {
    if (canvas) setGeometry(canvas->rect());
    tabs_->setCanvas(canvas);
    // An explicitly hidden widget stays hidden when its parent is shown, so the strip waits for
    // refreshTabLayout().
    tabs_->hide();
    setSidePanel(tabs_);
}

ScrollViewWithSidePageTabController::~ScrollViewWithSidePageTabController() = default;

bool ScrollViewWithSidePageTabController::wantsTabs() const {
    BookRecord* book = canvas_ ? canvas_->book() : nullptr;
    return book && Book_GetPageCount(book) > 1 && Book_GetShowTabs(book) == 1;
}

void ScrollViewWithSidePageTabController::refreshTabLayout() {
    const bool show = wantsTabs();
    // isVisibleTo() ignores whether the window itself is on screen, so the comparison also holds
    // before it is shown.
    if (show != tabs_->isVisibleTo(this)) {
        tabs_->setVisible(show);
        tile();
    }
    tabs_->recomputeTabMetrics();
    if (show) {
        tabs_->scrollTabs(true);
        tabs_->update();
    }
}

void ScrollViewWithSidePageTabController::refreshActiveTab() {
    tabs_->recomputeTabMetrics();
    if (!tabs_->isVisibleTo(this)) return;
    tabs_->scrollTabs(true);
    tabs_->update();
}
