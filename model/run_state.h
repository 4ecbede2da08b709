// The run state: the counters of the run in hand, shared by the run driver,
// the gallery pass and the status panel logic. What the run is asked to do is
// in its plan (run_plan.h).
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
    bool ConverterNotStartedShown = false;  // the run has said once that the converter cannot be started
};

}  // namespace vellumar
