// Argument chains: objects linked through nextArg, turned into object lists
// and back.
#include "engine/core/gobjlist.h"

#include "engine/core/gobj.h"

Bool GObjList_FromArgChain(GObjRef first, uint32_t* countOut, GObjListHandle* handleOut, uint32_t spare) {
    return GObjList_FromLinks(first, &GObjectStruct::nextArg, countOut, handleOut, spare);
}

Bool GObjList_FromLinks(GObjRef first, GObjRef GObjectStruct::*next, uint32_t* countOut, GObjListHandle* handleOut,
                        uint32_t spare) {
    *countOut = 0;
    *handleOut = 0;
    uint32_t count = 0;
    // The chain must end in null. It is walked twice, because the block's capacity has to be known
    // before any item can be stored.
    for (GObjRef obj = first; obj; obj = obj->*next) ++count;
    if (count == 0 && spare == 0) return 1;
    GObjListHandle handle = 0;
    if (!GObjList_New(count + spare, count, &handle)) return 0;
    if (count > 0) {
        GObjRef* items = GObjList_Items(handle);
        uint32_t i = count;
        // Filling from the back reverses the order: the chain a, b, c is stored as c, b, a.
        for (GObjRef obj = first; obj; obj = obj->*next) items[--i] = obj;
    }
    *countOut = count;
    *handleOut = handle;
    return 1;
}

GObjRef GObjList_ToArgChain(GObjListHandle handle) {
    uint32_t count = 0;
    GObjRef* items = GObjList_GetItemsAndCount(handle, &count);
    if (!items || count == 0) return nullptr;
    // Each object has one nextArg, so the items must be distinct for the chain to hold them all.
    for (uint32_t i = 0; i + 1 < count; ++i) items[i]->nextArg = items[i + 1];
    // Clearing the last link ends the chain even if that object was linked elsewhere before.
    items[count - 1]->nextArg = nullptr;
    return items[0];
}
