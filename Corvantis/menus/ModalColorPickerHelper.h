// The modal colour panel for "Other…" colours: QColorDialog without alpha,
// each colour the user moves to passed to an optional callback, the chosen
// colour handed back on OK.  While a scripted responder is installed the
// dialog plays the responder's answer through its own controls.
#pragma once

#include <QObject>

#include "engine/base/types.h"

class QColorDialog;

class ModalColorPickerHelper : public QObject {
    Q_OBJECT
public:
    using Callback = void (*)(const RGBColorStruct* color, void* refcon);
    ModalColorPickerHelper(Callback callback, void* refCon);

    // The panel starting at *color: true and the colour when the user
    // pressed OK; false (the colour left alone) otherwise.
    static bool pickColorModal(RGBColorStruct* color, Callback callback, void* refCon);

    void invokeCallback(QColorDialog* panel);
    bool wasConfirmed() const { return wasConfirmed_; }
    void setWasConfirmed(bool confirmed) { wasConfirmed_ = confirmed; }

private:
    Callback callback_;
    void* callbackRefcon_;
    bool wasConfirmed_ = false;
};
