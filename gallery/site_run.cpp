/*
 * Turns a flat list of picture directories into albums of one site directory. Album names are
 * worked out first, over the whole list, and then the directories of this shard are handed one by
 * one to MakeSiteAlbum, which works relative to the one open site descriptor. Failing to make or
 * open the site ends the run by an exception, while an error in an album's outcome is only
 * reported.
 */
#include "gallery/site_run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "base/errors.h"
#include "base/file_at.h"
#include "gallery/site_album.h"
#include "model/pass_observer.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

std::string LastComponent(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // A path such as "." has no name of its own, so the resolved path gives it. "/" resolves to an
    // empty name and ends up as "album".
    if (name.empty() || name == "." || name == ".." || name == "/") {
        char* real = ::realpath(dir.c_str(), nullptr);
        if (real != nullptr) {
            const std::string resolved = real;
            std::free(real);
            name = resolved.substr(resolved.rfind('/') + 1);
        }
    }
    return name.empty() || name == "." || name == ".." ? std::string("album") : name;
}

std::string WithSlash(const std::string& dir) { return !dir.empty() && dir.back() == '/' ? dir : dir + "/"; }

}  // namespace

std::vector<std::string> SiteAlbumNames(const std::vector<std::string>& dirs) {
    std::unordered_set<std::string> taken{kSiteWorkName};
    std::vector<std::string> out;
    for (const std::string& dir : dirs) {
        const std::string base = LastComponent(dir);
        std::string name = base;
        // For "/a/x", "/b/x" and "/c/x-2" the names are "x", "x-2" and "x-2-2". Names depend on
        // the list's order.
        for (int n = 2; taken.count(name) != 0; ++n) name = base + "-" + std::to_string(n);
        taken.insert(name);
        out.push_back(name);
    }
    return out;
}

void ProcessSite(RunContext& ctx, const std::vector<std::string>& dirs) {
    const std::string site = WithSlash(ctx.plan.settings.SiteDir);
    if (::mkdir(site.c_str(), 0777) != 0 && errno != EEXIST) throw InOutError("create", site, errno);
    const int fd = ::open(site.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw InOutError("open", site, errno);
    const UniqueFd siteFd(fd);
    // Named from the full list, not the shard's part, so that shards given the same list agree on
    // every name.
    const std::vector<std::string> names = SiteAlbumNames(dirs);
    const auto count = static_cast<size_t>(std::max(ctx.plan.options.ShardCount, 1));
    // ShardIndex counts from 1. Shard 2 of 3 over seven directories starts at 1 and takes 1 and 4.
    const auto index =
        static_cast<size_t>(std::clamp(ctx.plan.options.ShardIndex, 1, static_cast<int32_t>(count)) - 1);
    for (size_t i = index; i < dirs.size() && !ctx.state.AbortRequested; i += count) {
        const std::string library = WithSlash(dirs[i]);
        ctx.status.SetField(StatusField::CurDirDisp, ShortenDirName(library));
        ctx.status.SetMessage("Site album " + names[i]);
        ctx.status.ProcessMessages();
        const SiteAlbumOutcome outcome = MakeSiteAlbum(ctx, siteFd.Get(), site, library, names[i]);
        ctx.Report().SiteAlbumFinished(outcome);
        if (!outcome.Error.empty()) ctx.status.SetMessage(outcome.Error);
    }
    ctx.status.SetMessage("Done, site " + site);
    ctx.status.ProcessMessages();
}

}  // namespace vellumar
