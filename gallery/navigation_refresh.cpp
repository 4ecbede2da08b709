#include "gallery/navigation_refresh.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/file_at.h"
#include "gallery/page_commit.h"
#include "gallery/page_navigation.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// An index page is read whole to be rewritten; a larger file is not one of ours.
constexpr size_t kMaxPageBytes = 64 * 1024 * 1024;
constexpr size_t kMaxEntryBytes = kMaxPageBytes + 1024;

}  // namespace

int RefreshNavigation(PageCommit& commit, const RunPlan& plan) {
    const TGallerySettings& s = plan.settings;
    const int dirFd = commit.DirFd();
    const std::vector<SeriesPage> pages = ListSeriesPages(dirFd, s.HTMLBaseName, plan.HTMLDigits);
    int staged = 0;
    std::string firstPage;
    for (const SeriesPage& page : pages) {
        std::string bytes;
        if (ReadFileAt(dirFd, page.name, kMaxPageBytes, bytes) != 0) continue;
        std::string fresh = RenavigatePage(bytes, pages, page.number);
        if (page.number == pages.front().number) firstPage = fresh;
        if (fresh == bytes) continue;
        commit.StageDirFile(fresh, page.name, true);
        ++staged;
    }
    // Only pages that link to each other get an entry page; so do the
    // themes, and a gallery of the built-in templates keeps its files.
    const std::string& entry = s.EntryPage;
    const bool takenByPage =
        std::any_of(pages.begin(), pages.end(), [&entry](const SeriesPage& p) { return p.name == entry; });
    if (HasPageLinks(firstPage) && !entry.empty() && IsPlainName(entry) && !takenByPage) {
        const std::string text = EntryPageText(firstPage);
        struct stat st;
        const int err = StatAt(dirFd, entry, st);
        std::string bytes;
        if (err == ENOENT) {
            // A file that turns up at the name meanwhile is the user's: it stays.
            commit.StageDirFile(text, entry, false);
            ++staged;
        } else if (err == 0 && S_ISREG(st.st_mode) && ReadFileAt(dirFd, entry, kMaxEntryBytes, bytes) == 0 &&
                   IsOwnEntryPage(bytes) && bytes != text) {
            commit.StageDirFile(text, entry, true);
            ++staged;
        }
    }
    if (staged > 0) commit.Commit();
    return staged;
}

}  // namespace vellumar
