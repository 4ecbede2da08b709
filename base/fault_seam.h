// A seam in the file-system steps of a run, for the tests that kill a run or
// fill its disk at every step. The program never sets a hook: every step then
// simply goes ahead.
#pragma once

namespace vellumar {

// Called with the step's name before the step acts; returns 0 to let it act,
// or an errno value the step then fails with (without acting).
using FaultHook = int (*)(const char* step);

// Installs hook (nullptr removes it). For tests only.
void SetFaultHook(FaultHook hook);

// 0, or the errno value the installed hook asks this step to fail with.
int FaultAt(const char* step);

}  // namespace vellumar
