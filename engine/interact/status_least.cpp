/*
 * Keeps a copy of the last source and makes no text; a source without a producer reads as none.
 */
#include "engine/interact/status.h"

namespace {
StatusSource gSource = {nullptr, 0};
}  // namespace

void Status_SetMessageSource(const StatusSource* source) {
    if (!source) return;
    gSource = *source;
}

const StatusSource* Status_GetMessageSource() { return gSource.producer ? &gSource : nullptr; }

Bool Status_IsActive() { return 1; }
