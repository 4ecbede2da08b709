#include "base/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vellumar {

int UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // A mask larger than cpu_set_t (more than 1024 processors) fails above.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vellumar
