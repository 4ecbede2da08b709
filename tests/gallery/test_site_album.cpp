// Site albums: the library is only read; every picture a browser can be shown
// gets a thumbnail and a web-size copy; a re-run gives the same bytes as a
// fresh run of the same library, reuses what did not change and writes
// nothing for an unchanged album; a kill leaves the old album or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "gallery/site_album.h"
#include "gallery/site_manifest.h"
#include "gallery/site_run.h"
#include "imaging/jpeg_codec.h"
#include "model/settings.h"
#include "tests/support/dng_files.h"
#include "tests/support/fakes.h"
#include "tests/support/format_pictures.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_files.h"

namespace vellumar::test {
namespace {

namespace fs = std::filesystem;

// What a tree holds, file by file: kind, bytes (a link's target), times and inode.
struct Node {
    char kind = 'f';  // f file, d directory, l symbolic link
    std::string bytes;
    int64_t mtimeNs = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};
using Tree = std::map<std::string, Node>;

// Keys are paths relative to root, cut off by its length, so root must end in a slash for a key
// such as "holiday_tn.jpg" to come out without one. A missing root gives an empty tree rather than
// an error.
Tree Snapshot(const std::string& root) {
    Tree tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        const std::string path = entry.path().string();
        // lstat describes a symbolic link itself; stat would report its target and hide that the
        // entry is a link.
        if (::lstat(path.c_str(), &st) != 0) continue;
        Node n;
        n.kind = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
        if (n.kind == 'f') n.bytes = ReadFile(path);
        if (n.kind == 'l') n.bytes = fs::read_symlink(entry.path()).string();
        n.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        n.inode = st.st_ino;
        n.mode = st.st_mode;
        tree[path.substr(root.size())] = n;
    }
    return tree;
}

// The paths where two trees differ in kind or bytes (empty: the same).
std::vector<std::string> Differences(const Tree& a, const Tree& b) {
    std::vector<std::string> out;
    for (const auto& [path, n] : a) {
        const auto it = b.find(path);
        // Times, inodes and modes are left out of the comparison, so albums made at different
        // moments in different directories can count as the same.
        if (it == b.end() || it->second.kind != n.kind || it->second.bytes != n.bytes) out.push_back(path);
    }
    for (const auto& [path, n] : b)
        if (a.count(path) == 0) out.push_back(path + " (only in the second)");
    return out;
}

std::string MustRead(const std::string& path) { return fs::exists(path) ? ReadFile(path) : std::string(); }

// The library every test starts from, made once: every format, a clash of
// stems, a picture turned by its EXIF orientation, a video and a text file.
const std::string& FixtureLibrary() {
    // Removed when the test program ends, as every test's directory is.
    static const TempDir dir;
    // A static initialiser runs once, at the first call, so the tools that write the pictures are
    // not started again for each test. The directory is declared before it because the lambda
    // writes there.
    static const bool made = [] {
        const std::string p = dir.path();
        WriteJpeg(p + "holiday.jpg", 320, 240);
        WriteFile(p + "holiday.png", EncodePng(PhotoPixels(120, 90)));
        // Stored 64 x 48, shown turned a quarter: 48 x 64.
        std::vector<uint8_t> turned = EncodePng(PhotoPixels(64, 48), PngExtras{ExifWithOrientation(6), {}});
        WriteFile(p + "turned.png", turned);
        WriteNetpbm(p + "src.ppm", PhotoPixels(200, 150));
        EXPECT_EQ(RunTool({"convert", p + "src.ppm", p + "tree.tif"}), 0);
        EXPECT_EQ(RunTool({"convert", p + "src.ppm", p + "leaf.webp"}), 0);
        EXPECT_EQ(RunTool({"convert", p + "src.ppm", p + "anim.gif"}), 0);
        WriteFile(p + "src.png", EncodePng(PhotoPixels(96, 64)));
        // A non-fatal failure is recorded here because the ASSERT macros return no value and
        // cannot be used in a lambda that returns bool.
        if (RunTool({"heif-enc", "-q", "60", p + "src.png", "-o", p + "phone.heic"}) != 0)
            ADD_FAILURE() << "heif-enc cannot write HEIC";
        // The source pictures go once converted; left in place, they would be pictures of the
        // library and upset the expected lists.
        fs::remove(p + "src.ppm");
        fs::remove(p + "src.png");
        // The length of 12 is given because the text begins with zero bytes, at which a plain C
        // string would end. The literal is split after \x18 since the f that follows would
        // otherwise be read as another hex digit.
        WriteFile(p + "clip.mp4", std::string("\0\0\0\x18"
                                              "ftypmp42",
                                              12) +
                                      std::string(4000, 'v'));
        WriteFile(p + "notes.txt", "not a picture\n");
        return true;
    }();
    (void)made;
    return dir.path();
}

// In name order, because tests compare it directly with the outcome's Added list. A picture added
// to the fixture library has to be added here as well, at its sorted place.
const std::vector<std::string> kPaged = {"anim.gif",   "holiday.jpg", "holiday.png", "leaf.webp",
                                         "phone.heic", "tree.tif",    "turned.png"};
// The clip is a file header followed by filler, so no frame can be taken from it; a test that
// needs a real video writes one over it.
const std::vector<std::string> kLeftOut = {"clip.mp4", "notes.txt"};

// Each test gets its own copy of the fixture library, so it may add, change or remove files
// without touching what other tests start from. Make runs one album from the current value of lib
// into the site it is given.
class SiteAlbumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lib = root.path() + "lib/";
        site = root.path() + "site/";
        fs::create_directories(lib);
        fs::create_directories(site);
        for (const auto& e : fs::directory_iterator(FixtureLibrary()))
            fs::copy(e.path(), lib + e.path().filename().string());
        WriteFile(root.path() + "head.html", "<HTML><BODY>\r\n");
        WriteFile(root.path() + "foot.html", "</BODY></HTML>\r\n");
        TGallerySettings& s = run.settings;
        s.HeadFile = root.path() + "head.html";
        s.FootFile = root.path() + "foot.html";
        s.LinkToHTML = true;
        // Two thumbnails a line and two lines a page make four pictures a page, so the seven of
        // the fixture library need two pages.
        s.ThumbLine = "2";
        s.RowsPerPage = "2";
        s.HTMLImageLinkEdit = "L <PicLink> <PicWidth>x<PicHeight>";
        s.SiteDir = site;  // the plan reads the site's settings only in site mode
        run.state.Jobs = 2;
    }
    // The hook outlives the fixture object, so it is cleared here before another test can run into
    // it.
    void TearDown() override { SetFaultHook(nullptr); }

    // Calling it again with the same siteDir is a re-run over the existing album, while a new
    // siteDir gives a fresh one. The library comes from the member lib, which a test may point
    // elsewhere between calls. The descriptor is open for the length of the call and closed here.
    SiteAlbumOutcome Make(const std::string& siteDir, const std::string& album = "album") {
        fs::create_directories(siteDir);
        const int fd = ::open(siteDir.c_str(), O_RDONLY | O_DIRECTORY);
        SiteAlbumOutcome out = MakeSiteAlbum(run.ctx, fd, siteDir, lib, album);
        ::close(fd);
        return out;
    }

    TempDir root;
    std::string lib, site;
    TestRun run;
};

