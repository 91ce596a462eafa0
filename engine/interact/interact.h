// The process-wide state of the interaction modules, gathered for tests.
//
// Each module keeps one record valid for the front sketch (tracking, the
// status line, the toolbox, toolplay, the drag session, the running-motion
// count).  Interact_ResetAll puts every one of them back to its state at
// start; the sketches they belonged to must already be gone.
#pragma once

#include "engine/base/types.h"

void Interact_ResetAll();

// Before a press, a construction or a step starts: tries to rebuild the
// emergency memory reserve and, when memory is still short, shows the
// out-of-memory alert and answers true (the work then does not start).
// The application's Mem_CheckReserve does the same; the engine's own
// libraries cannot reach the application's.
Bool Interact_MemoryIsShort();

// An object's class data through its kind's codec (kind word 11): written
// as a snapshot at *cursor, or read back from one, the cursor advanced past
// it.  A kind without a codec moves nothing.  The snapshot's size is
// Codec_GetClassDataSize.
TnqErr Interact_WriteClassData(GObjRef obj, uint8_t** cursor, uint8_t* end);
TnqErr Interact_ReadClassData(GObjRef obj, uint8_t** cursor, uint8_t* end);
