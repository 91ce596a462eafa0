// The tool palette's window: a small floating panel that keeps only its
// close button.  Closing it refreshes the Show/Hide Toolbox command.
#pragma once

#include <QWidget>

class ToolboxPanel : public QWidget {
    Q_OBJECT
public:
    explicit ToolboxPanel(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
