// Listener lists: modules subscribe to events of a sender.
//
// A list is a pointer to its first node (null when empty); the most recent
// listener is called first.  A removed node is only marked: it is never
// called again and is freed by a purge, which happens after a broadcast (or
// at Listener_RemoveAll) but never while any broadcast on that list is still
// running, so a listener may remove itself or others, and may broadcast on
// the same list again, from inside its own call.
//
//   list -> [next|refcon|proc|removed] -> [ ... ] -> null
//
// Since a list is only a head pointer, the broadcasts under way are kept
// apart from it: each running broadcast links a frame, on its own stack, into
// one process-wide chain that names the list it walks.  A list is being
// broadcast while some frame names it; the broadcast whose frame is the last
// to name it purges.  Nothing is allocated for this, and there is no limit on
// nesting or on the number of lists.  Lists are used on the main thread only.
#pragma once

#include "engine/base/types.h"

struct ListenerNode;

// Called as proc(sender, refcon, arg); a null sender tells the listener
// that it is being removed.
using ListenerProc = void (*)(void* sender, void* refcon, intptr_t arg);

struct ListenerNode {
    ListenerNode* next;
    void* refcon;
    ListenerProc proc;
    Bool removed;
};

// A new node at the head of the list; null when out of memory.
ListenerNode* Listener_Add(ListenerNode** listPtr, void* refcon, ListenerProc proc);

// Calls proc(null, refcon, 0) and marks the node removed; the next purge
// frees it.  A node already removed (or null) is left alone.
void Listener_Remove(ListenerNode** listPtr, ListenerNode* node);

// Calls proc(sender, refcon, arg) on every node not marked removed, in list
// order; nodes added meanwhile are not called by this broadcast.  Then,
// unless an outer broadcast on the same list is still running, purges the
// list when any node is marked removed.
void Listener_Broadcast(ListenerNode** listPtr, void* sender, intptr_t arg);

// Tells every node not yet removed (proc(null, refcon, 0)), marks it, and
// purges the list, leaving it empty.  Called during a broadcast on the same
// list, the purge waits for the outermost broadcast to end.
void Listener_RemoveAll(ListenerNode** listPtr);

// The engine's shutdown list: its listeners are removed (and so told) when
// the engine shuts down.  The worker pool registers its shutdown here.
extern ListenerNode* Engine_ShutdownListeners;
