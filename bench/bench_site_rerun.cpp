// A site re-run over a library of 100,000 pictures in 1,000 directories next
// to the least a program can do to learn that nothing changed: one readdir
// pass and one stat per entry of every directory. Three re-runs are measured
// in turns with the walk, over the same warm trees: nothing changed, 10 new
// pictures (one in each of 10 albums) and the same 10 removed again. The
// medians and their ratios to the walk are printed.
//
// The site is seeded, not made by a first run: every album gets the manifest
// a first run would write for the library's files, and its thumbnails and
// web-size copies as hard links of one small file, so the fixture takes
// seconds. The new pictures are real JPEGs, decoded by the re-run.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/site_album.h"
#include "gallery/site_manifest.h"
#include "gallery/site_run.h"
#include "gallery/site_settings.h"
#include "model/run_plan.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kDirectories = 1000;
constexpr int kPerDirectory = 100;
constexpr int kChanged = 10;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0)
        Fail(path);
}

std::string DirName(const std::string& root, int d) {
    char name[32];
    std::snprintf(name, sizeof name, "d%04d/", d);
    return root + name;
}

// The library, and a site whose albums say they were made from it.
std::vector<std::string> Seed(const std::string& root, vellumar::test::TestRun& run) {
    const std::vector<uint8_t> jpeg = vellumar::test::MakeJpeg(16, 12);
    const std::vector<uint8_t> stand_in = {'j', 'p', 'e', 'g'};
    const vellumar::RunPlan plan = vellumar::BuildRunPlan(run.settings, run.state);
    const uint64_t pictures = vellumar::PicturesDigest(plan), pages = vellumar::PagesDigest(plan);
    const std::string library = root + "library/", site = root + "site/";
    std::filesystem::create_directories(library);
    std::filesystem::create_directories(site);
    std::vector<std::string> dirs;
    char name[32];
    for (int d = 0; d < kDirectories; ++d) {
        const std::string dir = DirName(library, d);
        const std::string album = DirName(site, d);
        if (::mkdir(dir.c_str(), 0755) != 0 || ::mkdir(album.c_str(), 0755) != 0) Fail(dir);
        WriteBytes(album + "stand-in", stand_in);
        vellumar::SiteManifest manifest{pictures, pages, {}};
        for (int i = 0; i < kPerDirectory; ++i) {
            std::snprintf(name, sizeof name, "IMG_%04d", i);
            const std::string picture = std::string(name) + ".jpg";
            WriteBytes(dir + picture, jpeg);
            struct stat st;
            if (::stat((dir + picture).c_str(), &st) != 0) Fail(dir + picture);
            vellumar::ManifestPicture p;
            p.name = picture;
            p.size = st.st_size;
            p.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
            p.width = p.copyWidth = 16;
            p.height = p.copyHeight = 12;
            p.thumbWidth = 100;
            p.thumbHeight = 75;
            manifest.pictures.push_back(p);
            for (const char* suffix : {"_tn.jpg", "_web.jpg"})
                if (::link((album + "stand-in").c_str(), (album + name + suffix).c_str()) != 0)
                    Fail(album + name);
        }
        ::unlink((album + "stand-in").c_str());
        const std::string bytes = vellumar::FormatSiteManifest(manifest);
        WriteBytes(album + vellumar::kSiteManifestName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        dirs.push_back(dir);
    }
    return dirs;
}

// The baseline: every directory listed and every entry stat'ed, nothing else.
int64_t StatWalk(const std::vector<std::string>& dirs) {
    int64_t total = 0;
    for (const std::string& dir : dirs) {
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr) return -1;
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
        }
        ::closedir(d);
    }
    return total;
}

template <typename F>
double Seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What a run did, in sum over its albums.
struct Counts {
    size_t written = 0, added = 0, removed = 0, leftOut = 0, errors = 0;
};

