// The run behind the Begin and Abort buttons, without any window code: the
// window side is reached through RunWindow.
#pragma once

#include <string>

#include "model/run_window.h"

namespace vellumar {

struct RunContext;

// The whole run. Errors are reported through ctx.boxes.ErrorBox; the window is
// unlocked and AbortRequested cleared however the run ends.
void ConvertButtonClick(RunContext& ctx, RunWindow& window);

// Sets AbortRequested, shows "Aborting" and lets it be drawn.
void AbortButtonClick(RunContext& ctx);

}  // namespace vellumar
