// Picture link pages: with LinkToHTML on, a small page per picture that shows
// the full picture, written into the thumbnail place of the picture.
#pragma once

#include <string>
#include <vector>

#include "gallery/picture_index.h"
#include "gallery/picture_navigation.h"

namespace vellumar {

struct RunContext;
struct TGallerySettings;
class PageCommit;

// The link pages' templates use <PrevLink>, <NextLink> or <IndexLink> (and
// link pages are on).
bool LinkPagesUsePictureTags(const TGallerySettings& settings);

// One picture's link page into the commit's work directory, its <PrevLink>
// and <NextLink> leading to the pictures around it.
void WriteLinkPage(RunContext& ctx, PageCommit& commit, const PictureEntry& entry,
                   const std::string& pageFileName, const PictureNeighbours& around);

// Writes the link pages of one row's pictures into the commit's work
// directory, to be put in place with the page; pageFileName is the index page
// that holds the row (for <PageLink>). <PrevLink> and <NextLink> lead
// within the row.
void WriteLinkPages(RunContext& ctx, PageCommit& commit, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName);

}  // namespace vellumar
