/*
 * Links caller-owned nodes without allocating; a null previous or next marks an end, where head or
 * tail changes instead of a neighbour.
 */
#include "engine/base/queue.h"

void Queue_PushBack(Queue* queue, QueueNode* node) {
    node->next = nullptr;
    node->previous = queue->tail;
    if (queue->tail)
        queue->tail->next = node;
    else
        queue->head = node;
    queue->tail = node;
}

QueueNode* Queue_PopFront(Queue* queue) {
    QueueNode* node = queue->head;
    return node ? Queue_Unlink(queue, node) : nullptr;
}

QueueNode* Queue_Unlink(Queue* queue, QueueNode* node) {
    if (!node->previous && queue->head != node) return nullptr;
    if (node->previous)
        node->previous->next = node->next;
    else
        queue->head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        queue->tail = node->previous;
    // Cleared links make a second unlink of this node fail the test at the top.
    node->next = nullptr;
    node->previous = nullptr;
    return node;
}
