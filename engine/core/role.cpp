#include "engine/core/role.h"

// No slot holds an object yet, so no message has anything to clear.
void Role_ObjectMessage(GObjRef, uint32_t) {}
