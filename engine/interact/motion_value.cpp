// Motion kind 5, the change of a parameter's value.  So far the motion
// drives its parameter (it is listed among the moved objects, so an undo
// step made of the running motions holds the parameter's value) and ends
// at its first step: animating the value over its domain comes with the
// Animate command.
#include <cstring>

#include "engine/interact/motion.h"

namespace {

GObjRef Parameter(FundamentalMotionStruct* motion) {
    GObjRef parameter = nullptr;
    std::memcpy(&parameter, Motion_KindData<uint8_t>(motion), sizeof parameter);
    return parameter;
}

void Init(FundamentalMotionStruct* motion, GObjRef parameter, uint32_t, uint32_t, uint32_t, const void*) {
    GObjRef driven = parameter ? parameter : motion->target;
    std::memcpy(Motion_KindData<uint8_t>(motion), &driven, sizeof driven);
}

Bool Enumerate(FundamentalMotionStruct* motion, uint32_t index, GObjRef* objOut, Bool* valueOut) {
    *objOut = index == 0 ? Parameter(motion) : nullptr;
    *valueOut = 1;
    return 0;
}

Bool Drives(FundamentalMotionStruct* motion, GObjRef obj) { return obj && obj == Parameter(motion); }

}  // namespace

void Motion_RegisterValueKind() {
    MotionKindRow row{};
    row.init = Init;
    row.enumerate = Enumerate;
    row.drives = Drives;
    row.dataSize = sizeof(GObjRef);
    row.speedOffset = -1;
    Motion_RegisterKind(kMotionKindValue, row);
}
