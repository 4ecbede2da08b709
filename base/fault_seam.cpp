/*
 * Passes each step's name to one process-wide hook, giving 0 while none is set.
 */
#include "base/fault_seam.h"

namespace vellumar {

namespace {
FaultHook g_hook = nullptr;
}

void SetFaultHook(FaultHook hook) { g_hook = hook; }

int FaultAt(const char* step) { return g_hook == nullptr ? 0 : g_hook(step); }

}  // namespace vellumar
