// Object lists and data threads from literals, in the current arena.
// Free of the test framework: the benchmarks and the fuzz corpus writer use
// them too.
#pragma once

#include <cstring>
#include <initializer_list>

#include "engine/base/types.h"
#include "engine/core/gobjlist.h"

namespace testing_support {

// A list of exactly the items; 0 for no items or when the arena cannot grow.
inline GObjListHandle List(std::initializer_list<GObjRef> items) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(items.size());
    if (n == 0 || !GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (GObjRef item : items) *slot++ = item;
    return list;
}

// A data thread of reals, one a word; 0 for none or when the arena cannot grow.
inline GObjListHandle Numbers(std::initializer_list<double> values) {
    GObjListHandle list = 0;
    const auto n = static_cast<uint32_t>(values.size());
    if (n == 0 || !GObjList_New(n, n, &list)) return 0;
    GObjRef* slot = GObjList_Items(list);
    for (double v : values) std::memcpy(slot++, &v, sizeof v);
    return list;
}

}  // namespace testing_support
