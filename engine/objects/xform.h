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

// ---- Point maps ----------------------------------------------------------------------
//
// The maps of the drag modes, for the kinds' map-geometry procedures
// (GObjPointMapProc): n >= 1 maps n points, n = 0 one length, n < 0 one
// direction in radians; destination may be the source.  The parameter
// block is filled anew for each use, never stored.

struct XformParams {
    double dx;
    double dy;
    double sin;
    double cos;
    double ratio;
    RealPoint centre;
    RealPoint mirror1;
    RealPoint mirror2;
};

TnqErr Xform_PointMapTranslate(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapRotate(RealPoint* source, RealPoint* destination, int32_t count, void* params);
TnqErr Xform_PointMapDilate(RealPoint* source, RealPoint* destination, int32_t count, void* params);

// Maps a drag of a transformed image back onto its pre-image (mode 0 the
// displacement and the position, 1 and 2 the position).  Until the
// transformation relations are in, no object is an image and nothing is
// mapped.
void Xform_MapDragToPreImage(uint32_t mode, GObjRef image, GObjRef const* parents, XformParams* params);
