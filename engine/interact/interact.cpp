#include "engine/interact/interact.h"

#include "engine/interact/motion.h"
#include "engine/interact/status.h"
#include "engine/interact/tool.h"
#include "engine/interact/toolplay.h"
#include "engine/interact/track.h"

void Interact_ResetAll() {
    Toolplay_Reset();
    Motion_Reset();
    Motion_ResetKindTable();
    Track_Reset();
    Tool_Reset();
    Status_Dispose();
    Status_Reset();
}
