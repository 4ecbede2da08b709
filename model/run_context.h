// Everything a run reaches: the plan it follows, the run state it updates,
// and the window, message boxes, clock and log it talks to. The program builds
// one from its windows; tests build one from recording fakes. An observer of
// the run's outcomes is optional.
#pragma once

#include <stop_token>

#include "model/pass_observer.h"
#include "model/tree_place.h"

namespace vellumar {

struct RunPlan;
struct TRunState;
class StatusView;
class MessageBoxes;
class Clock;
class RunLog;

struct RunContext {
    const RunPlan& plan;
    TRunState& state;
    StatusView& status;
    MessageBoxes& boxes;
    Clock& clock;
    RunLog& log;
    PassObserver* observer = nullptr;
    // Abort, for what cannot wait for the run's next look at AbortRequested:
    // a converter that is running ends at once. (The default never stops.)
    std::stop_token stop = {};
    // The directory's place in its tree while a recursive run pages it; null
    // otherwise (the tree tags are then left as written).
    const TreePlace* treePlace = nullptr;

    PassObserver& Report() const { return observer != nullptr ? *observer : NoPassObserver(); }
};

}  // namespace vellumar
