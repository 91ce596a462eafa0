// Dialog-data records: one field of data exchanged between the engine and a
// dialog (control type, state flags with bit 0 meaning enabled, a value and
// its limits).
#pragma once

#include "engine/base/types.h"

union DlgDataUnion {
    int64_t i;
    double f;
    void* p;
};

struct DialogDataRecord {
    uint32_t ctrlType;
    uint16_t state;  // bit 0: enabled
    DlgDataUnion d;
    int64_t maxVal;
    int64_t minVal;
};