// A video gets a poster as its thumbnail and its web-size copy, and the
// video itself follows the originals; a RAW file (a TIFF-based one, told by
// its name) gets both from its preview or its demosaic, the copy fitted to
// the RAW's own size.
TEST_F(SiteAlbumTest, VideosAndRawFilesGetAPosterAndACopy) {
    ASSERT_TRUE(
        RunFfmpeg({"-f", "lavfi", "-i", LightTopSource(96, 64, 10, 2), "-c:v", "libx264", lib + "clip.mp4"}));
    ASSERT_TRUE(WriteDng(lib + "shot.NEF", DngLayout{}));
    run.settings.Originals = OriginalsCopy;
    const SiteAlbumOutcome out = Make(site);
    EXPECT_EQ(out.Error, "");
    // The text file is still left out, so the list is searched for these two names instead of
    // being expected empty.
    for (const BrokenPicture& p : out.LeftOut) {
        EXPECT_NE(p.Name, "clip.mp4");
        EXPECT_NE(p.Name, "shot.NEF");
    }
    const std::string album = site + "album/";
    for (const auto& [copy, size] : std::map<std::string, std::pair<int, int>>{{"clip_web.jpg", {96, 64}},
                                                                               {"shot_web.jpg", {128, 96}}}) {
        SCOPED_TRACE(copy);
        const std::optional<PixelBuffer> decoded = DecodeJpeg(album + copy);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, size.first);
        EXPECT_EQ(decoded->height, size.second);
        // The 8 characters taken off are "_web.jpg", so "clip_web.jpg" leads to "clip_tn.jpg".
        EXPECT_TRUE(fs::exists(album + copy.substr(0, copy.size() - 8) + "_tn.jpg"));
    }
    const std::optional<PixelBuffer> poster = DecodeJpeg(album + "clip_web.jpg");
    ASSERT_TRUE(poster);
    // A row holds three bytes a pixel, so index 3 * 48 is the first channel of the middle column
    // of 96. Rows 4 and 60 of 64 lie well inside the light top and the dark bottom, and the wide
    // limits leave room for JPEG loss.
    EXPECT_GT(poster->Row(4)[3 * 48], 200);  // the light top
    EXPECT_LT(poster->Row(60)[3 * 48], 40);
    EXPECT_EQ(MustRead(album + "originals/clip.mp4"), MustRead(lib + "clip.mp4"));
    EXPECT_TRUE(fs::exists(lib + "clip.mp4"));
}

