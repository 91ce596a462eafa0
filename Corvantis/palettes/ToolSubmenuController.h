// A pull-out row of the tool palette: the members of one toolbox group in
// a small frameless window beside the group's button.  The row takes no
// mouse grab, so a drag that started on the group button can go on into
// it; the button tells the row where the pointer is.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "Corvantis/palettes/ToolButton.h"

class ToolboxController;

class ToolSubmenuController : public QWidget {
    Q_OBJECT
public:
    ToolSubmenuController(ToolboxController* palette, int32_t groupIndex);
    ~ToolSubmenuController() override;

    int32_t groupIndex() const { return groupIndex_; }
    QSize contentSize() const { return contentSize_; }
    const std::vector<ToolButton*>& buttons() const { return buttons_; }

    // Builds the row's buttons and lays it out.
    void loadView();
    // The pointer (global) during a drag from the group button.
    void trackDrag(const QPoint& global);

    static constexpr int kSpacing = 2;

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ToolboxController* palette_;
    int32_t groupIndex_;
    QSize contentSize_;
    std::vector<ToolButton*> buttons_;
};
