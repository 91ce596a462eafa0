// The process-wide state of the interaction modules, gathered for tests.
//
// Each module keeps one record valid for the front sketch (tracking, the
// status line, the toolbox, toolplay, the drag session, the running-motion
// count).  Interact_ResetAll puts every one of them back to its state at
// start; the sketches they belonged to must already be gone.
#pragma once

void Interact_ResetAll();
