/*
 * Walks Qt's focus chain from a window and turns it into numbered text, which
 * printKeyViewLoopInWin writes to stdout in the local 8-bit encoding.
 */
#include "Corvantis/app/DebugUtils.h"

#include <cstdio>

#include <QList>
#include <QWidget>

namespace {

QString Describe(QWidget* widget) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

}  // namespace

QString DebugUtils::keyViewLoopText(QWidget* window, const QString& prompt) {
    QString text = QStringLiteral("KeyViewLoop ");
    if (!prompt.isEmpty()) text += QLatin1Char('[') + prompt + QLatin1Char(']');
    text += QStringLiteral(":\n");
    if (!window) return text;
    QWidget* first = window->nextInFocusChain();
    QList<QWidget*> seen;
    // A healthy chain is circular and ends on coming back to the window, which is itself not
    // listed.
    for (QWidget* w = first; w && w != window; w = w->nextInFocusChain()) {
        // Catches a cycle that bypasses the window and would otherwise never end: for window, A,
        // B, A the text lists 1. A and 2. B, then loops back to 1.
        if (const qsizetype at = seen.indexOf(w); at >= 0) {
            text += QStringLiteral("and looping back to %1. %2\n").arg(at + 1).arg(Describe(w));
            return text;
        }
        seen.append(w);
        text += QStringLiteral("%1. ").arg(seen.size());
        if (w == window->focusWidget()) text += QStringLiteral("**FIRSTRESPONDER** ");
        if (!w->isVisible()) text += QStringLiteral("hidden ");
        text += Describe(w) + QLatin1Char('\n');
    }
    return text;
}

void DebugUtils::printKeyViewLoopInWin(QWidget* window, const QString& prompt) {
    std::fputs(keyViewLoopText(window, prompt).toLocal8Bit().constData(), stdout);
}
