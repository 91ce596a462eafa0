#include "engine/base/idletask.h"

#include "engine/base/mem.h"
#include "engine/base/queue.h"

namespace {

// The queue node comes first so that a node pointer is the record pointer.
struct IdleTaskRecord {
    QueueNode link;
    IdleTaskProc proc;
    void* refcon;
};

Queue gIdleTasks = {nullptr, nullptr};

IdleTaskRecord* RecordOf(QueueNode* node) { return reinterpret_cast<IdleTaskRecord*>(node); }

}  // namespace

Bool IdleTask_Add(IdleTaskProc proc, void* refcon) {
    for (QueueNode* node = gIdleTasks.head; node; node = node->next) {
        IdleTaskRecord* task = RecordOf(node);
        if (task->proc == proc && task->refcon == refcon) return 1;
    }
    auto* task = static_cast<IdleTaskRecord*>(Mem_Allocate(sizeof(IdleTaskRecord), kMemZeroFill));
    if (!task) return 0;
    task->proc = proc;
    task->refcon = refcon;
    Queue_PushBack(&gIdleTasks, &task->link);
    return 1;
}

void IdleTask_RunHead() {
    QueueNode* node = gIdleTasks.head;
    if (!node) return;
    IdleTaskRecord* task = RecordOf(node);
    if (!task->proc(task->refcon, 0)) return;
    // The procedure may have queued more tasks, which go to the tail, so
    // the finished task is unlinked by identity rather than popped.
    Queue_Unlink(&gIdleTasks, node);
    Mem_Free(task);
}

void IdleTask_FlushAll() {
    while (QueueNode* node = Queue_PopFront(&gIdleTasks)) {
        IdleTaskRecord* task = RecordOf(node);
        task->proc(task->refcon, 1);
        Mem_Free(task);
    }
}
