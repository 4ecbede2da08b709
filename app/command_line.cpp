#include "app/command_line.h"

#include "base/text.h"

namespace vellumar {

bool IsSwitch(const std::string& arg, const char* sw) { return ToUpperAscii(arg) == sw; }

ShowEventScan ScanShowEvent(const std::vector<std::string>& args) {
    ShowEventScan scan;
    for (size_t i = 0; i < args.size(); ++i) {
        if (IsSwitch(args[i], "/CFG") && i + 1 < args.size()) {
            // The file name stays as given; it is not skipped either, so
            // "/CFG /DEBUG" both tries a file named "/DEBUG" and turns debug on.
            scan.ConfigPaths.push_back(args[i + 1]);
            scan.CfgGiven = true;
        }
        if (IsSwitch(args[i], "/DEBUG")) scan.DebugMode = true;
    }
    return scan;
}

bool HasAuto(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (IsSwitch(arg, "/AUTO")) return true;
    }
    return false;
}

}  // namespace vellumar
