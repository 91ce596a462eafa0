// The transformation commands and the model of their dialogs.
//
// A sketch keeps the last values of every transformation dialog in its
// 14 transformControls records for its whole life.  Some records say
// whether a dialog works with a fixed value or with a marked one:
//
//   record 1   Translate: the vector mode (2 marked vector; max 2 then)
//   record 2   Translate: the angle is the marked angle
//   record 4   Translate: the first distance is marked
//   record 5   Translate: the second distance is marked
//   record 8   Rotate: the angle is the marked angle
//   record 10  Dilate: the ratio is the marked ratio
//
// So far only the dialogs' following of the marks is here.
#pragma once

#include "engine/base/types.h"

// A marked-target slot or group head changed to state (3 set, anything
// else not set); the records that follow it switch between fixed and
// marked.  Answers the slot.
uint32_t Xform_NoteMarkChange(uint32_t slot, uint32_t state);
