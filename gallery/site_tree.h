// A site run over picture trees (SiteDir and Recursive together): the site
// mirrors the library. Every directory of a tree has a directory of the same
// name on the site, under the root's album name; the directory's own
// pictures make an album in a sub-directory of it, "pictures" (or
// "pictures-2", ... when a sub-album has that name), made and put in place
// as every site album is (gallery/site_album.h), and a directory that holds
// albums gets an album index beside them (gallery/album_index.h). The site's
// own directory gets an index of the roots. Directories of the tree are only
// made, never exchanged, so an album put in place never takes its
// sub-albums with it.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct RunContext;

// The sub-directory of a site directory that holds its own pictures' album,
// given the names of its sub-albums.
std::string OwnAlbumName(const std::vector<std::string>& subAlbums);

// Makes the albums of every directory of the trees under roots (those of the
// run's shard) and, unless the run is a shard, the album indexes. Throws
// InOutError when the site cannot be opened or made.
void ProcessSiteTrees(RunContext& ctx, const std::vector<std::string>& roots);

}  // namespace vellumar