TEST_F(SiteAlbumTest, EveryPictureGetsAThumbnailAndAWebCopyTheOthersAreListedAndLeft) {
    const Tree before = Snapshot(lib);
    const SiteAlbumOutcome out = Make(site);
    EXPECT_EQ(out.Error, "");
    EXPECT_TRUE(out.Written);
    EXPECT_EQ(out.Added, kPaged);
    std::vector<std::string> left;
    for (const BrokenPicture& p : out.LeftOut) {
        left.push_back(p.Name);
        // No decoder took these files, which is a different reason from a picture that was
        // recognised but could not be read.
        EXPECT_EQ(p.Reason, BrokenReason::UnknownFormat) << p.Name;
    }
    EXPECT_EQ(left, kLeftOut);
    EXPECT_EQ(Snapshot(lib).size(), before.size());

    const std::string album = site + "album/";
    // name -> the copy the link page shows and the size it has.
    const std::map<std::string, std::pair<std::string, std::string>> shown = {
        {"anim.gif", {"anim_web.gif", "200x150"}},
        {"holiday.jpg", {"holiday.jpg_web.jpg", "320x240"}},
        {"holiday.png", {"holiday.png_web.jpg", "120x90"}},
        {"leaf.webp", {"leaf_web.jpg", "200x150"}},
        {"phone.heic", {"phone_web.jpg", "96x64"}},
        {"tree.tif", {"tree_web.jpg", "200x150"}},
        {"turned.png", {"turned_web.jpg", "48x64"}},
    };
    for (const auto& [name, copy] : shown) {
        // The part before "_web." is the stem shared by a picture's files. The two holiday
        // pictures clash, so theirs keeps the extension: "holiday.jpg_web.jpg" gives
        // "holiday.jpg_tn.jpg".
        const std::string thumb = copy.first.substr(0, copy.first.rfind("_web.")) + "_tn.jpg";
        const std::string link = copy.first.substr(0, copy.first.rfind("_web.")) + "_tn.html";
        ASSERT_TRUE(fs::exists(album + thumb)) << thumb;
        ASSERT_TRUE(fs::exists(album + copy.first)) << copy.first;
        EXPECT_NE(MustRead(album + link).find("L " + copy.first + " " + copy.second), std::string::npos)
            << name << ": " << MustRead(album + link);
        const std::string bytes = MustRead(album + copy.first);
        if (name == "anim.gif") {
            EXPECT_EQ(bytes, MustRead(lib + name));  // shown as it is, animation and all
            continue;
        }
        const std::optional<PixelBuffer> decoded = DecodeJpeg(album + copy.first);
        ASSERT_TRUE(decoded) << copy.first;
        EXPECT_EQ(std::to_string(decoded->width) + "x" + std::to_string(decoded->height), copy.second)
            << name;
        // A JPEG's EXIF block starts with this word. With the block gone a browser cannot turn the
        // picture itself, so the turn must already be in the pixels, as the 48x64 of turned.png
        // shows.
        EXPECT_EQ(bytes.find("Exif"), std::string::npos) << copy.first << " carries EXIF";
    }
    for (const std::string& name : kLeftOut) EXPECT_FALSE(fs::exists(album + name)) << name;
    EXPECT_TRUE(fs::exists(album + "page00001.html"));
    EXPECT_TRUE(fs::exists(album + "page00002.html"));  // 7 pictures, 4 a page
    EXPECT_FALSE(fs::exists(album + "page00003.html"));
    EXPECT_FALSE(fs::exists(site + kSiteWorkName));
    EXPECT_FALSE(fs::exists(album + ".vellumar"));
}

