// The status message of a book window: a label that clicks go through, so
// that a click on the message acts on the sketch underneath.
#pragma once

#include <QLabel>

class UnclickableNSTextField : public QLabel {
    Q_OBJECT

public:
    explicit UnclickableNSTextField(QWidget* parent = nullptr);
    ~UnclickableNSTextField() override;
};
