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
class GifDecoder;

struct RunContext {
    TGallerySettings& settings;
    TRunState& state;
    StatusView& status;
    MessageBoxes& boxes;
    Clock& clock;
    RunLog& log;
    GifDecoder& gif;  // lives as long as the program; its work areas are reused
};

}  // namespace vellumar
