// Listener lists: modules subscribe to events of a sender.
//
// A list is a pointer to its first node (null when empty); the most recent
// listener is called first.  A node removed while a broadcast runs is only
// marked, and freed by the purge after the outermost broadcast ends, so a
// listener may remove itself or others from inside its own call.
//
//   list -> [next|refcon|proc|removed] -> [ ... ] -> null
#pragma once

#include "engine/core/types.h"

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

ListenerNode* Listener_Add(ListenerNode** listPtr, void* refcon, ListenerProc proc);
void Listener_Remove(ListenerNode** listPtr, ListenerNode* node);
void Listener_Broadcast(ListenerNode** listPtr, void* sender, intptr_t arg);
void Listener_RemoveAll(ListenerNode** listPtr);

// The engine's shutdown list: its listeners are removed (and so told) when
// the engine shuts down.  The worker pool registers its shutdown here.
extern ListenerNode* Engine_ShutdownListeners;
