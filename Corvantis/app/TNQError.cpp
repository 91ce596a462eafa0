/*
 * Looks up an engine error code's message through a fixed, always terminated buffer.
 */
#include "Corvantis/app/TNQError.h"

#include "engine/base/err.h"

QString TNQError::localizedDescription() const {
    UniChar buffer[256] = {};
    TnqErr_GetMessage(tnqErr_, buffer);
    buffer[255] = 0;
    return QString::fromUtf16(buffer);
}
