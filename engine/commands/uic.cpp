#include "engine/commands/uic.h"

namespace {

uint32_t gDirtyGroups = 0;

}  // namespace

void UIC_InvalidateGroup(uint32_t group) { gDirtyGroups |= UIC_GroupMask(group); }

void UIC_InvalidateGroups(uint32_t mask) { gDirtyGroups |= mask & ~1u; }

uint32_t UIC_DirtyGroups() { return gDirtyGroups; }

void UIC_ClearDirtyGroups() { gDirtyGroups = 0; }