TEST_F(SiteAlbumTest, WebCopiesAreBoundedAndNeverEnlarged) {
    struct Case {
        const char* large;
        const char* holidayJpg;  // 320 x 240
        const char* turned;      // shown 48 x 64
    };
    // A single number bounds both sides, so 160 makes 320 x 240 into 160 x 120. With 100x40 the
    // height decides: 40 / 240 is a sixth, and 320 / 6 gives 53. With 48x64 the width decides: 48
    // / 320 is 0.15, and 240 * 0.15 gives 36. A picture already within the bounds keeps its size.
    const Case cases[] = {{"2048", "320x240", "48x64"},
                          {"160", "160x120", "48x64"},
                          {"100x40", "53x40", "30x40"},
                          {"48x64", "48x36", "48x64"}};
    for (const Case& c : cases) {
        run.settings.LargeSize = c.large;
        // Each size gets a site of its own, so the copies are made fresh and not by a re-run under
        // changed settings.
        const std::string out = root.path() + "site-" + c.large + "/";
        ASSERT_EQ(Make(out).Error, "") << c.large;
        for (const auto& [file, size] :
             {std::pair{"holiday.jpg_web.jpg", c.holidayJpg}, {"turned_web.jpg", c.turned}}) {
            const std::optional<PixelBuffer> d = DecodeJpeg(out + "album/" + file);
            ASSERT_TRUE(d) << file;
            EXPECT_EQ(std::to_string(d->width) + "x" + std::to_string(d->height), size)
                << c.large << " " << file;
        }
    }
}

TEST_F(SiteAlbumTest, NoGpsOrSerialReachesTheSite) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    // Without -overwrite_original exiftool would keep a backup beside the picture, and the library
    // would hold one more file.
    ASSERT_EQ(
        RunTool({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=48.85", "-GPSLatitudeRef=N",
                 "-GPSLongitude=2.35", "-GPSLongitudeRef=E", "-SerialNumber=SN-4711", lib + "holiday.jpg"}),
        0);
    ASSERT_EQ(Make(site).Error, "");
    std::vector<std::string> argv{"exiftool", "-q", "-q", "-if", "$GPSLatitude or $SerialNumber",
                                  "-filename"};
    // The list takes in the pages as well as the pictures, so the check covers whatever regular
    // file the album holds.
    for (const auto& [path, n] : Snapshot(site + "album/"))
        if (n.kind == 'f') argv.push_back(site + "album/" + path);
    // exiftool exits 2 when every file failed the condition, 0 when one passed it.
    EXPECT_EQ(RunTool(argv), 2);
    std::vector<std::string> library{"exiftool",         "-q", "-q", "-if", "$GPSLatitude", "-filename",
                                     lib + "holiday.jpg"};
    EXPECT_EQ(RunTool(library), 0);  // the check sees GPS where there is some
}

TEST_F(SiteAlbumTest, TheLibraryIsOnlyRead) {
    ::chmod(lib.c_str(), 0555);
    // The four modes run one after another on the same album, so changing from one way of carrying
    // originals to the next is covered too.
    for (int32_t originals : {OriginalsCopy, OriginalsHardlink, OriginalsSymlink, OriginalsNone}) {
        run.settings.Originals = originals;
        EXPECT_EQ(Make(site).Error, "") << originals;
    }
    WriteFile(lib + "late.png", EncodePng(PhotoPixels(20, 20)));  // a change in between, made by the test
    Tree expected = Snapshot(lib);
    EXPECT_EQ(Make(site).Error, "");
    const Tree after = Snapshot(lib);
    ASSERT_EQ(after.size(), expected.size());
    // Equal sizes together with at(), which throws for a missing path, show that both trees hold
    // the same paths. Modes and times are compared as well as bytes, since a run could alter those
    // and leave the content alone.
    for (const auto& [path, n] : expected) {
        const Node& m = after.at(path);
        EXPECT_EQ(m.bytes, n.bytes) << path;
        EXPECT_EQ(m.mtimeNs, n.mtimeNs) << path;
        EXPECT_EQ(m.mode, n.mode) << path;
    }
    ::chmod(lib.c_str(), 0755);
}

// A change of the library (or the settings) between two runs.
struct Change {
    const char* what;
    // Receives the library, the settings of the next run and the test's root directory, where the
    // header and footer files lie.
    std::function<void(const std::string& lib, TGallerySettings& s, const std::string& root)> apply;
    // The names the second run is expected to report, in name order.
    std::vector<std::string> added, updated, removed;
    std::vector<std::string> remade;  // pictures whose thumbnail is new; the others' are reused
};

