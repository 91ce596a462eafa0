// A debugging aid: prints a window's keyboard focus chain.
#pragma once

#include <QString>

class QWidget;

class DebugUtils {
public:
    // "KeyViewLoop [prompt]:" and one line per widget of the focus chain
    // from the window's first focusable widget: its position from 1, ". ",
    // "**FIRSTRESPONDER** " for the focus widget, "hidden " for a hidden
    // one, and its description; a chain that returns to a widget already
    // printed ends with "and looping back to" that widget.
    static QString keyViewLoopText(QWidget* window, const QString& prompt);
    static void printKeyViewLoopInWin(QWidget* window, const QString& prompt);
};
