/*
 * Runs a colour dialog modally and converts between the engine's RGB struct and Qt's QColor on the
 * way in and out. Each colour change, whether made by hand or by a scripted answer, goes through
 * one signal connection to the caller's callback, and the caller's colour is written only after a
 * confirmed close.
 */
#include "Corvantis/menus/ModalColorPickerHelper.h"

#include <QColorDialog>

#include <vector>

#include "platform/responder.h"

namespace {
QColor PlatformColor(const RGBColorStruct& c) { return QColor::fromRgba64(c.red, c.green, c.blue, 65535); }
RGBColorStruct EngineColor(const QColor& c) {
    const QRgba64 rgb = c.rgba64();
    return RGBColorStruct{rgb.red(), rgb.green(), rgb.blue()};
}
}  // namespace

ModalColorPickerHelper::ModalColorPickerHelper(Callback callback, void* refCon)
    : callback_(callback), callbackRefcon_(refCon) {}

void ModalColorPickerHelper::invokeCallback(QColorDialog* panel) {
    if (!callback_ || !panel) return;
    const RGBColorStruct color = EngineColor(panel->currentColor());
    callback_(&color, callbackRefcon_);
}

bool ModalColorPickerHelper::pickColorModal(RGBColorStruct* color, Callback callback, void* refCon) {
    if (!color) return false;
    // A panel of its own for each use: nothing of it outlives the call, so
    // there is no shared state to restore afterwards.
    QColorDialog panel(PlatformColor(*color));
    panel.setOption(QColorDialog::ShowAlphaChannel, false);
    ModalColorPickerHelper helper(callback, refCon);
    QObject::connect(&panel, &QColorDialog::currentColorChanged, &helper, [&] { helper.invokeCallback(&panel); });
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        bool ok = false;
        std::vector<RGBColorStruct> changes;
        if (!responder->TakeColorAnswer(&ok, &changes)) return false;
        // Setting a different colour emits the same change signal as a move by hand, so the
        // callback runs here too; the last colour set is the one an OK returns.
        for (const RGBColorStruct& c : changes) panel.setCurrentColor(PlatformColor(c));
        helper.setWasConfirmed(ok);
    } else {
        helper.setWasConfirmed(panel.exec() == QDialog::Accepted);
    }
    // Colours already passed to the callback are not taken back here.
    if (!helper.wasConfirmed()) return false;
    *color = EngineColor(panel.currentColor());
    return true;
}
