// An intrusive doubly linked queue: the idle tasks wait in one.  Each node
// begins with its next and previous pointers; the rest of the node belongs
// to its owner, which embeds a QueueNode as its first member.
//
//   head -> [next|previous|owner's fields] <-> ... <-> [ ... ] <- tail
//
// A node is in at most one queue; unlinked nodes have null links.
#pragma once

#include "engine/base/types.h"

struct QueueNode {
    QueueNode* next;
    QueueNode* previous;
};

// An empty queue is {null, null}.
struct Queue {
    QueueNode* head;
    QueueNode* tail;
};

// Links the node at the tail.
void Queue_PushBack(Queue* queue, QueueNode* node);

// Unlinks and returns the head node, or null when the queue is empty.
QueueNode* Queue_PopFront(Queue* queue);

// Removes the node from anywhere in the queue and returns it, its links
// cleared.  A node that is plainly not in this queue (no previous node and
// not the head) is left alone and null is returned.
QueueNode* Queue_Unlink(Queue* queue, QueueNode* node);
