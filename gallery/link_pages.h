// Picture link pages: with LinkToHTML on, a small page per picture that shows
// the full picture, written into the thumbnail place of the picture.
#pragma once

#include <string>
#include <vector>

#include "gallery/picture_index.h"

namespace vellumar {

struct RunContext;
class PageCommit;

// Writes the link pages of one row's pictures into the commit's work
// directory, to be put in place with the page; pageFileName is the index page
// that holds the row (for <PageLink>).
void WriteLinkPages(RunContext& ctx, PageCommit& commit, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName);

// The same, put in place in dir at once through a commit of their own.
void WriteLinkPages(RunContext& ctx, const std::string& dir, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName);

}  // namespace vellumar
