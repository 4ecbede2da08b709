// A site run: every picture directory of the run becomes an album of the
// site directory (SiteDir), the pictures' directories are only read.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct RunContext;

// The albums' names for the directories of a run, in order: each
// directory's last path component; a name that an earlier directory of the
// list has (or that the site keeps for itself) gets "-2", "-3", ...
std::vector<std::string> SiteAlbumNames(const std::vector<std::string>& dirs);

// Makes the albums of dirs (those of the run's shard) in SiteDir, which is
// made when it is missing. Throws InOutError when the site cannot be opened.
void ProcessSite(RunContext& ctx, const std::vector<std::string>& dirs);

}  // namespace vellumar
