// The least form of the picking of objects to refer to while a caption is
// edited: no press on an object starts a pick.
#include "engine/interact/track.h"
#include "engine/mfs/mfsedit.h"

Bool MFSEdit_BeginReferencePick(GObjRef, INT_Point, uint16_t, int32_t* hintOut, TrackClient* clientOut) {
    if (hintOut) *hintOut = 0;
    if (clientOut) *clientOut = TrackClient{};
    return 0;
}
