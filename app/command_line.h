// The start-up switches of the command line: "/CFG file", "/DEBUG" and "/AUTO".
// A switch is a whole argument that equals the switch once its letters a-z are
// upper-cased; anything added or missing makes it an ordinary argument. And
// the option "--jobs N", which both programs take.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

// What the main window's first showing takes from the command line.
struct ShowEventScan {
    std::vector<std::string> ConfigPaths;  // the files after each "/CFG", in order, unchanged
    bool DebugMode = false;                // "/DEBUG" somewhere
    bool CfgGiven = false;                 // a "/CFG" followed by any argument
};

// args: the arguments after the program name. The argument after "/CFG" is
// examined as a switch too; "/CFG" as the last argument is ignored.
ShowEventScan ScanShowEvent(const std::vector<std::string>& args);

// True when an argument is "/AUTO" (one run however often it is given).
bool HasAuto(const std::vector<std::string>& args);

// True when arg is the switch sw ("/CFG", "/DEBUG", "/AUTO") by the rule above.
bool IsSwitch(const std::string& arg, const char* sw);

// The most thumbnail workers "--jobs" takes.
inline constexpr int kMaxJobs = 256;

// "--jobs N" or "--jobs=N" (exact case): the number of thumbnail workers, a
// whole number from 1 to kMaxJobs in plain digits. Given more than once, the
// last one counts.
struct JobsOption {
    int Jobs = 0;       // 0 when not given: one worker per usable processor
    std::string Error;  // not empty when the option is there but its value is not
};

JobsOption ScanJobs(const std::vector<std::string>& args);

// The value of "--jobs": 1..kMaxJobs in plain digits, or 0 when the text is
// not one. JobsError is the message for a text that is not.
int JobsValue(const std::string& text);
std::string JobsError(const std::string& text);

// The argument vector without the "--jobs" options and their values (what
// the window's switch scan and Qt get to see).
std::vector<std::string> WithoutJobs(const std::vector<std::string>& args);

}  // namespace vellumar
