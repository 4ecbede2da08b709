// Links between the link pages of a directory's pictures, in album order:
// the tags <PrevLink>, <NextLink> and <IndexLink> of the link-page templates.
//
// <PrevLink> and <NextLink> become their link between two comments that name
// the tag ("<!--NextLink-->...<!--/NextLink-->"), so that the link page of the
// last picture of a page can be given its next picture when the next page is
// made, by this run or a later one. <IndexLink> leads to the index page that
// holds the picture, which never changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gallery/picture_index.h"

namespace vellumar {

struct TGallerySettings;

// A picture as a link page leads to it: its link page's file name (beside the
// other link pages) and the address of the picture itself, seen from there.
struct LinkTarget {
    std::string linkName;
    std::string pictureHref;
    bool operator==(const LinkTarget&) const = default;
};

LinkTarget LinkTargetOf(const TGallerySettings& settings, const PictureEntry& picture);

struct PictureNeighbours {
    std::optional<LinkTarget> prev;
    std::optional<LinkTarget> next;
};

// text holds <PrevLink>, <NextLink> or <IndexLink> (in any case).
bool UsesPictureTags(std::string_view text);

// text with the three tags replaced; pageLink is the <PageLink> value (the
// index page's address from the link page, HTML-escaped).
std::string ExpandPictureTags(const std::string& text, const PictureNeighbours& around,
                              const std::string& pageLink);

// A written link page's bytes with the link between its NextLink markers made
// anew; the bytes unchanged when they hold none.
std::string RenavigateNextLink(const std::string& bytes, const std::optional<LinkTarget>& next);

// The line an index page keeps to say which link page is its last picture's,
// and that name read back from a page's bytes (none when it has no such line).
std::string LastLinkLine(const std::string& linkName);
std::optional<std::string> FindLastLink(std::string_view pageBytes);

}  // namespace vellumar
