// Everything a run reaches: the settings it reads, the run state it updates,
// and the window, message boxes, clock and log it talks to. The program builds
// one from its windows; tests build one from recording fakes.
#pragma once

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
};

}  // namespace vellumar
