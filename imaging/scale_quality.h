// The scaling filters a thumbnail can be made with, in the order the Scale
// Quality list shows them.
#pragma once

#include <cstdint>

namespace vellumar {

enum ScaleQuality : int32_t {
    AverageInteger = 0,
    AverageFloat = 1,
    GoodInteger = 2,
    GoodFloat = 3,
    BestFloat = 4,
};

}  // namespace vellumar
