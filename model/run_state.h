// The run state: one set of values for the whole program, shared by the run
// driver, the gallery pass and the status panel logic.
#pragma once

#include <cstdint>

namespace vellumar {

struct TRunState {
    int32_t TotalPictures = 0;    // counted for the whole run; maximum of TotalBar
    int32_t PicturesDone = 0;     // handled so far in the run, good or broken
    int32_t PagesCreated = 0;     // index pages completed so far in the run
    uint32_t RunStartTick = 0;    // start of the timed part of the run (moved past untimed stretches)
    uint32_t PauseStartTick = 0;  // start of the current untimed stretch
    bool AbortRequested = false;  // set by Abort; cleared by the driver when the run ends
    bool AutoMode = false;        // "/AUTO": the program runs unattended
    bool DebugMode = false;       // "/DEBUG": the log is written
    int32_t Jobs = 0;             // "--jobs N": thumbnail workers; 0: one per usable processor
    // A directory another run is working in is skipped (the batch program)
    // instead of waited for (the window).
    bool SkipBusyDirectories = false;
    int32_t ConverterTimeoutSeconds = 300;  // the external converter is killed after this long
    bool ConverterNotStartedShown = false;  // the run has said once that the converter cannot be started
};

}  // namespace vellumar
