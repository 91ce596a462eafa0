/*
 * Builds font menu items from family ids, with each title drawn in the family it names.
 */
#include "Corvantis/menus/StyledRegisteredFontNameMenuItem.h"

#include <QFont>
#include <QMenu>

#include "platform/fontregistry.h"

namespace {
constexpr size_t kFamilyNameUnits = 256;
constexpr qreal kTitlePoints = 12;
}  // namespace

StyledRegisteredFontNameMenuItem::StyledRegisteredFontNameMenuItem(int16_t id, QObject* parent)
    : QAction(parent), platformFontID_(id) {
    // Zero-filled, so the name reads as empty if the lookup writes nothing.
    UniChar name[kFamilyNameUnits] = {};
    FontRegistry_FamilyNameFromPlatformFontID(id, name, kFamilyNameUnits);
    const QString family = QString::fromUtf16(name);
    // Doubled so that Qt shows an ampersand instead of taking it as a mnemonic; the font below
    // needs the name undoubled.
    setText(QString(family).replace(QLatin1Char('&'), QLatin1String("&&")));
    QFont font(family);
    font.setPointSizeF(kTitlePoints);
    setFont(font);
    setEnabled(true);
    setProperty("tag", static_cast<int>(id));
}

void StyledRegisteredFontNameMenuItem::populateWithMenu(QMenu* menu) {
    if (!menu) return;
    const int32_t families = FontRegistry_CountFamilies();
    if (families < 2) return;
    // The wider counter can pass INT16_MAX and end the loop; an int16_t one could not.
    for (int32_t id = 2; id <= families && id <= INT16_MAX; ++id)
        menu->addAction(new StyledRegisteredFontNameMenuItem(static_cast<int16_t>(id), menu));
}
