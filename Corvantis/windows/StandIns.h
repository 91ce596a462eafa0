// Stand-ins for two of the shared widgets' utilities, which come with the
// shared widgets: the mapping of key events to the engine's edit keys and
// the title of a page.  Written against their interface so that the
// windows switch to the shared ones without a change.
#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QString>

#include "engine/base/types.h"
#include "engine/core/sketch.h"
#include "engine/documents/book.h"

inline constexpr uint32_t kNoEditKey = 0x10000;

// Escape 1; Left 18 with Ctrl (Control), 13 with Alt (Option), else 2;
// Right 17, 14, 3; Up 15 with Alt, else 4; Down 16 with Alt, else 5;
// Backspace (the Mac's Delete) 6; Delete (forward delete) 7; Return and
// Enter 8; Tab and Backtab (Shift+Tab) 9; Home 11; End 12; Page Up 19;
// Page Down 20; any other key none.  Ctrl is tested before Alt.
inline uint32_t editKeyForKeyEvent(const QKeyEvent& event) {
    const bool control = event.modifiers() & Qt::ControlModifier;
    const bool option = event.modifiers() & Qt::AltModifier;
    switch (event.key()) {
        case Qt::Key_Escape: return 1;
        case Qt::Key_Left: return control ? 18 : option ? 13 : 2;
        case Qt::Key_Right: return control ? 17 : option ? 14 : 3;
        case Qt::Key_Up: return option ? 15 : 4;
        case Qt::Key_Down: return option ? 16 : 5;
        case Qt::Key_Backspace: return 6;
        case Qt::Key_Delete: return 7;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Home: return 11;
        case Qt::Key_End: return 12;
        case Qt::Key_PageUp: return 19;
        case Qt::Key_PageDown: return 20;
        default: return kNoEditKey;
    }
}

// The page's name, or its number counted from 1 when it has none.
inline QString pageTitle(BookRecord* book, int64_t index) {
    if (index < 0 || index > INT32_MAX) return QString();
    Sketch* page = Book_GetPage(book, static_cast<int32_t>(index));
    if (page && page->sketchName && page->sketchName[0]) {
        const UniChar* name = page->sketchName;
        qsizetype length = 0;
        while (length < 80 && name[length]) ++length;
        return QString::fromUtf16(name, length);
    }
    return QString::number(index + 1);
}

// The colour of an RGBColorStruct: each channel times 1/65535, opaque.
inline QColor StandIn_ColorFromRGB(const RGBColorStruct& c) {
    return QColor::fromRgbF(c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, 1.0f);
}
