// The batch program's exit statuses.
#pragma once

namespace vellumar {

enum ExitStatus : int {
    kExitSuccess = 0,     // every picture paged, or nothing new
    kExitIncomplete = 1,  // the run completed, but files were moved aside or left, or a directory was missing
    kExitNotRun = 2,      // nothing was run: bad option, configuration, header or footer, no directory
    kExitFailed = 3,      // a run stopped on an error
    kExitInterrupted = 130,  // SIGINT, SIGTERM or SIGHUP
};

// The table as --help and the manual page show it.
inline constexpr const char* kExitStatusTable =
    "Exit status:\n"
    "  0    every picture paged (or nothing new)\n"
    "  1    the run completed, but some files were moved to broken/, left in place\n"
    "       or left out, a thumbnail could not be put in place, or a directory of\n"
    "       the list was missing or busy\n"
    "  2    nothing was run: bad option, bad or missing configuration, refused\n"
    "       --set, missing header or footer file, no directory\n"
    "  3    a run stopped on an error (the message names the path and the reason)\n"
    "  130  interrupted (SIGINT, SIGTERM or SIGHUP)\n";

}  // namespace vellumar