// For each change an album is made, the change is applied, and the album is made again in place. A
// fresh album of the changed library in a second site is then the measure for the re-run, so a
// stale or forgotten file shows up as a difference.
TEST_F(SiteAlbumTest, ARerunGivesTheBytesOfAFreshRunAndReusesWhatDidNotChange) {
    const std::vector<Change> changes = {
        {"add",
         [](const std::string& l, TGallerySettings&, const std::string&) {
             WriteFile(l + "new.png", EncodePng(PhotoPixels(50, 40)));
         },
         {"new.png"},
         {},
         {},
         {"new.png"}},
        {"change",
         [](const std::string& l, TGallerySettings&, const std::string&) {
             WriteJpeg(l + "holiday.jpg", 300, 200);
         },
         {},
         {"holiday.jpg"},
         {},
         {"holiday.jpg"}},
        {"remove",
         [](const std::string& l, TGallerySettings&, const std::string&) {
             fs::remove(l + "tree.tif");
             // Its files get new names, yet holiday.jpg itself did not change, so it is not
             // expected among the updated pictures.
             fs::remove(l + "holiday.png");  // holiday.jpg takes the stem names now
         },
         {},
         {},
         {"holiday.png", "tree.tif"},
         {}},
        {"rename",
         [](const std::string& l, TGallerySettings&, const std::string&) {
             // A picture is known by its name, so a rename is reported as one removed and one
             // added, and the thumbnail is made anew although the bytes are the same.
             fs::rename(l + "leaf.webp", l + "fall.webp");
         },
         {"fall.webp"},
         {},
         {"leaf.webp"},
         {"fall.webp"}},
        {"broken picture repaired",
         [](const std::string& l, TGallerySettings&, const std::string&) {
             fs::remove(l + "notes.txt");
             // The format is told by the bytes, so a PNG under a .txt name becomes a picture. The
             // file was already known as left out by the first run, so it is reported as updated
             // and not as added.
             WriteFile(l + "notes.txt", EncodePng(PhotoPixels(30, 30)));
         },
         {},
         {"notes.txt"},
         {},
         {"notes.txt"}},
        {"header",
         [](const std::string&, TGallerySettings&, const std::string& r) {
             // The pages change while no picture does: the run must write the album and still
             // report nothing added, updated or removed.
             WriteFile(r + "head.html", "<HTML><BODY>New<page>\r\n");
         },
         {},
         {},
         {},
         {}},
        {"thumbnail size",
         [](const std::string&, TGallerySettings& s, const std::string&) { s.ThumbWidth = "80"; },
         {},
         kPaged,
         {},
         kPaged},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TempDir here;
        // Each change starts from an untouched library, so the changes do not add up from one case
        // to the next.
        lib = here.path() + "lib/";
        fs::create_directories(lib);
        for (const auto& e : fs::directory_iterator(FixtureLibrary()))
            fs::copy(e.path(), lib + e.path().filename().string());
        // The settings belong to the fixture and outlast the iteration, so they are put back at
        // its end, and the header file with them.
        TGallerySettings saved = run.settings;
        const std::string siteA = here.path() + "a/";
        ASSERT_EQ(Make(siteA).Error, "");
        const Tree first = Snapshot(siteA + "album/");
        c.apply(lib, run.settings, root.path());
        const SiteAlbumOutcome again = Make(siteA);
        EXPECT_EQ(again.Error, "");
        EXPECT_TRUE(again.Written);
        EXPECT_EQ(again.Added, c.added);
        EXPECT_EQ(again.Updated, c.updated);
        EXPECT_EQ(again.Removed, c.removed);
        const Tree rerun = Snapshot(siteA + "album/");
        const SiteAlbumOutcome fresh = Make(here.path() + "b/");
        EXPECT_EQ(fresh.Error, "");
        EXPECT_EQ(Differences(rerun, Snapshot(here.path() + "b/album/")), std::vector<std::string>{});
        // A thumbnail not made again is the old file itself, linked.
        for (const std::string& name : kPaged) {
            // Built from the plain stem, so the clashing holiday pictures give "holiday_tn.jpg",
            // which the first album does not have; names missing from either tree are passed over.
            const std::string thumb = name.substr(0, name.find('.')) + "_tn.jpg";
            if (!first.count(thumb) || !rerun.count(thumb)) continue;
            const bool remade = std::find(c.remade.begin(), c.remade.end(), name) != c.remade.end();
            if (!remade) {
                // Equal bytes would not tell a reused thumbnail from one made again with the same
                // result; the same inode does, because the new album links the old file.
                EXPECT_EQ(rerun.at(thumb).inode, first.at(thumb).inode) << thumb;
            }
        }
        run.settings = saved;
        WriteFile(root.path() + "head.html", "<HTML><BODY>\r\n");
    }
}

