// Marked objects: the roles objects play for transformations and other
// commands (a marked centre, mirror, vector, angle, ...), kept in the
// sketch's MarkedObject slots and in each object's role bits.
//
// The object core tells the roles about an object's life so that a slot
// never keeps an object that left the sketch.  Until the slots are managed
// here, the messages change nothing.
#pragma once

#include "engine/core/types.h"

// Object messages: 0 the object is disposed, 3 it is linked.
enum : uint32_t {
    kRoleMessageDisposed = 0,
    kRoleMessageLinked = 3,
};

void Role_ObjectMessage(GObjRef obj, uint32_t message);
