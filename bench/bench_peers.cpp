// Vellumar's thumbnails against other imaging tools', side by side in one
// run: a whole run (default settings: Good, 100 x 75, quality 80) over a
// directory of photo-like 12-megapixel JPEGs, exact and with DecodeScale
// fast, and the Average filter; the same pictures' thumbnails made by PIL
// (Image.thumbnail, which uses the JPEG draft decode), ImageMagick (convert
// with -define jpeg:size), vipsthumbnail (shrink-on-load) and
// GraphicsMagick (gm convert -size), one process per core; and the floors:
// every picture decoded by djpeg -dct fast at full size and with -scale 1/8,
// one process per picture, as many at once as cores. Each peer is limited
// to one thread per process. Every figure is printed as the ratio to the
// full-decode floor measured in the same round, on 1, 2 and all cores; the
// best of the repetitions. A peer that is not installed is skipped and
// named. Then where one worker's time goes per picture (read, decode, scale,
// encode, and the ordered step with the commits). With --formats, the same for PNG, WebP and TIFF copies of
// the first pictures (made once with ImageMagick), as ratios to Vellumar's exact run.
//
//   bench_peers [pictures] [repetitions] [--formats] [--cores N,M,...] [--only PREFIX]
//
// --only measures only the contestants whose names begin with PREFIX (and
// the full-decode floor), for a quick look at one of them.
//
// Defaults: 60 pictures, 2 repetitions; pictures are generated once into
// /tmp/vellumar-bench-run-<n>/ (shared with bench_run) and reused.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/file_io.h"
#include "base/file_system.h"
#include "base/processors.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/thumbnail_builder.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

// Start copies this list into the environment of the programs it launches.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

