// cli/ (library vellumar_cli, program vellumar-batch) is the batch program:
// the same runs as the window's, from the command line, with no Qt: options,
// progress and messages on stderr, the run report, exit statuses. It may
// include every folder below it, never ui/.
//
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
