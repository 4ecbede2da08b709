/*
 * Mirrors picture trees onto the site and then writes the indexes that link the albums together.
 * SiteTreeAlbums maps a library directory to its place on the site, and both the album loop and
 * the index writer go through it, so the two agree on where things are. For each directory of the
 * shard the site directory is made, and an album is made in it if there may be pictures. The
 * indexes come last because they read the finished albums' manifests to learn which pictures to
 * show.
 */
#include "gallery/site_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_set>

#include "base/errors.h"
#include "base/file_at.h"
#include "gallery/album_index.h"
#include "gallery/album_tree.h"
#include "gallery/pages.h"
#include "gallery/picture_index.h"
#include "gallery/site_album.h"
#include "gallery/site_run.h"
#include "model/pass_observer.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

constexpr const char* kOwnAlbum = "pictures";

std::string WithSlash(const std::string& dir) { return !dir.empty() && dir.back() == '/' ? dir : dir + "/"; }

// True when dir holds a file that may be a picture: only such a directory
// gets an album of its own pictures.
bool HoldsPictures(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the stream owns fd and closedir closes it; only on failure must fd be closed by
    // hand.
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent* e = ::readdir(stream)) {
        // A file system that does not tell entry types gives DT_UNKNOWN, so a sub-directory can
        // get as far as the name test there.
        if (e->d_type == DT_DIR || e->d_name[0] == '.') continue;
        if (PassesNameTests(e->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(stream);
    return found;
}

// The site's directory for each root, and the way from a picture directory
// to its place on the site.
class SiteTreeAlbums : public AlbumPlaces {
  public:
    SiteTreeAlbums(const TGallerySettings& settings, const std::string& site,
                   const std::vector<std::string>& roots, std::string firstPage)
        : settings_(settings), site_(site), firstPage_(std::move(firstPage)), names_(SiteAlbumNames(roots)) {
        // The ending slash keeps the root "/lib/a" from matching "/lib/ab/" in SiteDirOf.
        for (size_t i = 0; i < roots.size(); ++i) roots_.emplace_back(WithSlash(roots[i]), names_[i]);
    }

    // dir's directory on the site, ending with "/"; empty when no root holds it.
    std::string SiteDirOf(const std::string& dir) const {
        // With site "/s/" and the root "/lib/" named "lib", "/lib/2020/" becomes "/s/lib/2020/".
        // The match is on the text alone, so dir must be spelled as its root is and end with "/".
        // Where roots are nested, the first in the list wins.
        for (const auto& [root, name] : roots_)
            if (dir.compare(0, root.size(), root) == 0) return site_ + name + "/" + dir.substr(root.size());
        return {};
    }

    AlbumPictures PicturesOf(const std::string& dir,
                             const std::vector<std::string>& subAlbums) const override {
        // subAlbums must be the same names that ProcessSiteTrees gave OwnAlbumName when the album
        // was made, or this looks in another directory.
        const std::string own = OwnAlbumName(subAlbums);
        AlbumPictures pictures;
        UniqueFd album;
        // An album that cannot be opened just shows no pictures; the prefix and first page are
        // filled in all the same.
        if (OpenDirectoryAt(AT_FDCWD, SiteDirOf(dir) + own, album) == 0)
            pictures.shown = SiteAlbumPictures(album.Get());
        pictures.thumbPrefix =
            own + "/" + (settings_.ThumbDir.empty() ? std::string() : settings_.ThumbDir + "/");
        pictures.firstPage = own + "/" + firstPage_;
        return pictures;
    }
    std::string IndexDir(const std::string& dir) const override { return SiteDirOf(dir); }
    std::string RootName(const std::string& root) const override {
        for (const auto& [r, name] : roots_)
            if (r == WithSlash(root)) return name;
        return AlbumPlaces::RootName(root);
    }
    std::string TopIndexDir() const override { return site_; }

  private:
    const TGallerySettings& settings_;
    const std::string site_;
    const std::string firstPage_;
    const std::vector<std::string> names_;
    std::vector<std::pair<std::string, std::string>> roots_;
};

// Opens the directory path under the site directory siteFd, making every
// level that is missing; a level that is a link or not a directory fails.
int OpenTreeDirectory(int siteFd, const std::string& relative, UniqueFd& out) {
    // A duplicate, so that closing it while going down leaves the caller's siteFd open.
    UniqueFd at(::dup(siteFd));
    size_t from = 0;
    while (from < relative.size()) {
        size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(from, slash - from);
        from = slash + 1;
        if (part.empty()) continue;
        // EEXIST also comes back when the name is a file or a link; the open that follows is what
        // turns those down.
        const int made = MakeDirectoryAt(at.Get(), part);
        if (made != 0 && made != EEXIST) return made;
        UniqueFd next;
        if (const int err = OpenDirectoryAt(at.Get(), part, next)) return err;
        at = std::move(next);
    }
    // Set only when every level has been opened; on an error out is left as it was.
    out = std::move(at);
    return 0;
}

// The place, seen from the album's pages one level below the directory.
TreePlace SeenFromOwnAlbum(TreePlace place) {
    // The album's pages are one directory deeper, so "../index.html" becomes "../../index.html".
    // An empty link stays empty, as a prefix would turn it into a link.
    for (TreeStep& step : place.steps)
        if (!step.link.empty()) step.link = "../" + step.link;
    return place;
}

}  // namespace

std::string OwnAlbumName(const std::vector<std::string>& subAlbums) {
    const std::unordered_set<std::string> taken(subAlbums.begin(), subAlbums.end());
    std::string name = kOwnAlbum;
    // With sub-albums "pictures" and "pictures-2" the result is "pictures-3".
    for (int n = 2; taken.count(name) != 0; ++n) name = std::string(kOwnAlbum) + "-" + std::to_string(n);
    return name;
}

void ProcessSiteTrees(RunContext& ctx, const std::vector<std::string>& roots) {
    const TGallerySettings& s = ctx.plan.settings;
    const std::string site = WithSlash(s.SiteDir);
    if (::mkdir(site.c_str(), 0777) != 0 && errno != EEXIST) throw InOutError("create", site, errno);
    UniqueFd siteFd;
    if (const int err = OpenDirectoryAt(AT_FDCWD, site, siteFd)) throw InOutError("open", site, err);
    const SiteTreeAlbums places(s, site, roots, PageFileName(s.HTMLBaseName, 1, ctx.plan.HTMLDigits));

    std::vector<std::string> dirs;
    // With IndexesOnly the list stays empty, so the loop below does nothing and the run goes
    // straight to the indexes.
    if (!ctx.plan.options.IndexesOnly) dirs = AlbumTreeDirectories(s, roots);
    const auto count = static_cast<size_t>(std::max(ctx.plan.options.ShardCount, 1));
    const auto index =
        static_cast<size_t>(std::clamp(ctx.plan.options.ShardIndex, 1, static_cast<int32_t>(count)) - 1);
    for (size_t i = index; i < dirs.size() && !ctx.state.AbortRequested; i += count) {
        const std::string& dir = dirs[i];
        const std::string siteDir = places.SiteDirOf(dir);
        if (siteDir.empty()) continue;
        UniqueFd treeFd;
        // Done before the test for pictures, since a directory that holds only sub-albums needs
        // its place on the site too. A failure here ends the run, unlike an error in an album's
        // outcome.
        if (const int err = OpenTreeDirectory(siteFd.Get(), siteDir.substr(site.size()), treeFd))
            throw InOutError("create", siteDir, err);
        if (!HoldsPictures(dir)) continue;
        ctx.status.SetField(StatusField::CurDirDisp, ShortenDirName(dir));
        ctx.status.SetMessage("Site album " + siteDir.substr(site.size()));
        ctx.status.ProcessMessages();
        const TreePlace place = SeenFromOwnAlbum(TreePlaceOf(roots, dir));
        // ctx only borrows place, which lives for one pass of the loop, so the pointer is cleared
        // once the album is made.
        ctx.treePlace = &place;
        const SiteAlbumOutcome outcome =
            MakeSiteAlbum(ctx, treeFd.Get(), siteDir, dir, OwnAlbumName(AlbumSubdirectories(s, dir)));
        ctx.treePlace = nullptr;
        ctx.Report().SiteAlbumFinished(outcome);
        if (!outcome.Error.empty()) ctx.status.SetMessage(outcome.Error);
    }
    // A shard has made only its part of the albums, so indexes written now could miss the others.
    // After all shards have finished, a run with IndexesOnly writes them, and it does so whatever
    // its ShardCount.
    if (ctx.state.AbortRequested || (count > 1 && !ctx.plan.options.IndexesOnly)) return;
    ctx.status.SetMessage("Writing album indexes");
    ctx.status.ProcessMessages();
    const AlbumIndexOutcome indexes = WriteAlbumIndexes(s, AlbumTemplatesOf(ctx.plan), roots, places);
    for (const std::string& path : indexes.written) ctx.Report().AlbumIndexWritten(path);
    for (const std::string& path : indexes.refused) ctx.Report().AlbumIndexRefused(path);
    ctx.status.SetMessage("Done, site " + site);
    ctx.status.ProcessMessages();
}

}  // namespace vellumar
