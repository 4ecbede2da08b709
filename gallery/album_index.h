// Album indexes: the page of a directory that holds sub-albums, one cell for
// each (its cover thumbnail, title, picture count and link), followed, when
// the directory holds pictures of its own, by a link to its first picture
// page. An album index is made like an index page: a header, one line per
// cell laid out in rows (the rows' start, separator and end texts and the
// thumbnails per line of the index pages), and a footer.
//
// Tags of the cell line: <AlbumName> (the title), <AlbumLink> (the
// sub-album's entry page), <CoverThumb> (its cover's thumbnail),
// <AlbumCount> (its pictures, those of its sub-albums included),
// <AlbumDates> (empty while pictures carry no dates), <CoverWidth> and
// <CoverHeight> (the cover thumbnail's size, empty when it cannot be read),
// <ThumbBoxWidth>, <ThumbBoxHeight>. Tags of the header, the footer and the pictures line:
// <AlbumTitle>, <AlbumCount>, <Breadcrumbs> (links up to the top of the
// tree, this album last and not linked), <ParentLink> (the address of the
// album above; empty at the top), <PicturesLink> (the pictures line, empty
// without own pictures; in the pictures line itself: the first page's
// address) and <OwnCount> (the directory's own pictures). Every text put in
// is HTML-escaped, every address percent-encoded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gallery/picture_index.h"
#include "model/tree_place.h"

namespace vellumar {

struct TGallerySettings;

// The name an album index takes in its directory.
inline constexpr const char* kAlbumIndexName = "index.html";
// The line that ends every album index; a file of that name without it is
// the user's own and is never replaced.
inline constexpr const char* kAlbumIndexMark = "<!-- Album index made by Vellumar -->";

struct AlbumTemplates {
    std::string header;
    std::string footer;
    std::string cell;
    std::string picturesLine;
    std::string blockStart;
    std::string blockSep;
    std::string blockEnd;
    int perLine = 5;
    int boxWidth = 100;
    int boxHeight = 75;
};

struct RunPlan;

// The album templates of the plan: the built-in ones, with the album header
// and footer files and the album templates of the settings where they are
// set. Throws VellumarError naming a header or footer file that cannot be read.
AlbumTemplates AlbumTemplatesOf(const RunPlan& plan);

// The album templates of the settings: the built-in header and footer, the
// settings' cell and pictures line, laid out and sized as their index pages.
AlbumTemplates BuiltInAlbumTemplates(const TGallerySettings& settings);

struct AlbumCell {
    std::string title;       // as shown, not yet escaped
    std::string link;        // relative path of its entry page, not yet encoded
    std::string coverThumb;  // relative path of the cover's thumbnail, not yet encoded
    int64_t pictures = 0;
    std::string dates;
    int32_t coverWidth = 0;  // the cover thumbnail's size; 0 when it cannot be read
    int32_t coverHeight = 0;
};

using Crumb = TreeStep;

struct AlbumIndexView {
    std::string title;
    std::vector<Crumb> crumbs;  // from the top down to this album
    std::string parentLink;     // relative path, empty at the top
    std::vector<AlbumCell> cells;
    int64_t allPictures = 0;
    int32_t ownPictures = 0;
    std::string firstPage;  // relative path of its own first picture page, when ownPictures > 0
};

// The whole album index, lines ending with CR LF, the mark last.
std::string RenderAlbumIndex(const AlbumIndexView& view, const AlbumTemplates& templates);

// The <Breadcrumbs> text for crumbs, each link after prefix (the way from
// the page to its directory: "../" for a page in the thumbnail sub-directory).
std::string BreadcrumbsHtml(const std::vector<Crumb>& crumbs, const std::string& prefix = "");

// line with <Breadcrumbs> and <ParentLink> (the index of the album above;
// empty at the top) of place, every link after prefix; both are empty for a
// place of no steps (a run that is not recursive).
std::string ExpandTreeTags(const std::string& line, const TreePlace& place, const std::string& prefix);

// The place of dir in the tree under the first of roots that holds it: the
// titles of the albums on the way (their album files' titles, else their
// names) and the way back up to each one's album index. Only the root when
// no root holds it.
TreePlace TreePlaceOf(const std::vector<std::string>& roots, const std::string& dir);

struct AlbumIndexOutcome {
    std::vector<std::string> written;    // album indexes made or changed
    std::vector<std::string> unchanged;  // already as they would be written
    std::vector<std::string> refused;    // a file of the index's name that is not one
    int64_t pictures = 0;                // pictures shown in the trees
};

// What the album of one directory of a tree shows, seen from the place of
// the directory's album index.
struct AlbumPictures {
    std::vector<ShownPicture> shown;  // in the album's order
    std::string thumbPrefix;          // the way to the thumbnails' place ("", "tn/", "pictures/tn/")
    std::string firstPage;            // the way to its first page
};

// Where the albums of a tree are: in the picture directories themselves, or
// on a site that mirrors them.
class AlbumPlaces {
  public:
    virtual ~AlbumPlaces() = default;
    // The album of the picture directory dir, whose sub-albums are subAlbums.
    virtual AlbumPictures PicturesOf(const std::string& dir,
                                     const std::vector<std::string>& subAlbums) const = 0;
    // The directory (ending with "/") that holds dir's album index and its
    // sub-albums' places.
    virtual std::string IndexDir(const std::string& dir) const = 0;
    // The name a root is shown by: its last path component.
    virtual std::string RootName(const std::string& root) const;
    // Where an index of the roots goes (ending with "/"); empty: none.
    virtual std::string TopIndexDir() const { return {}; }
};

// Makes the album index of every directory of the trees under roots that has
// sub-albums (gallery/album_tree.h decides which directories count; an album
// is a directory whose tree shows at least one picture). Only an index whose
// bytes would change is written, whole, by an atomic replacement, so an
// unchanged tree keeps its files and times. Throws InOutError when a write fails.
AlbumIndexOutcome WriteAlbumIndexes(const TGallerySettings& settings, const AlbumTemplates& templates,
                                    const std::vector<std::string>& roots);
// The same for albums elsewhere than in the picture directories.
AlbumIndexOutcome WriteAlbumIndexes(const TGallerySettings& settings, const AlbumTemplates& templates,
                                    const std::vector<std::string>& roots, const AlbumPlaces& places);

}  // namespace vellumar
