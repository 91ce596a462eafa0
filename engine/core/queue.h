// An intrusive doubly linked queue.  Each node begins with its next and
// previous pointers; the rest of the node belongs to its owner.
#pragma once

#include "engine/core/types.h"

struct QueueNode {
    QueueNode* next;
    QueueNode* previous;
};

struct Queue {
    QueueNode* head;
    QueueNode* tail;
};

void Queue_PushBack(Queue* queue, QueueNode* node);
QueueNode* Queue_PopFront(Queue* queue);
QueueNode* Queue_Unlink(Queue* queue, QueueNode* node);