class Tally : public vellumar::PassObserver {
  public:
    void SiteAlbumFinished(const vellumar::SiteAlbumOutcome& a) override {
        counts.written += a.Written ? 1 : 0;
        counts.added += a.Added.size();
        counts.removed += a.Removed.size();
        counts.leftOut += a.LeftOut.size();
        counts.errors += a.Error.empty() ? 0 : 1;
        if (!a.Error.empty()) std::fprintf(stderr, "%s: %s\n", a.Album.c_str(), a.Error.c_str());
    }
    Counts counts;
};

}  // namespace

int main() {
    vellumar::test::TempDir root;
    vellumar::test::TestRun run;  // debug mode off: no log file
    run.settings.HeadFile = root.path() + "head.html";
    run.settings.FootFile = root.path() + "foot.html";
    WriteBytes(run.settings.HeadFile, {'<', 'B', '>', '\r', '\n'});
    WriteBytes(run.settings.FootFile, {'<', '/', 'B', '>', '\r', '\n'});
    run.settings.LinkToHTML = true;
    run.settings.SiteDir = root.path() + "site/";

    const auto seedStart = Clock::now();
    const std::vector<std::string> dirs = Seed(root.path(), run);
    const double seed = std::chrono::duration<double>(Clock::now() - seedStart).count();
    const std::vector<uint8_t> jpeg = vellumar::test::MakeJpeg(64, 48);

    Tally tally;
    run.ctx.observer = &tally;
    const auto siteRun = [&] {
        tally.counts = {};
        vellumar::ProcessSite(run.ctx, dirs);
        return tally.counts;
    };
    // Warm the caches, and check that the seeded site is taken as it is.
    StatWalk(dirs);
    const Counts warm = siteRun();
    if (warm.written != 0 || warm.errors != 0) {
        std::fprintf(stderr, "the seeded site was written: %zu albums\n", warm.written);
        return 1;
    }

    std::vector<double> walk, unchanged, added, removed;
    for (int round = 0; round < kRounds; ++round) {
        walk.push_back(Seconds([&] { StatWalk(dirs); }));
        Counts c;
        unchanged.push_back(Seconds([&] { c = siteRun(); }));
        if (c.written != 0) return std::fprintf(stderr, "an unchanged run wrote %zu albums\n", c.written), 1;
        for (int k = 0; k < kChanged; ++k) WriteBytes(dirs[static_cast<size_t>(k * 97)] + "new.jpg", jpeg);
        walk.push_back(Seconds([&] { StatWalk(dirs); }));
        added.push_back(Seconds([&] { c = siteRun(); }));
        if (c.written != kChanged || c.added != kChanged)
            return std::fprintf(stderr, "10 new: %zu albums written, %zu added\n", c.written, c.added), 1;
        for (int k = 0; k < kChanged; ++k) ::unlink((dirs[static_cast<size_t>(k * 97)] + "new.jpg").c_str());
        walk.push_back(Seconds([&] { StatWalk(dirs); }));
        removed.push_back(Seconds([&] { c = siteRun(); }));
        if (c.written != kChanged || c.removed != kChanged)
            return std::fprintf(stderr, "10 removed: %zu albums written, %zu removed\n", c.written,
                                c.removed),
                   1;
    }
    const double base = Median(walk);
    std::printf("library: %d pictures in %d directories; seeded in %.1f s; %d rounds (medians)\n",
                kDirectories * kPerDirectory, kDirectories, seed, kRounds);
    std::printf("| run | time | ratio to the stat walk |\n|---|---:|---:|\n");
    std::printf("| stat walk (readdir + stat) | %.1f ms | 1.00 |\n", base * 1e3);
    const std::pair<const char*, double> rows[] = {{"site re-run, nothing changed", Median(unchanged)},
                                                   {"site re-run, 10 new pictures", Median(added)},
                                                   {"site re-run, 10 pictures removed", Median(removed)}};
    for (const auto& [what, seconds] : rows)
        std::printf("| %s | %.1f ms | %.2f |\n", what, seconds * 1e3, seconds / base);
    std::printf("target: nothing changed <= 2.00\n");
    return 0;
}
