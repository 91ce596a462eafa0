// The scroll view of a book window's sketch container: a scroll view whose
// side panel is the book's page tab strip, shown only while the book has
// more than one page and its tabs are to be shown.
#pragma once

#include "Corvantis/windows/ScrollViewWithSidePanel.h"

class BookPageTabController;
class TNQCanvas;

class ScrollViewWithSidePageTabController : public ScrollViewWithSidePanel {
    Q_OBJECT

public:
    // A scroll view with the container's frame and the tab strip of the
    // container's book as its side panel.
    explicit ScrollViewWithSidePageTabController(TNQCanvas* canvas);
    ~ScrollViewWithSidePageTabController() override;

    BookPageTabController* pageTabs() const { return tabs_; }

    // Visibility, layout and scrolling of the strip, after the pages or the
    // book changed.
    void refreshTabLayout();
    // After a page switch: the layout again and, when the strip shows, the
    // active tab scrolled into the middle.
    void refreshActiveTab();

    // Whether the book wants its strip: more than one page and showTabs 1.
    bool wantsTabs() const;

private:
    TNQCanvas* canvas_;
    BookPageTabController* tabs_;
};
