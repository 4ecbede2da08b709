// Everything a run reaches: the settings it reads, the run state it updates,
// and the window, message boxes, clock and log it talks to. The program builds
// one from its windows; tests build one from recording fakes. An observer of
// the run's outcomes is optional.
#pragma once

#include "model/pass_observer.h"

namespace vellumar {

struct TGallerySettings;
struct TRunState;
class StatusView;
class MessageBoxes;
class Clock;
class RunLog;

struct RunContext {
    TGallerySettings& settings;
    TRunState& state;
    StatusView& status;
    MessageBoxes& boxes;
    Clock& clock;
    RunLog& log;
    PassObserver* observer = nullptr;

    PassObserver& Report() const { return observer != nullptr ? *observer : NoPassObserver(); }
};

}  // namespace vellumar
