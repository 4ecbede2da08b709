// How many processors this program may run on.
#pragma once

namespace vellumar {

// The processors in this thread's affinity mask (sched_getaffinity), at least 1.
int UsableProcessorCount();

}  // namespace vellumar
