// The batch program from its command line to its exit status: settings from
// the configuration file and the options, the directory list (and its shard),
// the run through the same run driver and pass as the window's, then the
// report, the summary and the status of the exit status table.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

// args: the arguments after the program name.
int RunBatchProgram(const std::vector<std::string>& args);

}  // namespace vellumar
