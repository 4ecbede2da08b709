// Link pages put in place at once, through a commit of their own, for the
// tests of link pages alone (the pass commits them with their index page).
#pragma once

#include <string>
#include <vector>

#include "gallery/picture_index.h"

namespace vellumar {

struct RunContext;

void WriteLinkPages(RunContext& ctx, const std::string& dir, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName);

}  // namespace vellumar
