// Action buttons (object kind 10): objects that hide, show, animate, move,
// link, play or present other objects when pressed.
//
// Declared here so far: what the object core and the sketch ask of the
// buttons.  Until the button kind is in, no button runs or sounds and none
// refers to other objects, so each of these finds nothing to do.
#pragma once

#include "engine/core/types.h"

// Called when any object is disposed or unlinked, so that a departing
// button leaves the queue and its steps forget it.
void Button_UnlinkOnDispose(GObjRef obj);

// Called whenever an object's visibility changes: the toggle hide/show
// buttons that refer to it update their state.
void Button_RefreshTogglesOf(GObjRef obj);

// Stops every sounding button of the current sketch.
void Button_StopAllSounds();

// One idle step of the current sketch's pending button actions; answers
// whether any ran.
Bool Button_ServiceQueue();

// A motion or sequence holds a run of the button while it acts: the run
// count goes up (the button redrawn when it leaves 0) and down again.
// Until buttons keep run counts, nothing changes.
void Button_BeginRun(GObjRef button);
void Button_EndRun(GObjRef button);
