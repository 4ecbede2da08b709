// Runs over picture trees (the Recursive setting): every directory under the
// run's roots is paged as a directory of a list is, and the run ends with the
// album indexes of the trees (gallery/album_index.h).
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct RunContext;
struct RunPlan;

// The roots of a run: the directories given to it, else the directory list
// file's lines that are not skipped (with UseDirList on), else PicDir. Each
// ends with "/". Throws InOutError when the list file cannot be read.
std::vector<std::string> RunRoots(const RunPlan& plan, const std::vector<std::string>* given);

// The directories a recursive run pages: every directory of the trees, and
// of those the plan's shard (the K-th, K+N-th, ... with --shard K/N).
std::vector<std::string> TreeRunDirectories(const RunPlan& plan, const std::vector<std::string>& roots);

// Writes the album indexes of the trees under roots and tells the run's
// observer of each index written or refused.
void WriteTreeIndexes(RunContext& ctx, const std::vector<std::string>& roots);

}  // namespace vellumar
