#include "engine/base/listener.h"

#include "engine/base/mem.h"

ListenerNode* Engine_ShutdownListeners = nullptr;

namespace {

// One running broadcast; frames live on the broadcasters' stacks.
struct BroadcastFrame {
    ListenerNode** list;
    BroadcastFrame* outer;
};

BroadcastFrame* gInnermostBroadcast = nullptr;

bool BeingBroadcast(ListenerNode** listPtr) {
    for (BroadcastFrame* f = gInnermostBroadcast; f; f = f->outer)
        if (f->list == listPtr) return true;
    return false;
}

// Frees every node marked removed; the others keep their order.
void Purge(ListenerNode** listPtr) {
    ListenerNode** link = listPtr;
    while (ListenerNode* node = *link) {
        if (node->removed) {
            *link = node->next;
            Mem_Free(node);
        } else {
            link = &node->next;
        }
    }
}

void Tell(ListenerNode* node) {
    node->removed = 1;
    if (node->proc) node->proc(nullptr, node->refcon, 0);
}

}  // namespace

ListenerNode* Listener_Add(ListenerNode** listPtr, void* refcon, ListenerProc proc) {
    auto* node = static_cast<ListenerNode*>(Mem_Allocate(sizeof(ListenerNode), kMemZeroFill));
    if (!node) return nullptr;
    node->refcon = refcon;
    node->proc = proc;
    node->next = *listPtr;
    *listPtr = node;
    return node;
}

void Listener_Remove(ListenerNode** /*listPtr*/, ListenerNode* node) {
    if (!node || node->removed) return;
    // Marked before the call, so that a listener that removes itself again
    // from its removal notice is not told twice.
    Tell(node);
}

void Listener_Broadcast(ListenerNode** listPtr, void* sender, intptr_t arg) {
    BroadcastFrame frame{listPtr, gInnermostBroadcast};
    gInnermostBroadcast = &frame;
    // Nodes are only marked while a frame names this list, so the walk never
    // meets a freed node, however the listeners remove or broadcast.
    for (ListenerNode* node = *listPtr; node; node = node->next)
        if (!node->removed && node->proc) node->proc(sender, node->refcon, arg);
    gInnermostBroadcast = frame.outer;
    // The purge frees only marked nodes (before or during this broadcast,
    // nested calls included); a list without any is walked and left as is.
    if (!BeingBroadcast(listPtr)) Purge(listPtr);
}

void Listener_RemoveAll(ListenerNode** listPtr) {
    for (ListenerNode* node = *listPtr; node; node = node->next)
        if (!node->removed) Tell(node);
    if (!BeingBroadcast(listPtr)) Purge(listPtr);
}
