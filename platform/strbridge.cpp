#include "platform/strbridge.h"

#include <QString>

#include "engine/base/strres.h"

QString StrRes_CopyCFString(uint32_t listId, uint32_t index) {
    // String lists are UTF-8; StrRes_GetText answers the empty text out of
    // range.
    const char* text = StrRes_GetText(listId, index);
    return text ? QString::fromUtf8(text) : QString();
}
