// app/ (library vellumar_app) stands on the core and has no Qt: the run
// driver behind Begin and Abort (this header) and the command-line scan
// (command_line.h). It includes every core folder, never ui/.
//
// The run behind the Begin and Abort buttons, without any window code: the
// window side is reached through RunWindow. A run is planned (PlanRun), then
// run (Run) with a RunContext over its plan; Abort is RequestStop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/run_plan.h"
#include "model/run_window.h"

namespace vellumar {

class Clock;
class MessageBoxes;
class RunLog;
struct RunContext;
struct TRunState;

// What a program keeps between its runs and lends to each: the settings record
// its windows edit, its options, the run's counters, and the boxes, clock and
// log every run of it uses.
struct RunParts {
    TGallerySettings& settings;
    RunOptions& options;
    TRunState& state;
    MessageBoxes& boxes;
    Clock& clock;
    RunLog& log;
};

// How a run ended.
enum class RunEnd {
    NotStarted,  // refused before it began: a clamp's conversion, a missing header or footer
    Completed,
    Aborted,  // Abort stopped it
    Failed,   // an error stopped it (reported with ErrorBox)
};

// Everything before a run: applies the run's clamps to the settings, adds the
// "/" to PicDir (the window shows the texts they changed), builds the plan and
// checks the header and footer files. nullopt when the run cannot start; the
// error box or box has said why (a run that does not start is NotStarted).
std::optional<RunPlan> PlanRun(TGallerySettings& settings, const RunOptions& options, RunWindow& window,
                               MessageBoxes& boxes);

// The run of ctx.plan. Errors are reported through ctx.boxes.ErrorBox; the
// window is unlocked and AbortRequested cleared however the run ends.
// directories, when given, is the run's list (run as a list file's lines are,
// none skipped) in place of PicDir or DirFile. Never NotStarted.
RunEnd Run(RunContext& ctx, RunWindow& window, const std::vector<std::string>* directories = nullptr);

// Abort: sets AbortRequested, shows "Aborting" and lets it be drawn.
void RequestStop(RunContext& ctx);

}  // namespace vellumar
