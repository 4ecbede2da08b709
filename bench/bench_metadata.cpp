// What the metadata tags cost a run: a whole run over a directory of
// photo-like JPEGs that carry EXIF, IPTC and XMP (written by exiftool), with
// the default templates and with templates (index cells and link pages) that
// show every metadata tag, alternating so that both meet the machine in the
// same state. Prints the best time of each and the ratio tags / none, which
// is to stay at or below 1.05; then the same for a run ordered by the date
// taken (the metadata read ahead of the thumbnails).
//
//   bench_metadata [pictures] [repetitions]
//
// Defaults: 40 pictures of 3000x2000, 3 repetitions; the pictures are made
// once into /tmp/vellumar-bench-metadata-<n>/ and reused.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/file_system.h"
#include "base/processors.h"
#include "model/settings.h"
#include "tests/support/format_pictures.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

using vellumar::test::QuietWindow;

// The name depends on the index alone, so the generating threads and the exiftool command line
// agree on it: 7 gives photo007.jpg.
std::string PictureName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "photo%03d.jpg", i);
    return buf;
}

void EnsurePictures(const std::string& dir, int count) {
    fs::create_directories(dir);
    // The empty marker file stands beside the picture directory, not in it, so a run never lists
    // it. A size of 0 means that an earlier call finished both writing and tagging.
    if (vellumar::FileSizeOrMinusOne(dir + "../tagged") == 0) return;
    std::atomic<int> next{0};
    auto generate = [&] {
        // The shared counter hands each index to exactly one thread. A thread that draws count or
        // more stops, so the work spreads evenly even when some pictures take longer.
        for (int i = next++; i < count; i = next++)
            vellumar::test::WriteJpeg(dir + PictureName(i), kWidth, kHeight, {.quality = 90});
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < vellumar::UsableProcessorCount(); ++t) threads.emplace_back(generate);
    for (auto& t : threads) t.join();
    // One exiftool process tags all the pictures, with their paths appended below. The doubled -q
    // also silences warnings, -overwrite_original keeps backup copies out of the picture
    // directory, and the repeated Keywords argument stores two keywords.
    std::vector<std::string> argv = {"exiftool",
                                     "-q",
                                     "-q",
                                     "-overwrite_original",
                                     "-EXIF:DateTimeOriginal=2024:05:06 07:08:09",
                                     "-EXIF:Make=Canon",
                                     "-EXIF:Model=Canon EOS 5D",
                                     "-EXIF:LensModel=EF 24-105mm f/4L",
                                     "-EXIF:ExposureTime=0.004",
                                     "-EXIF:FNumber=8",
                                     "-EXIF:ISO=200",
                                     "-EXIF:FocalLength=35",
                                     "-EXIF:ImageDescription=A harbour at dawn",
                                     "-IPTC:Keywords=sea",
                                     "-IPTC:Keywords=boats",
                                     "-XMP-dc:Title=Harbour",
                                     "-XMP-dc:Description=Boats at dawn, nets drying on the quay",
                                     "-XMP-xmp:Rating=4",
                                     "-EXIF:GPSLatitude=52.5",
                                     "-EXIF:GPSLatitudeRef=N",
                                     "-EXIF:GPSLongitude=13.4",
                                     "-EXIF:GPSLongitudeRef=E"};
    for (int i = 0; i < count; ++i) argv.push_back(dir + PictureName(i));
    // Exiting here leaves the marker unwritten, so the next start generates and tags the pictures
    // again.
    if (vellumar::test::RunTool(argv) != 0) {
        std::fprintf(stderr, "exiftool could not tag the pictures\n");
        std::exit(1);
    }
    vellumar::test::WriteFile(dir + "../tagged", std::string());
}

// Removes what a run leaves behind, so that each run starts from the same state. The sources stay,
// since a name such as photo007.jpg contains none of the three patterns.
void CleanOutput(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find("_tn.") != std::string::npos || name.find(".html") != std::string::npos ||
            name.find("temp$$$") != std::string::npos)
            fs::remove(e.path());
    }
    fs::remove_all(dir + "broken");
}

// SortedByDate shows the tags too: WholeRun sets the tag templates for both kinds other than None,
// so its time holds the cost of the tags and of the ordering.
enum class Kind { None, Tags, SortedByDate };

// Times one conversion from a clean directory with fresh settings. Cleaning and setting up happen
// before the clock starts, so just ConvertButtonClick is measured.
double WholeRun(const std::string& root, const std::string& dir, int count, Kind kind) {
    CleanOutput(dir);
    vellumar::test::TestRun run;
    run.settings.PicDir = dir;
    run.settings.HeadFile = root + "head.html";
    run.settings.FootFile = root + "foot.html";
    run.settings.LinkToHTML = true;
    if (kind != Kind::None) {
        run.settings.TextBoxEdit =
            "<TD><PicName><BR><DateTaken><BR><Camera> <Lens><BR><Exposure><BR><PicTitle>: <PicCaption>"
            "<BR><Keywords> <Rating></TD>";
        run.settings.HTMLImageLinkEdit =
            "<IMG SRC=\"<PicLink>\" ALT=\"<PicTitle>\"><P><DateTaken> <Camera> <Exposure> <PicCaption></P>";
    }
    if (kind == Kind::SortedByDate) run.settings.SortOrder = vellumar::SortByDateTaken;
    QuietWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    vellumar::ConvertButtonClick(run.ctx, window);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A run that skipped pictures would look fast, so a wrong count ends the program instead of
    // giving a time.
    if (run.state.PicturesDone != count) {
        std::fprintf(stderr, "the run did not handle every picture (%d of %d)\n", run.state.PicturesDone,
                     count);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi turns text that is no number into 0, which max raises to 1, so at least one picture and
    // one repetition are measured.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The count is part of the path, so the marker of a 40-picture set can never vouch for a set
    // of another size.
    const std::string root = "/tmp/vellumar-bench-metadata-" + std::to_string(count) + "/";
    const std::string dir = root + "pictures/";
    EnsurePictures(dir, count);
    vellumar::test::WriteFile(root + "head.html", "<HTML><BODY><TABLE>\r\n");
    vellumar::test::WriteFile(root + "foot.html", "</TABLE></BODY></HTML>\r\n");

    // The start values are far above any real run time, so the first repetition replaces them.
    double none = 1e30, tags = 1e30, sorted = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        none = std::min(none, WholeRun(root, dir, count, Kind::None));
        tags = std::min(tags, WholeRun(root, dir, count, Kind::Tags));
        sorted = std::min(sorted, WholeRun(root, dir, count, Kind::SortedByDate));
    }
    CleanOutput(dir);
    std::printf("%d pictures of %dx%d with EXIF, IPTC and XMP, all workers, best of %d\n", count, kWidth,
                kHeight, repetitions);
    std::printf("%-34s %8.3f s\n", "default templates", none);
    // A run of 3.000 s without tags and 3.120 s with them prints a ratio of 1.040, within the
    // target.
    std::printf("%-34s %8.3f s   ratio %.3f (target <= 1.05)\n", "every metadata tag", tags, tags / none);
    std::printf("%-34s %8.3f s   ratio %.3f\n", "metadata tags, ordered by date", sorted, sorted / none);
    return 0;
}
