// app/ (library vellumar_app) stands on the core and has no Qt: the run
// driver behind Begin and Abort (this header) and the command-line scan
// (command_line.h). It includes every core folder, never ui/.
//
// The run behind the Begin and Abort buttons, without any window code: the
// window side is reached through RunWindow.
#pragma once

#include <string>
#include <vector>

#include "model/run_window.h"

namespace vellumar {

struct RunContext;

// How a run ended.
enum class RunEnd {
    NotStarted,  // refused before it began: a clamp's conversion, a missing header or footer
    Completed,
    Aborted,  // Abort stopped it
    Failed,   // an error stopped it (reported with ErrorBox)
};

// The whole run. Errors are reported through ctx.boxes.ErrorBox; the window is
// unlocked and AbortRequested cleared however the run ends. directories, when
// given, is the run's list (run as a list file's lines are, none skipped) in
// place of PicDir or DirFile.
RunEnd ConvertButtonClick(RunContext& ctx, RunWindow& window,
                          const std::vector<std::string>* directories = nullptr);

// Sets AbortRequested, shows "Aborting" and lets it be drawn.
void AbortButtonClick(RunContext& ctx);

}  // namespace vellumar
