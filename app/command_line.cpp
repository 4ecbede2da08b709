/*
 * Reads the start-up switches and the "--jobs" option from the arguments. Switches go through
 * IsSwitch, which ignores ASCII case, while "--jobs" must match exactly. ScanJobs and WithoutJobs
 * walk the arguments by the same two spellings, so a change to one needs the same change in the
 * other.
 */
#include "app/command_line.h"

#include "base/text.h"

namespace vellumar {

// Only arg is upper-cased, so sw must already be in capitals to match.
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

namespace {

constexpr const char* kJobs = "--jobs";
constexpr const char* kJobsJoined = "--jobs=";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

int JobsValue(const std::string& text) {
    // Three digits at most keep value within 999, so it cannot overflow; "007" gives 7, but "0256"
    // is refused.
    if (text.empty() || text.size() > 3) return 0;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxJobs ? value : 0;
}

std::string JobsError(const std::string& text) {
    return "--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" + text + "'";
}

JobsOption ScanJobs(const std::vector<std::string>& args) {
    JobsOption option;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == kJobs) {
            if (i + 1 == args.size()) {
                option.Error = "--jobs needs a number";
                return option;
            }
            // The next argument is taken as the value whatever it is: "--jobs --jobs=4" fails on
            // the text "--jobs=4".
            value = args[++i];
        } else if (StartsWith(args[i], kJobsJoined)) {
            value = args[i].substr(std::string(kJobsJoined).size());
        } else {
            continue;
        }
        // A later option overwrites an earlier one, but a bad value ends the scan even when a good
        // one follows.
        option.Jobs = JobsValue(value);
        if (option.Jobs == 0) {
            option.Error =
                "--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" + value + "'";
            return option;
        }
    }
    return option;
}

std::vector<std::string> WithoutJobs(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == kJobs) {
            // Skips the value as well; after a trailing "--jobs" this just ends the loop.
            ++i;
        } else if (!StartsWith(args[i], kJobsJoined)) {
            rest.push_back(args[i]);
        }
    }
    return rest;
}

bool HasAuto(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (IsSwitch(arg, "/AUTO")) return true;
    }
    return false;
}

}  // namespace vellumar