TEST_F(SiteAlbumTest, AnUnchangedAlbumIsNotWritten) {
    ASSERT_EQ(Make(site).Error, "");
    const Tree before = Snapshot(site);
    const SiteAlbumOutcome again = Make(site);
    EXPECT_FALSE(again.Written);
    EXPECT_TRUE(again.Added.empty() && again.Updated.empty() && again.Removed.empty());
    EXPECT_EQ(again.LeftOut.size(), kLeftOut.size());  // still told, every run
    const Tree after = Snapshot(site);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, n] : before) {
        // An unchanged time rules out a file rewritten in place, and an unchanged inode rules out
        // one replaced by a new file with the same bytes.
        EXPECT_EQ(after.at(path).mtimeNs, n.mtimeNs) << path;
        EXPECT_EQ(after.at(path).inode, n.inode) << path;
    }
}

TEST_F(SiteAlbumTest, VerifyComparesTheContentToo) {
    run.settings.VerifyContent = true;
    ASSERT_EQ(Make(site).Error, "");
    // The same size and time, other bytes.
    // The same size and time, other pixels (the TIFF is stored uncompressed).
    struct stat st;
    // The times are taken before the write so that they can be put back afterwards.
    ASSERT_EQ(::stat((lib + "tree.tif").c_str(), &st), 0);
    std::string bytes = ReadFile(lib + "tree.tif");
    // Flipping bits in one byte in the middle keeps the length, and lands in pixel data well away
    // from the start of the file.
    bytes[bytes.size() / 2] ^= 0x55;
    WriteFile(lib + "tree.tif", bytes);
    // With size and time both as before, nothing short of reading the content can tell that the
    // file changed.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (lib + "tree.tif").c_str(), times, 0), 0);

    run.settings.VerifyContent = false;
    // Turning the setting off is not itself a reason to write the album again.
    EXPECT_FALSE(Make(site).Written);
    run.settings.VerifyContent = true;
    const SiteAlbumOutcome verified = Make(site);
    EXPECT_TRUE(verified.Written);
    EXPECT_EQ(verified.Updated, std::vector<std::string>{"tree.tif"});
    EXPECT_TRUE(verified.LeftOut.size() == kLeftOut.size());
}

TEST_F(SiteAlbumTest, OriginalsAreCarriedAsAsked) {
    struct Case {
        int32_t mode;
        char kind;  // what originals/holiday.jpg is: 0 nothing, f file, l link
        bool sameInode;
    };
    const Case cases[] = {{OriginalsNone, 0, false},
                          {OriginalsCopy, 'f', false},
                          {OriginalsHardlink, 'f', true},
                          {OriginalsSymlink, 'l', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kOriginalsItems[static_cast<size_t>(c.mode)]);
        run.settings.Originals = c.mode;
        // One site for each mode, so nothing carried by an earlier mode can satisfy a later check.
        const std::string out = root.path() + "o" + std::to_string(c.mode) + "/";
        ASSERT_EQ(Make(out).Error, "");
        const std::string original = out + "album/originals/holiday.jpg";
        const std::string link = MustRead(out + "album/holiday.jpg_tn.html");
        if (c.kind == 0) {
            EXPECT_FALSE(fs::exists(out + "album/originals"));
            EXPECT_EQ(link.find("original"), std::string::npos);
            continue;
        }
        EXPECT_NE(link.find("<A HREF=\"originals/holiday.jpg\">original</A>"), std::string::npos) << link;
        // The carried file is examined with lstat, so that a link is seen as a link; the library's
        // file is the one to compare inodes with.
        struct stat st, src;
        ASSERT_EQ(::lstat(original.c_str(), &st), 0);
        ASSERT_EQ(::stat((lib + "holiday.jpg").c_str(), &src), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.kind == 'l');
        EXPECT_EQ(ReadFile(original), ReadFile(lib + "holiday.jpg"));
        if (c.kind == 'l') {
            // The link's target is the absolute path with symbolic links resolved. fs::canonical
            // drops the trailing slash of lib, which is why one is put back before the name.
            EXPECT_EQ(fs::read_symlink(original).string(), fs::canonical(lib).string() + "/holiday.jpg");
        } else {
            // A hard link shares the library file's inode and a copy has its own. Library and site
            // both lie under root, so they are on one file system, as a hard link requires.
            EXPECT_EQ(st.st_ino == src.st_ino, c.sameInode);
        }
        EXPECT_FALSE(fs::exists(out + "album/originals/notes.txt"));  // left out, not carried
    }
}

