/*
 * Opens a menu modally and hands back the action chosen, or lets an installed scripted responder
 * choose from a flattened record of it. Describe walks the menu depth first and fills the record
 * and a parallel list of actions, so the responder's index leads straight back to an action.
 * Points in the sketch are placed by an installed function, else by the active window.
 */
#include "Corvantis/menus/PopupMenuRunner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <vector>

#include "platform/responder.h"

namespace {

PopupMenuRunner::SketchPlacer& Placer() {
    static PopupMenuRunner::SketchPlacer placer;
    return placer;
}

void Describe(QMenu* menu, int depth, ScriptedResponder::RecordedMenu* out, std::vector<QAction*>* actions,
              QAction* at) {
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        ScriptedResponder::MenuItem item;
        // A doubled ampersand is a literal one and a single one marks a mnemonic, so the pairs are
        // parked as \x01 while the singles go: "Cut && &Paste" becomes "Cut & Paste".
        item.title = a->text().replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&'))
                         .replace(QLatin1Char('\x01'), QLatin1Char('&')).toStdU16String();
        item.depth = depth;
        item.separator = a->isSeparator();
        item.checked = a->isChecked();
        item.enabled = a->isEnabled();
        QMenu* sub = a->menu<QMenu*>();
        item.submenu = sub != nullptr;
        if (a == at) out->atItem = static_cast<int>(out->items.size());
        out->items.push_back(item);
        actions->push_back(a);
        // Only a top-level item can be the one under the point, so submenus are walked with none.
        if (sub) Describe(sub, depth + 1, out, actions, nullptr);
    }
}

}  // namespace

QAction* PopupMenuRunner::run(QMenu* menu, QPoint global, QAction* at, const char* kind) {
    if (!menu) return nullptr;
    if (ScriptedResponder* responder = ScriptedResponder::Active()) {
        ScriptedResponder::RecordedMenu recorded;
        recorded.kind = kind;
        recorded.globalX = global.x();
        recorded.globalY = global.y();
        std::vector<QAction*> actions;
        Describe(menu, 0, &recorded, &actions, at);
        const int chosen = responder->AnswerMenu(std::move(recorded));
        if (chosen < 0) return nullptr;
        QAction* action = actions[static_cast<size_t>(chosen)];
        if (!action->isEnabled() || action->isSeparator() || action->menu<QMenu*>()) return nullptr;
        // exec triggers the chosen action itself; this path has to do it by hand.
        action->trigger();
        return action;
    }
    return menu->exec(global, at);
}

QPoint PopupMenuRunner::sketchPointToGlobal(INT_Point point) {
    if (Placer()) return Placer()(point);
    const QPoint local(point.x, point.y);
    QWidget* window = QApplication::activeWindow();
    return window ? window->mapToGlobal(local) : local;
}

void PopupMenuRunner::setSketchPlacer(SketchPlacer placer) { Placer() = std::move(placer); }
