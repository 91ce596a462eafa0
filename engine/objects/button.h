// Action buttons (object kind 10): objects that hide, show, animate, move,
// link, play or present other objects when pressed.
//
// Declared here so far: what the object core and the sketch ask of the
// buttons.  Until the button kind is in, no button runs or sounds and none
// refers to other objects, so each of these finds nothing to do.
#pragma once

#include "engine/base/types.h"

// Called when any object is disposed or unlinked, so that a departing
// button leaves the queue and its steps forget it.
void Button_UnlinkOnDispose(GObjRef obj);

// Called whenever an object's visibility changes: the toggle hide/show
// buttons that refer to it update their state.
void Button_RefreshTogglesOf(GObjRef obj);

// Stops every sounding button of the current sketch; answers whether one
// was sounding.
Bool Button_StopAllSounds();

// One idle step of the current sketch's pending button actions; answers
// whether any ran.
Bool Button_ServiceQueue();

// ---- Names ------------------------------------------------------------------------------

// The button's default name by its button kind, within capacity units
// (terminated), and the label state to record with it; answers its length.
// Until the button kind keeps its records, the default name is empty and
// the state 1.
size_t Button_GetDefaultLabel(GObjRef button, UniChar* buffer, size_t capacity, uint32_t* stateOut);

// The key character marked in a user-given label becomes the button's
// shortcut; false when refused (NUL, space, "!", "+", "-") or when the
// button cannot have one.
Bool Button_SetShortcut(GObjRef button, UniChar character);
void Button_ClearShortcut(GObjRef button);

// Button kinds (the class's kind field).
enum : uint32_t {
    kButtonKindHide = 0,
    kButtonKindShow = 1,
    kButtonKindAnimate = 2,
    kButtonKindMove = 3,
    kButtonKindScroll = 4,
    kButtonKindLink = 5,
    kButtonKindLinkURL = 6,
    kButtonKindPresent = 7,
    kButtonKindNone = 0xFFFFFFFF,
};

// The button kind of an action button; kButtonKindNone for other objects
// (and for every object until the button kind is in).
uint32_t Button_GetKind(GObjRef obj);

// A motion or sequence holds a run of the button while it acts: the run
// count goes up (the button redrawn when it leaves 0) and down again.
// Until buttons keep run counts, nothing changes.
void Button_BeginRun(GObjRef button);
void Button_EndRun(GObjRef button);

// Presses the selected objects of the current sketch when they are all
// action buttons, in selection order, skipping link-to-URL buttons (kind
// 6) and stopping at the first error; true when one ran without error.
// Until buttons run, none is pressed: false.
Bool Button_ActivateSelected();