TEST_F(SiteAlbumTest, APictureLeftOutTellsWhyItsDecoderMadeNothing) {
    const std::string whole = ReadFile(lib + "holiday.jpg");
    // The first 200 bytes keep the JPEG signature, so the file is recognised and its decoder is
    // tried, and then the data ends too early.
    WriteFile(lib + "cut.jpg", whole.substr(0, 200));
    const SiteAlbumOutcome out = Make(site);
    const auto cut = std::find_if(out.LeftOut.begin(), out.LeftOut.end(),
                                  [](const BrokenPicture& p) { return p.Name == "cut.jpg"; });
    // Fatal, because the iterator is dereferenced in the lines that follow.
    ASSERT_NE(cut, out.LeftOut.end());
    EXPECT_EQ(cut->Reason, BrokenReason::Unreadable);
    EXPECT_EQ(cut->Failure.kind, FailureKind::Truncated) << FailureReasonText(cut->Failure);
    for (const BrokenPicture& p : out.LeftOut)
        if (p.Name != "cut.jpg") EXPECT_EQ(p.Failure.kind, FailureKind::None) << p.Name;  // no decoder tried
}

TEST_F(SiteAlbumTest, ADirectoryThatIsNoAlbumIsLeftAlone) {
    fs::create_directories(site + "album");
    WriteFile(site + "album/mine.txt", "the user's");
    const SiteAlbumOutcome out = Make(site);
    EXPECT_NE(out.Error.find("not an album"), std::string::npos) << out.Error;
    EXPECT_FALSE(out.Written);
    EXPECT_EQ(MustRead(site + "album/mine.txt"), "the user's");
    // The user's file is still the sole entry, so the refused run added nothing beside it.
    EXPECT_EQ(Snapshot(site + "album/").size(), 1u);
}

// The step the hook acts at (counting from 1).
std::atomic<int> g_steps{0};
// Zero matches no step, as the counter is raised before it is compared.
int g_target = 0;
// SIGKILL cannot be caught, so the process stops at that step with no destructor or cleanup run,
// much as in a power cut for the process alone. At other steps the hook returns 0 and the run goes
// on.
int KillingHook(const char*) {
    if (++g_steps == g_target) ::raise(SIGKILL);
    return 0;
}