using vellumar::test::QuietWindow;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double LoadAverage() {
    // When the file cannot be opened, the extraction fails before it touches load, and -1 is
    // returned. Otherwise the first field is read, the average over one minute.
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

std::string PictureName(int i, const std::string& extension = "jpg") {
    char buf[32];
    std::snprintf(buf, sizeof buf, "photo%03d.", i);
    return buf + extension;
}

void EnsurePictures(const std::string& dir, int count) {
    fs::create_directories(dir);
    std::atomic<int> next{0};
    auto generate = [&] {
        for (int i = next++; i < count; i = next++) {
            const std::string path = dir + PictureName(i);
            // A picture that is already there and not empty is kept, so later starts skip the slow
            // generation.
            if (vellumar::FileSizeOrMinusOne(path) > 0) continue;
            std::fprintf(stderr, "generating %s\n", path.c_str());
            // The picture is written under a temporary name and renamed when complete. Without
            // that, an interrupted start could leave half a JPEG that the size check above would
            // accept next time.
            vellumar::test::WriteJpeg(path + ".part", kWidth, kHeight, {.quality = 90});
            fs::rename(path + ".part", path);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < vellumar::UsableProcessorCount(); ++t) threads.emplace_back(generate);
    for (auto& t : threads) t.join();
}

// The first program of candidates that is an executable file, or "".
std::string FindProgram(const std::vector<std::string>& candidates) {
    // The order of the candidates decides, so callers list the preferred program first. The empty
    // result is what they test to skip a peer.
    for (const std::string& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    return "";
}

// Starts argv (output discarded) with extra environment entries; its pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    // The extra entries come before the inherited ones because getenv in glibc returns the first
    // match: MAGICK_THREAD_LIMIT=1 given here wins over a value set in the shell.
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> env, args;
    // The pointers are taken after envText is complete. Taken while it still grew, they could
    // dangle, because a reallocation moves the strings. argText is handled the same way below.
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argText(argv);
    for (std::string& a : argText) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, so a peer's messages are lost and its exit status is
    // the one sign of failure.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path, as FindProgram returns it. It
    // reports an error as its return value, not through errno, and then pid is not to be used.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs every command, at most parallel at once; wall-clock seconds, or a
// negative number when one failed.
double RunCommands(const std::vector<std::vector<std::string>>& commands, int parallel,
                   const std::vector<std::string>& extraEnv) {
    // The clock covers starting the processes and waiting for the last one. Building the command
    // lines is the caller's work and stays outside.
    const auto t0 = std::chrono::steady_clock::now();
    size_t next = 0;
    int running = 0;
    bool failed = false;
    while (next < commands.size() || running > 0) {
        while (running < parallel && next < commands.size()) {
            // A command that could not be started takes no slot, so running stays as it is and the
            // loop goes on to the next one.
            if (Start(commands[next++], extraEnv) < 0) {
                failed = true;
                continue;
            }
            ++running;
        }
        int status = 0;
        // wait returns whichever child ends first, so its slot is filled again at once. It would
        // also count a child started elsewhere in this process, so none may be running during this
        // call.
        if (::wait(&status) < 0) break;
        --running;
        // A child killed by a signal has no exit status and counts as failed, like one with a
        // nonzero status.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    // The sign carries the failure: 3.2 s with one failed command comes back as -3.2, which
    // Measure reports and leaves out.
    return failed ? -seconds : seconds;
}

// One set of pictures and where its output goes. dir ends with a slash, because file names are
// appended to it directly; root and out do not. The frames for the other formats share root and
// out with the JPEG frame.
struct Frame {
    std::string root, dir, out;
    std::vector<std::string> pictures;  // full paths
};

void CleanOutput(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Thumbnails and pages are recognised by name. A source such as photo007.jpg matches
        // neither pattern and stays.
        if (name.find("_tn.") != std::string::npos || name.find(".html") != std::string::npos)
            fs::remove(e.path());
    }
    fs::remove_all(dir + "broken");
}

// Runs the whole program over the frame and returns the seconds of the conversion alone; cleaning
// and settings come before the clock. decodeScale is 1 for the fast decode, and any other value
// means exact, which is not the numbering of the setting itself.
double VellumarRun(const Frame& frame, int workers, int32_t scaleQuality, int decodeScale) {
    CleanOutput(frame.dir);
    vellumar::test::TestRun run;
    run.settings.PicDir = frame.dir;
    run.settings.HeadFile = frame.root + "/head.html";
    run.settings.FootFile = frame.root + "/foot.html";
    run.settings.SQuality = scaleQuality;
    run.settings.DecodeScale = decodeScale == 1 ? 2 : 1;  // fast : exact
    run.state.Jobs = workers;
    QuietWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    vellumar::ConvertButtonClick(run.ctx, window);
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    // A message box counts as trouble too, even if all pictures were handled. Unlike a failing
    // peer, which is left out of the table, a failure here ends the program.
    if (run.state.PicturesDone != static_cast<int>(frame.pictures.size()) || !run.boxes.shown.empty()) {
        std::fprintf(stderr, "the run did not handle every picture\n");
        std::exit(1);
    }
    return seconds;
}

// A contestant: its name, and how long it takes on n cores (negative: failed).
struct Contestant {
    // The name is also the key in Table::best, and Measure, Print and main look some names up by
    // their exact text, so it must be unique and changed in all places together.
    std::string name;
    std::function<double(int)> run;
};

// With -c, sys.argv[0] is "-c", so the output directory is argv[1] and the pictures follow.
// thumbnail keeps the aspect ratio, which makes 4000x3000 exactly 100x75. The conversion to RGB is
// there because JPEG cannot store an alpha channel, which a PNG source may have.
constexpr const char* kPilScript =
    "import sys\n"
    "from PIL import Image\n"
    "out = sys.argv[1]\n"
    "for i, p in enumerate(sys.argv[2:]):\n"
    "    with Image.open(p) as im:\n"
    "        im.thumbnail((100, 75))\n"
    "        im.convert('RGB').save('%s/%d_tn.jpg' % (out, i), quality=80)\n";

// Builds the contestants whose programs are installed and adds the others to missing. With jpeg
// false, the size hints for ImageMagick and GraphicsMagick are left out and their names change to
// match.
std::vector<Contestant> Peers(const Frame& frame, bool jpeg, std::vector<std::string>& missing) {
    std::vector<Contestant> peers;
    const std::string out = frame.out;
    // The contestants run after this function has returned, so their lambdas hold copies of the
    // paths instead of references to these locals.
    const std::vector<std::string> pictures = frame.pictures;
    // Turns a function that makes the command for one picture into a contestant that starts one
    // process per picture, at most cores at once. The index i keeps the output names apart.
    auto perPicture = [pictures](std::function<std::vector<std::string>(const std::string&, size_t)> make,
                                 std::vector<std::string> env) {
        return [pictures, make, env](int cores) {
            std::vector<std::vector<std::string>> commands;
            for (size_t i = 0; i < pictures.size(); ++i) commands.push_back(make(pictures[i], i));
            return RunCommands(commands, cores, env);
        };
    };
    const std::string python = FindProgram({"/usr/bin/python3"});
    // Python may be there without PIL, so the import itself is tried. A failed import gives a
    // nonzero exit status, hence a negative time.
    const bool havePil = !python.empty() && RunCommands({{python, "-c", "import PIL"}}, 1, {}) > 0;
    if (havePil) {
        peers.push_back({"PIL thumbnail", [python, pictures, out](int cores) {
                             // The pictures are dealt out in turn, picture i to process i % cores:
                             // with 60 pictures on 4 cores each process gets 15. The interpreter
                             // thus starts once per core and not once per picture. cores must be
                             // above 0.
                             std::vector<std::vector<std::string>> commands(static_cast<size_t>(cores));
                             for (int c = 0; c < cores; ++c) commands[c] = {python, "-c", kPilScript, out};
                             for (size_t i = 0; i < pictures.size(); ++i)
                                 commands[i % static_cast<size_t>(cores)].push_back(pictures[i]);
                             return RunCommands(commands, cores, {});
                         }});
    } else {
        missing.push_back("PIL (python3-pil)");
    }
    // The Debian program itself, not a wrapper of the same name earlier on PATH.
    const std::string convert = FindProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert"});
    if (!convert.empty()) {
        peers.push_back({jpeg ? "ImageMagick jpeg:size" : "ImageMagick -thumbnail",
                         perPicture(
                             [convert, out, jpeg](const std::string& p, size_t i) {
                                 std::vector<std::string> a{convert};
                                 // The hint lets the JPEG reader decode at a reduced size, here no
                                 // smaller than twice the box. It must stand before the input
                                 // file, since it affects how the file is read.
                                 if (jpeg) a.insert(a.end(), {"-define", "jpeg:size=200x150"});
                                 a.insert(a.end(), {p, "-thumbnail", "100x75", "-quality", "80",
                                                    out + "/im" + std::to_string(i) + ".jpg"});
                                 return a;
                             },
                             {"MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1"})});
    } else {
        missing.push_back("ImageMagick (imagemagick)");
    }
    const std::string vips = FindProgram({"/usr/bin/vipsthumbnail"});
    if (!vips.empty()) {
        peers.push_back({"vipsthumbnail", perPicture(
                                              [vips, out](const std::string& p, size_t i) {
                                                  // The bracketed suffix is libvips's way to pass
                                                  // options to the writer of the output file, here the
                                                  // same quality 80 as the other peers use.
                                                  return std::vector<std::string>{
                                                      vips, p,
                                                      "-s", "100x75",
                                                      "-o", out + "/vips" + std::to_string(i) + ".jpg[Q=80]"};
                                              },
                                              {"VIPS_CONCURRENCY=1"})});
    } else {
        missing.push_back("vipsthumbnail (libvips-tools)");
    }
    const std::string gm = FindProgram({"/usr/bin/gm"});
    if (!gm.empty()) {
        peers.push_back({jpeg ? "GraphicsMagick -size" : "GraphicsMagick -thumbnail",
                         perPicture(
                             [gm, out, jpeg](const std::string& p, size_t i) {
                                 std::vector<std::string> a{gm, "convert"};
                                 // GraphicsMagick takes its decoding hint from -size, again twice
                                 // the box and again ahead of the input.
                                 if (jpeg) a.insert(a.end(), {"-size", "200x150"});
                                 a.insert(a.end(), {p, "-thumbnail", "100x75", "-quality", "80",
                                                    out + "/gm" + std::to_string(i) + ".jpg"});
                                 return a;
                             },
                             {"OMP_NUM_THREADS=1"})});
    } else {
        missing.push_back("GraphicsMagick (graphicsmagick)");
    }
    return peers;
}

struct Table {
    std::vector<std::string> names;
    // A pair that was not measured, or failed in every repetition, has no entry. Print shows it as
    // a dash.
    std::map<std::pair<std::string, int>, double> best;  // (name, cores) -> seconds
};

std::string onlyPrefix;  // --only

void Measure(Table& table, std::vector<Contestant> all, const std::vector<int>& cores, int repetitions) {
    if (!onlyPrefix.empty())
        std::erase_if(all, [&](const Contestant& c) {
            // rfind with position 0 tests for a prefix. The two fixed names always stay because
            // Print divides by them: --only vips leaves vipsthumbnail, djpeg full and Vellumar
            // Good.
            return c.name.rfind(onlyPrefix, 0) != 0 && c.name != "djpeg full" && c.name != "Vellumar Good";
        });
    // Names are recorded before anything runs, so a contestant that fails still gets its column.
    for (const Contestant& c : all) table.names.push_back(c.name);
    for (int rep = 0; rep < repetitions; ++rep) {
        for (int n : cores) {
            // All contestants run one after the other before the core count changes, so a slow
            // change in the machine's load touches them alike.
            for (const Contestant& c : all) {
                const double s = c.run(n);
                if (s < 0) {
                    std::fprintf(stderr, "%s failed on %d core(s)\n", c.name.c_str(), n);
                    continue;
                }
                // The first good time creates the entry, and later ones can just lower it. Failed
                // runs never reach this line, so no negative time can become the best.
                auto [it, added] = table.best.try_emplace({c.name, n}, s);
                if (!added) it->second = std::min(it->second, s);
                std::printf("repetition %d, %d core(s): %-26s %8.3f s\n", rep + 1, n, c.name.c_str(), s);
                // Repetitions can take long, so each line is pushed out at once, even when the
                // output goes to a file or a pipe.
                std::fflush(stdout);
            }
        }
    }
}

void Print(const Table& table, const std::vector<int>& cores, const std::string& base) {
    std::printf("%6s", "cores");
    for (const std::string& n : table.names) std::printf(" | %s", n.c_str());
    std::printf("\n");
    for (int n : cores) {
        std::printf("%6d", n);
        const auto b = table.best.find({base, n});
        for (const std::string& name : table.names) {
            const auto it = table.best.find({name, n});
            // Without a time for the base there is nothing to divide by, so the whole row becomes
            // dashes. The name's length is the field width, which lines the values up under the
            // headings.
            if (it == table.best.end() || b == table.best.end())
                std::printf(" | %*s", static_cast<int>(name.size()), "-");
            else
                std::printf(" | %*.2f", static_cast<int>(name.size()), it->second / b->second);
        }
        std::printf("\n");
    }
    std::printf("seconds of the base (%s):", base.c_str());
    for (int n : cores) {
        const auto b = table.best.find({base, n});
        // -1.000 stands for a base that was not measured on this number of cores.
        std::printf(" %d core(s) %.3f;", n, b == table.best.end() ? -1.0 : b->second);
    }
    std::printf("\n");
}

// Where one worker's time goes, per picture, on this thread alone: reading
// the file, decoding it (into rows that are dropped), decoding and scaling
// (the builder), encoding the thumbnail; and the rest of a whole run on one
// worker (the ordered step and the commits: names, pages, syncs).
struct Stages {
    // Seconds summed over all the pictures of a frame; PrintStages divides by their number.
    // decodeScale contains a decode of its own, so it overlaps with decode and the two must not be
    // added.
    double read = 0, decode = 0, decodeScale = 0, encode = 0, run = 0;
};

class DroppedRows : public vellumar::JpegRowSink {
  public:
    explicit DroppedRows(bool fast) : fast_(fast) {}
    vellumar::StoredSize UsefulSize(int32_t width, int32_t height) override {
        // In fast mode the decoder is asked for the least size that serves a 100x75 box, so the
        // bare decode can use the same reduction as the builder. In exact mode the full size is
        // asked for.
        return fast_ ? vellumar::LeastUsefulSize(vellumar::DecodeScale::Fast,
                                                 vellumar::DecodeFeeds({{100, 75}}), width, height, 1)
                     : vellumar::StoredSize{width, height};
    }
    // Room for one batch of rows is enough whatever the height, since nothing reads the pixels
    // afterwards.
    bool Begin(int32_t width, int32_t) override { return band_.Allocate(width, vellumar::kJpegBatchRows); }
    // Rows that lie kJpegBatchRows apart share memory, so a row lasts until the decoder comes
    // round to its place again.
    uint8_t* RowFor(int32_t y) override { return band_.Row(y % vellumar::kJpegBatchRows); }
    void RowsDone(int32_t) override {}

  private:
    bool fast_;
    vellumar::PixelBuffer band_;
};

Stages MeasureStages(const Frame& frame, int decodeScale, int repetitions) {
    // Huge start values let the first repetition set every stage.
    Stages best{1e300, 1e300, 1e300, 1e300, 1e300};
    vellumar::ThumbnailRequest request;
    request.decodeScale = decodeScale == 1 ? vellumar::DecodeScale::Fast : vellumar::DecodeScale::Exact;
    for (int rep = 0; rep < repetitions; ++rep) {
        Stages s;
        for (const std::string& path : frame.pictures) {
            auto t0 = std::chrono::steady_clock::now();
            vellumar::FileBytes file;
            vellumar::ReadWholeFile(path, PTRDIFF_MAX, file);
            auto t1 = std::chrono::steady_clock::now();
            // The sink is made inside the timed span, as the builder is below, so both stages
            // include their own setup. Both decode the bytes already in memory, and reading is
            // counted once.
            DroppedRows rows(decodeScale == 1);
            vellumar::DecodeJpegRows(file.data.get(), file.size, rows);
            auto t2 = std::chrono::steady_clock::now();
            vellumar::ThumbnailBuilder builder(request);
            vellumar::BuildJpegThumbnail(file.data.get(), file.size, builder);
            auto t3 = std::chrono::steady_clock::now();
            const std::vector<uint8_t> jpeg =
                vellumar::EncodeThumbnailToMemory(builder.Thumbnail(), 80, false);
            auto t4 = std::chrono::steady_clock::now();
            s.read += Seconds(t1 - t0);
            s.decode += Seconds(t2 - t1);
            s.decodeScale += Seconds(t3 - t2);
            s.encode += Seconds(t4 - t3);
        }
        // One worker makes the whole run comparable with the stages, which are timed one after the
        // other on this thread.
        s.run = VellumarRun(frame, 1, vellumar::GoodFloat, decodeScale);
        // Each stage keeps its own best, so the five values may come from different repetitions.
        best.read = std::min(best.read, s.read);
        best.decode = std::min(best.decode, s.decode);
        best.decodeScale = std::min(best.decodeScale, s.decodeScale);
        best.encode = std::min(best.encode, s.encode);
        best.run = std::min(best.run, s.run);
    }
    return best;
}

void PrintStages(const Frame& frame, int repetitions) {
    const double n = static_cast<double>(frame.pictures.size());
    std::printf("\nper-stage time on one worker, ms per picture (best of %d; Good, box 100x75):\n",
                repetitions);
    std::printf("%8s %8s %8s %8s %8s %10s %14s\n", "mode", "read", "decode", "scale", "encode", "whole run",
                "ordered+commit");
    for (const int mode : {0, 1}) {
        const Stages s = MeasureStages(frame, mode, repetitions);
        // Scaling is not timed by itself but taken as a difference. Noise can make the bare decode
        // look slower than decoding with scaling, so the result is held at 0 or above.
        const double scale = std::max(0.0, s.decodeScale - s.decode);
        // Subtracting decodeScale removes decoding and scaling together. Per picture, a run of 52
        // ms with 2 ms to read, 46 to decode and scale and 1 to encode leaves 3 ms. This is not
        // held at 0, so noise may show as a small negative number.
        const double rest = s.run - s.read - s.decodeScale - s.encode;
        std::printf("%8s %8.2f %8.2f %8.2f %8.2f %10.2f %14.2f\n", mode == 0 ? "exact" : "fast",
                    1e3 * s.read / n, 1e3 * s.decode / n, 1e3 * scale / n, 1e3 * s.encode / n,
                    1e3 * s.run / n, 1e3 * rest / n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int count = 60, repetitions = 2;
    bool formats = false;
    std::vector<int> cores;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--formats") == 0) {
            formats = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            // Without a value after it, the option falls through to the numbers as 0. If it is the
            // first of them, the picture count is 0 and the usage text is printed.
            onlyPrefix = argv[++i];
        } else if (std::strcmp(argv[i], "--cores") == 0 && i + 1 < argc) {
            // atoi stops at the comma, then the inner loop skips to it and past it: 1,2,8 gives
            // the counts 1, 2 and 8.
            for (const char* p = argv[++i]; *p != '\0';) {
                cores.push_back(std::atoi(p));
                while (*p != '\0' && *p != ',') ++p;
                if (*p == ',') ++p;
            }
        } else {
            numbers.push_back(std::atoi(argv[i]));
        }
    }
    if (!numbers.empty()) count = numbers[0];
    if (numbers.size() > 1) repetitions = std::max(1, numbers[1]);
    if (count <= 0) {
        std::fprintf(
            stderr,
            "usage: bench_peers [pictures] [repetitions] [--formats] [--cores N,M,...] [--only PREFIX]\n");
        return 2;
    }
    const int all = vellumar::UsableProcessorCount();
    // With two processors a third entry would just measure 2 again, so it is added for more than
    // two.
    if (cores.empty()) cores = all > 2 ? std::vector<int>{1, 2, all} : std::vector<int>{1, 2};

    Frame frame;
    // The count is in the directory's name because a run converts all that lies in the directory,
    // and VellumarRun expects exactly that many pictures.
    frame.root = (fs::temp_directory_path() / ("vellumar-bench-run-" + std::to_string(count))).string();
    frame.dir = frame.root + "/pictures/";
    frame.out = frame.root + "/peers-out";
    EnsurePictures(frame.dir, count);
    fs::create_directories(frame.out);
    vellumar::test::WriteFile(frame.root + "/head.html",
                              std::string("<HTML><BODY><H1><page></H1><TABLE>\r\n"));
    vellumar::test::WriteFile(frame.root + "/foot.html", std::string("</TABLE></BODY></HTML>\r\n"));
    for (int i = 0; i < count; ++i) frame.pictures.push_back(frame.dir + PictureName(i));

    // Taken before the measurements, which raise the load themselves.
    const double loadAtStart = LoadAverage();
    std::vector<std::string> missing;
    std::vector<Contestant> jpeg;
    const std::string djpeg = FindProgram({"/usr/bin/djpeg"});
    auto djpegFloor = [&](std::vector<std::string> scale) {
        // frame is held by reference and outlives the contestants, while scale is copied because
        // it ends with the call to djpegFloor. An empty scale gives the full decode.
        return [&frame, djpeg, scale](int n) {
            std::vector<std::vector<std::string>> commands;
            for (const std::string& p : frame.pictures) {
                std::vector<std::string> a{djpeg, "-dct", "fast"};
                a.insert(a.end(), scale.begin(), scale.end());
                a.insert(a.end(), {"-outfile", "/dev/null", p});
                commands.push_back(a);
            }
            return RunCommands(commands, n, {});
        };
    };
    // Without djpeg the main table has no base, so the program ends before the long measurements.
    if (djpeg.empty()) {
        std::fprintf(stderr, "djpeg (libjpeg-turbo-progs) is missing: the floors cannot be measured\n");
        return 1;
    }
    jpeg.push_back({"djpeg full", djpegFloor({})});
    jpeg.push_back({"djpeg 1/8", djpegFloor({"-scale", "1/8"})});
    // The last argument of VellumarRun chooses the decode: 0 here is exact, 1 below is fast.
    jpeg.push_back({"Vellumar Good", [&](int n) { return VellumarRun(frame, n, vellumar::GoodFloat, 0); }});
    jpeg.push_back(
        {"Vellumar Average", [&](int n) { return VellumarRun(frame, n, vellumar::AverageFloat, 0); }});
    jpeg.push_back(
        {"Vellumar Good fast", [&](int n) { return VellumarRun(frame, n, vellumar::GoodFloat, 1); }});
    jpeg.push_back(
        {"Vellumar Average fast", [&](int n) { return VellumarRun(frame, n, vellumar::AverageFloat, 1); }});
    for (Contestant& c : Peers(frame, true, missing)) jpeg.push_back(std::move(c));

    Table jpegTable;
    Measure(jpegTable, jpeg, cores, repetitions);
    CleanOutput(frame.dir);

    std::printf(
        "\nmachine: %d processors this program may run on, %u online; load average over the last minute "
        "%.1f at the start, %.1f at the end\n",
        all, std::thread::hardware_concurrency(), loadAtStart, LoadAverage());
    std::printf("pictures: %d photo-like %dx%d JPEGs (q90), box 100x75, quality 80, best of %d repetitions\n",
                count, kWidth, kHeight, repetitions);
    for (const std::string& m : missing) std::printf("skipped, not installed: %s\n", m.c_str());
    std::printf("\nJPEG, ratio to the full-decode floor (djpeg -dct fast, one process per picture):\n");
    Print(jpegTable, cores, "djpeg full");
    std::printf(
        "\nVellumar Good fast against the scaled-decode floor (djpeg -dct fast -scale 1/8) and the fastest "
        "peer:\n");
    for (int n : cores) {
        const auto get = [&](const std::string& name) {
            const auto it = jpegTable.best.find({name, n});
            return it == jpegTable.best.end() ? -1.0 : it->second;
        };
        double fastest = -1;
        std::string fastestName = "none";
        for (const std::string& name : jpegTable.names) {
            // Vellumar's own variants and the floors are no peers, so they cannot be the fastest
            // one.
            if (name.rfind("Vellumar", 0) == 0 || name.rfind("djpeg", 0) == 0) continue;
            const double s = get(name);
            if (s > 0 && (fastest < 0 || s < fastest)) fastest = s, fastestName = name;
        }
        const double fast = get("Vellumar Good fast");
        // With --only some sides are missing and get returns -1, which would give meaningless
        // ratios, so the line is replaced by a note.
        if (fast < 0 || get("djpeg full") < 0 || get("djpeg 1/8") < 0 || fastest < 0) {
            std::printf("%2d core(s): not every side was measured (--only, or a failure)\n", n);
            continue;
        }
        // If the fast run takes 1.2 s, the full decode 2.4 s and the 1/8 decode 1.2 s, this prints
        // 0.50 of the full floor and 1.00 of the 1/8 floor.
        std::printf(
            "%2d core(s): %.2f of the full floor (target <= 0.65), %.2f of the 1/8 floor (<= 1.05), "
            "%.2f of the fastest peer, %s (< 1)\n",
            n, fast / get("djpeg full"), fast / get("djpeg 1/8"), fastest > 0 ? fast / fastest : -1.0,
            fastestName.c_str());
    }

    PrintStages(frame, repetitions);
    CleanOutput(frame.dir);

    if (formats) {
        // Twelve copies at most, because files of 12 megapixels in these formats are slow to make
        // and decode.
        const int formatCount = std::min(count, 12);
        for (const char* ext : {"png", "webp", "tiff"}) {
            Frame f;
            f.root = frame.root;
            f.dir = frame.root + "/pictures-" + ext + "/";
            f.out = frame.out;
            fs::create_directories(f.dir);
            const std::string convert = FindProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert"});
            for (int i = 0; i < formatCount; ++i) {
                const std::string made = f.dir + PictureName(i, ext);
                // A copy that exists and is not empty is used again, so the conversion is paid for
                // once and never falls inside a measurement.
                if (vellumar::FileSizeOrMinusOne(made) <= 0 && !convert.empty())
                    RunCommands({{convert, frame.pictures[static_cast<size_t>(i)], made}}, 1, {});
                f.pictures.push_back(made);
            }
            std::vector<Contestant> list;
            // These lambdas refer to f, which is safe to do because list and f live and end in the
            // same turn of the loop.
            list.push_back(
                {"Vellumar Good", [&f](int n) { return VellumarRun(f, n, vellumar::GoodFloat, 0); }});
            list.push_back(
                {"Vellumar Good fast", [&f](int n) { return VellumarRun(f, n, vellumar::GoodFloat, 1); }});
            // The missing tools were already named with the JPEG results, so this second list is
            // dropped.
            std::vector<std::string> ignored;
            for (Contestant& c : Peers(f, false, ignored)) list.push_back(std::move(c));
            Table t;
            Measure(t, list, cores, repetitions);
            CleanOutput(f.dir);
            std::printf("\n%s (%d pictures), ratio to Vellumar's exact run:\n", ext, formatCount);
            // The djpeg floor reads JPEG alone, so the exact run is the base here. Measure keeps
            // it even under --only.
            Print(t, cores, "Vellumar Good");
        }
    }
    return 0;
}
