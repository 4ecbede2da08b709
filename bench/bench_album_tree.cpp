// A picture tree's re-run with nothing new, against a bare walk of the tree.
// The tree has `dirs` leaf albums of `pictures / dirs` pictures each, three
// levels deep (years, months, days), every picture with its thumbnail as a
// finished run leaves it. Measured side by side in this one program:
//
//   stat walk      every directory listed, every entry stat'ed: the least any
//                  program that looks at the library must do
//   indexes        the album indexes of the tree (WriteAlbumIndexes), nothing
//                  to change: the walk, the counts and the covers
//   re-run         a whole recursive run (Recursive on) that finds nothing new:
//                  counting, every directory's pass, the indexes
//
//   bench_album_tree [--dirs N] [--pictures N] [--repetitions N]
//
// Defaults: 2,000 directories, 100,000 pictures, 3 repetitions (best taken).
// The pictures and thumbnails are hard links to a few small JPEGs made once
// into /tmp/vellumar-bench-album-tree/, removed at the end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "gallery/album_index.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using vellumar::test::QuietWindow;

constexpr int kPool = 8;

// Every entry of the tree under dir stat'ed; the number of entries.
long StatWalk(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* d = ::fdopendir(fd);
    long count = 0;
    std::vector<std::string> subs;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++count;
        if (S_ISDIR(st.st_mode)) subs.push_back(dir + e->d_name + "/");
    }
    ::closedir(d);
    for (const std::string& s : subs) count += StatWalk(s);
    return count;
}

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long PeakKilobytes() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    int dirs = 2000;
    int pictures = 100000;
    int repetitions = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dirs") == 0)
            dirs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--pictures") == 0)
            pictures = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            repetitions = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: bench_album_tree [--dirs N] [--pictures N] [--repetitions N]\n");
            return 2;
        }
    }
    const std::string work = (fs::temp_directory_path() / "vellumar-bench-album-tree").string() + "/";
    fs::remove_all(work);
    fs::create_directories(work);
    for (int i = 0; i < kPool; ++i) {
        vellumar::test::WriteJpeg(work + "pool" + std::to_string(i) + ".jpg", 160 + 2 * i, 120);
        vellumar::test::WriteJpeg(work + "pool" + std::to_string(i) + "_tn.jpg", 100, 75);
    }
    vellumar::test::WriteFile(work + "head.html", std::string("<HTML><BODY><Breadcrumbs><TABLE>\r\n"));
    vellumar::test::WriteFile(work + "foot.html", std::string("</TABLE></BODY></HTML>\r\n"));

    // years / months / days: the days are the leaf albums.
    const std::string root = work + "library/";
    const int perDir = std::max(1, pictures / dirs);
    int made = 0;
    for (int d = 0; d < dirs; ++d) {
        char path[96];
        std::snprintf(path, sizeof path, "%04d/%02d/day %04d/", 2000 + d / 120, d / 10 % 12 + 1, d);
        const std::string dir = root + path;
        fs::create_directories(dir);
        for (int p = 0; p < perDir; ++p, ++made) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%05d", p);
            const std::string pool = work + "pool" + std::to_string(made % kPool);
            fs::create_hard_link(pool + ".jpg", dir + name + ".jpg");
            fs::create_hard_link(pool + "_tn.jpg", dir + name + "_tn.jpg");
        }
    }

    vellumar::TGallerySettings settings;
    settings.Recursive = true;
    const vellumar::AlbumTemplates templates = vellumar::BuiltInAlbumTemplates(settings);
    vellumar::WriteAlbumIndexes(settings, templates, {root});  // the indexes a first run left
    const long peakAfterSetup = PeakKilobytes();

    double walk = 1e300, indexes = 1e300, rerun = 1e300;
    long entries = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        walk = std::min(walk, Seconds([&] { entries = StatWalk(root); }));
        indexes = std::min(indexes, Seconds([&] {
                               const vellumar::AlbumIndexOutcome o =
                                   vellumar::WriteAlbumIndexes(settings, templates, {root});
                               if (!o.written.empty())
                                   std::fprintf(stderr, "an index changed: %s\n", o.written[0].c_str());
                           }));
        rerun = std::min(rerun, Seconds([&] {
                             vellumar::test::TestRun run;
                             run.settings.Recursive = true;
                             run.settings.PicDir = root;
                             run.settings.HeadFile = work + "head.html";
                             run.settings.FootFile = work + "foot.html";
                             QuietWindow window;
                             vellumar::ConvertButtonClick(run.ctx, window);
                             if (run.state.PagesCreated != 0 || !run.boxes.shown.empty())
                                 std::fprintf(stderr, "the re-run found something to do\n");
                         }));
        std::printf("repetition %d: walk %.3f s, indexes %.3f s, re-run %.3f s\n", rep + 1, walk, indexes,
                    rerun);
        std::fflush(stdout);
    }
    std::printf("\ntree: %d leaf albums, %d pictures (%ld entries stat'ed), best of %d\n", dirs, made,
                entries, repetitions);
    std::printf("%-28s %10s %12s\n", "", "seconds", "to the walk");
    std::printf("%-28s %10.3f %12.2f\n", "stat walk", walk, 1.0);
    std::printf("%-28s %10.3f %12.2f\n", "album indexes, unchanged", indexes, indexes / walk);
    std::printf("%-28s %10.3f %12.2f\n", "re-run, nothing new", rerun, rerun / walk);
    std::printf("peak memory: %ld KiB after making the tree and its indexes, %ld KiB at the end\n",
                peakAfterSetup, PeakKilobytes());
    std::printf("target: the re-run at most 2 x the stat walk\n");
    fs::remove_all(work);
    return 0;
}
