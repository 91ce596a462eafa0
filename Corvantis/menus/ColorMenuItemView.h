// The swatch of one colour inside a menu item: a check mark when its item
// is checked, a bezel, and the colour (at half opacity while the item is
// disabled).  It takes the focus under the pointer, and Return or a space
// chooses its item as a click does.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QAction;

class ColorMenuItemView : public QWidget {
    Q_OBJECT
public:
    // 80 x 18 for popups, else 120 x 25.
    ColorMenuItemView(const QColor& color, bool popupSizedSwatches, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    bool hasFocusFrame() const { return hasFocus_; }
    // The item the view lies in (null: drawn disabled, never focused).
    void setAction(QAction* item) { item_ = item; }
    QAction* action() const { return item_; }

    // Closes the open menus and sends the item's action.
    void chooseItem();

    static constexpr QSize kPopupSize{80, 18};
    static constexpr QSize kMenuSize{120, 25};

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool itemEnabled() const;

    QColor color_;
    bool hasFocus_ = false;
    QPointer<QAction> item_;
};