TEST_F(SiteAlbumTest, AKillAnywhereLeavesTheOldAlbumOrTheNewOne) {
    // With one job the steps come in the same order in each run, so raising the step number moves
    // the kill steadily through the work.
    run.state.Jobs = 1;
    // Fewer pictures mean fewer steps, and each step costs a copied site, a fork and a run.
    for (const char* name : {"anim.gif", "leaf.webp", "phone.heic", "turned.png", "clip.mp4"})
        fs::remove(lib + name);
    const std::string pristine = root.path() + "pristine/";
    ASSERT_EQ(Make(pristine).Error, "");
    const Tree oldAlbum = Snapshot(pristine + "album/");
    // One picture removed, one added and one changed, so the kills fall into a re-run that has
    // each kind of work to do.
    fs::remove(lib + "tree.tif");
    WriteFile(lib + "new.png", EncodePng(PhotoPixels(40, 30)));
    WriteJpeg(lib + "holiday.jpg", 200, 100);
    ASSERT_EQ(Make(root.path() + "fresh/").Error, "");
    const Tree newAlbum = Snapshot(root.path() + "fresh/album/");
    // If the old and new albums were equal, the check after each kill would pass whatever the
    // state.
    ASSERT_FALSE(Differences(oldAlbum, newAlbum).empty());
    int killed = 0;
    bool finished = false;
    // The kill moves one step later each time, until the target lies beyond the last step and the
    // run ends by itself. The bound of 300 ends the loop should that not happen, and the check
    // after the loop then fails.
    for (int step = 1; step < 300 && !finished; ++step) {
        fs::remove_all(site);
        fs::copy(pristine, site, fs::copy_options::recursive);
        const pid_t pid = ::fork();
        // The counter, target and hook are set in the child alone, so the parent's later calls to
        // Make run without kills. The child leaves through _exit, which skips destructors that
        // would otherwise remove the temporary directories the parent still uses.
        if (pid == 0) {
            g_steps = 0;
            g_target = step;
            SetFaultHook(KillingHook);
            Make(site);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const Tree now = Snapshot(site + "album/");
        EXPECT_TRUE(Differences(now, oldAlbum).empty() || Differences(now, newAlbum).empty())
            << "killed at step " << step;
        // True when the child left through _exit, false when the signal ended it.
        finished = WIFEXITED(status);
        if (!finished) ++killed;
        // The next run finishes the job from whatever the kill left.
        if (!finished && step % 5 == 0) {
            // Making the album again after every fifth step keeps the test short. It must succeed
            // on the leftovers, reach the new album and clear the work directory.
            EXPECT_EQ(Make(site).Error, "") << step;
            EXPECT_EQ(Differences(Snapshot(site + "album/"), newAlbum), std::vector<std::string>{})
                << "after a kill at step " << step;
            EXPECT_FALSE(fs::exists(site + kSiteWorkName)) << step;
        }
    }
    EXPECT_TRUE(finished);
    // Guards against a hook that is hardly called, with which the loop would end early and show
    // little.
    EXPECT_GT(killed, 10);
}

TEST(SiteAlbumNames, EachDirectoryByItsLastNameClashesNumbered) {
    // Trailing slashes do not count, and names that differ in case are different. In the second
    // case a-2 is already taken by a directory of that name, so the second a becomes a-3. The work
    // directory's name is numbered even when it stands alone.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"/p/2024/trip/", "/p/2023/trip", "/q/trip/"}, {"trip", "trip-2", "trip-3"}},
        {{"/p/a/", "/p/x/a-2/", "/p/y/a/"}, {"a", "a-2", "a-3"}},
        {{"/p/.vellumar-site-work/"}, {".vellumar-site-work-2"}},
        {{"/p/Trip/", "/p/trip/"}, {"Trip", "trip"}},
        {{"/p/a b/", "/p/\xc3\xa9t\xc3\xa9//"}, {"a b", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const auto& [dirs, names] : cases) EXPECT_EQ(SiteAlbumNames(dirs), names) << dirs.front();
}

TEST_F(SiteAlbumTest, ThreeShardsMergedGiveTheBytesOfOneRun) {
    std::vector<std::string> dirs;
    // Three of the five share a last name, so the numbers depend on the whole list. A shard that
    // numbered just its own directories would give other names than the single run.
    for (const char* sub : {"2024/trip", "2023/trip", "home", "garden", "2022/trip"}) {
        const std::string dir = root.path() + "libs/" + sub + "/";
        fs::create_directories(dir);
        WriteJpeg(dir + "p1.jpg", 64, 48);
        WriteFile(dir + std::string(sub).substr(0, 2) + ".png", EncodePng(PhotoPixels(30, 20)));
        dirs.push_back(dir);
    }
    const std::string one = root.path() + "one/";
    run.settings.SiteDir = one;
    ProcessSite(run.ctx, dirs);
    const std::string merged = root.path() + "merged/";
    // Shards are counted from 1. Each gets the full list of directories and a site of its own, and
    // the parts are laid over one another in turn.
    for (int k = 1; k <= 3; ++k) {
        const std::string part = root.path() + "part" + std::to_string(k) + "/";
        run.settings.SiteDir = part;
        run.state.ShardIndex = k;
        run.state.ShardCount = 3;
        ProcessSite(run.ctx, dirs);
        fs::create_directories(merged);
        // A file found in several parts ends up as the last one copied, so such files must agree
        // with the single run for the trees to match.
        fs::copy(part, merged, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    const Tree whole = Snapshot(one);
    // Shows that the single run did produce albums and numbered the third trip, so the comparison
    // below is not between two empty trees.
    EXPECT_EQ(whole.count("trip-3/page00001.html"), 1u);
    EXPECT_EQ(Differences(Snapshot(merged), whole), std::vector<std::string>{});
    // Each shard made only its own albums.
    EXPECT_EQ(Snapshot(root.path() + "part2/").count("trip-2"), 1u);
    EXPECT_EQ(Snapshot(root.path() + "part2/").count("trip"), 0u);
}

}  // namespace
}  // namespace vellumar::test
