// The shared worker clone of the kind table (word 13 of points, straight
// objects, circles, angle markers and path markers): kinds whose compute
// reads nothing but the parents, the data thread and the genus.

#include "engine/core/gobj.h"
#include "engine/core/gobjlist.h"

GObjRef GObj_DefaultClone(GObjRef obj) {
    GObjListHandle parents = 0;
    if (!GObjList_Copy(static_cast<GObjListHandle>(obj->parents), &parents)) return nullptr;
    GObjRef clone = GObj_Allocate(obj->d.kind, &obj->d);
    if (!clone) {
        GObjList_Dispose(&parents);
        return nullptr;
    }
    // The clone is not registered as a child of its parents, so the sketch's
    // graph never sees it; it shares the data thread, which disposing a
    // clone leaves alone.
    clone->parents = parents;
    clone->dataThread = obj->dataThread;
    clone->d.genus = obj->d.genus;
    clone->isMultithreadedClone = 1;
    return clone;
}
