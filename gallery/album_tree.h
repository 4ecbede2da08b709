// The directories a picture tree's gallery is made of. A tree is walked from
// its roots down; a directory is entered when it is a real directory (a
// symbolic link never is, so the walk cannot loop), its name does not start
// with "." (hidden ones, the run's own ".vellumar"), it is not where broken
// pictures go ("broken") nor the thumbnail sub-directory, and neither its
// album file nor a ".nomedia" file leaves it out (gallery/album_file.h).
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct TGallerySettings;

// The names of the sub-directories of dir (ending with "/") that the walk
// enters, in the pages' name order. Empty when dir cannot be listed.
std::vector<std::string> AlbumSubdirectories(const TGallerySettings& settings, const std::string& dir);

// Every directory of the trees under roots (each ending with "/"), each root
// first and then its sub-directories depth first in name order, a directory
// at most once however it is reached. A root that an album file leaves out is
// still listed: it was named on purpose.
std::vector<std::string> AlbumTreeDirectories(const TGallerySettings& settings,
                                              const std::vector<std::string>& roots);

}  // namespace vellumar
