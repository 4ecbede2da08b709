/*
 * Tells the tests which gallery pages a directory holds and whether a page was written through to
 * its end.
 */
#include "tests/cli/batch_fixture.h"

#include <unistd.h>

#include "gallery/pages.h"

namespace vellumar::test {

std::vector<std::string> PageFiles(const std::string& dir) {
    std::vector<std::string> pages;
    if (!FileExists(dir) && ::access(dir.c_str(), F_OK) != 0) return pages;
    for (const std::string& f : ListFilesRecursive(dir))
        if (f.rfind("page", 0) == 0 && f.size() > 5 && f.substr(f.size() - 5) == ".html") pages.push_back(f);
    return pages;
}

bool IsWholePage(const std::string& text) {
    // The comment must be the very last bytes, CR LF included, so a page cut short fails.
    const std::string end = PageCommentLine() + "\r\n";
    return text.rfind("<HTML><HEAD>", 0) == 0 && text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace vellumar::test
