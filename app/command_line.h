// The start-up switches of the command line: "/CFG file", "/DEBUG" and "/AUTO".
// A switch is a whole argument that equals the switch once its letters a-z are
// upper-cased; anything added or missing makes it an ordinary argument.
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

}  // namespace vellumar
