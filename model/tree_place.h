// Where a directory of a recursive run stands in its picture tree: the albums
// from the top down to it, for the tags that lead back up (<Breadcrumbs>,
// <ParentLink>) in its pages, link pages and album index.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct TreeStep {
    std::string title;  // as shown, not yet escaped
    std::string link;   // the album's index, relative to the directory; empty for the directory itself
};

struct TreePlace {
    std::vector<TreeStep> steps;  // from the top down, the directory itself last
};

}  // namespace vellumar
