// One album of a site: the gallery of one picture directory, made in a
// directory of its own on the site from the library, which is only read.
//
// An album is made whole in a private stage directory beside it and put in
// place by one exchange of the two directories, so a reader or a killed run
// sees either the old album or the new one, never a mix. Thumbnails and
// web-size copies of pictures that did not change are hard-linked from the
// old album instead of being made again; pages are always written whole. An
// album whose pictures, settings and frame files are all unchanged is not
// written at all: its files keep their times.
//
// The album's files: the index pages, the thumbnails and link pages in the
// thumbnail place (ThumbDir), beside the pages the web-size copies (named as
// the thumbnail with "_web.jpg" for "_tn.jpg"), "originals/" with the
// original files when the site carries them, and the manifest
// (site_manifest.h).
#pragma once

#include <string>
#include <vector>

#include "gallery/picture_index.h"
#include "model/pass_observer.h"

namespace vellumar {

struct RunContext;

// The work directory a site keeps beside its albums while a run makes them.
inline constexpr const char* kSiteWorkName = ".vellumar-site-work";
// The sub-directory of an album that holds the originals.
inline constexpr const char* kOriginalsName = "originals";

// Makes or refreshes the album named album in the site directory siteFd
// (sitePath, ending with "/") from the picture directory library (ending
// with "/"). Errors of the album end up in the outcome's Error.
SiteAlbumOutcome MakeSiteAlbum(RunContext& ctx, int siteFd, const std::string& sitePath,
                               const std::string& library, const std::string& album);

// The pictures the pages of the album in the directory albumFd show, in the
// album's order, with their thumbnails' names, as its manifest tells; none
// when it has no manifest that can be read.
std::vector<ShownPicture> SiteAlbumPictures(int albumFd);

}  // namespace vellumar
