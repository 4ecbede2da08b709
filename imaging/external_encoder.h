// The external converter "alch.exe" for pictures without an internal path.
#pragma once

#include <sys/types.h>

#include <stop_token>
#include <string>
#include <vector>

#include "imaging/thumbnail_request.h"

namespace vellumar {

enum class ConverterResult {
    Done,        // ended with status 0 and left a JPEG file (or nothing) at the output
    NotStarted,  // could not be started at all (not on PATH, say)
    Failed,      // ended with a non-zero status or by a signal: its output is removed
    TimedOut,    // ran past the time limit and was killed with its process group: output removed
    NoJpeg,      // ended with status 0 but left a file that is not a decodable JPEG
};

// Copies the picture at picturePath (a reflink where the file system offers
// one) to workDir+"temp$$$$", runs the converter on that copy so that it
// leaves its thumbnail at workDir+"temp$$$.jpg", and removes the copy: the
// picture itself is never moved or changed, whatever the converter does.
// workDir (ending with "/") is the run's private work directory. Throws
// InOutError when the copy cannot be made. A stop request ends the converter
// with its process group, as the time limit does (the result is Failed).
// *exitStatus (when given) is the status a converter that ran ended with (-1:
// by a signal).
ConverterResult MakeExternalThumb(const std::string& workDir, const std::string& picturePath,
                                  const ConverterOptions& options, std::stop_token stop = {},
                                  int* exitStatus = nullptr);

// The converter's argument vector (program name first).
std::vector<std::string> ExternalCommand(const std::string& dir, const ConverterOptions& options);

struct ProgramRun {
    bool started = false;
    bool timedOut = false;
    int exitStatus = -1;  // the status it ended with; -1 when it ended by a signal
};

// Starts argv[0] (looked up on PATH) in a process group of its own and waits
// for its end, at most timeoutSeconds (0: no limit); past that the whole
// group is killed; so is it at a stop request (from any thread).
ProgramRun RunWithTimeLimit(const std::vector<std::string>& argv, bool visible, int timeoutSeconds,
                            std::stop_token stop = {});

// The process group of the program RunWithTimeLimit waits for (0: none). It
// runs in a group of its own, out of reach of the terminal's signals, so a
// program that ends at once on a signal ends it too (async-signal-safe).
pid_t RunningConverterGroup();

// The same without a time limit: 0 once it has ended, -1 when it could not be started.
int RunAndWait(const std::vector<std::string>& argv, bool visible);

}  // namespace vellumar
