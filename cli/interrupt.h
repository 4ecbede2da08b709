// SIGINT and SIGTERM as the Abort button: the first one is only noted, and
// the run sees it at its next chance to let messages through (after the
// current picture); a second one ends the program at once with status 130.
#pragma once

namespace vellumar {

void InstallInterruptHandlers();

// True once a first signal came.
bool InterruptRequested();

}  // namespace vellumar
