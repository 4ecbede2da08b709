// Pictures the pass cannot read are not judged: a read error, a permission, a
// picture removed since the listing or one over a decoder's limit leaves the
// picture where it is, reported with its reason, and the run goes on. Only
// bad bytes make a picture broken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/fault_seam.h"
#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "model/pass_observer.h"
#include "tests/support/format_pictures.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

struct Unread {
    std::string name;
    UnreadReason reason;
    int error;
    bool operator==(const Unread&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Unread& u) {
    return out << u.name << " " << UnreadReasonText(u.reason) << " " << u.error;
}

class UnreadObserver : public PassObserver {
  public:
    void PictureNotRead(const std::string& dir, const UnreadPicture& p) override {
        unread.push_back({p.Name, p.Reason, p.Error});
        if (p.Reason != UnreadReason::Removed) EXPECT_TRUE(FileExists(dir + p.Name)) << "nothing is moved";
    }
    void PicturePaged(const std::string&, const PagedPicture& p) override {
        paged.push_back(p.Name);
        if (onPaged) onPaged();
    }
    void PictureBroken(const std::string&, const BrokenPicture& b) override { broken.push_back(b.Name); }
    void PageCreated(const std::string&, const std::string& page) override { pages.push_back(page); }

    std::vector<Unread> unread;
    std::vector<std::string> paged, broken, pages;
    std::function<void()> onPaged;
};

// The seam's failure, at the steps named.
int g_errno = 0;
const char* g_step = "";
int g_remaining = 0;  // how many more of those steps fail; negative: all

int FailingHook(const char* step) {
    if (std::strcmp(step, g_step) != 0 || g_remaining == 0) return 0;
    if (g_remaining > 0) --g_remaining;
    return g_errno;
}

// A header that asks for more pixels than the decoders take, in an otherwise
// well-formed file of each format.
std::string OverPixelLimitJpeg() {
    std::vector<uint8_t> bytes = MakeJpeg(16, 16);
    for (size_t i = 2; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            // 60000 x 60000: within the format's 65500, far over the pixel limit.
            bytes[i + 5] = bytes[i + 7] = 0xEA;
            bytes[i + 6] = bytes[i + 8] = 0x60;
            break;
        }
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string OverPixelLimitGif() {
    GifFile file;
    file.globalTable = RampTable(2);
    GifFrame frame;
    frame.width = frame.height = 20000;
    frame.codeStream = std::vector<uint8_t>{0x02, 0x44, 0x01};
    file.frames.push_back(frame);
    const std::vector<uint8_t> bytes = EncodeGif(file);
    return std::string(bytes.begin(), bytes.end());
}

class UnreadTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        UseMarkerTemplates(run.settings);
        run.ctx.observer = &observer;
        run.state.Jobs = 1;  // each picture read at its turn
        dir = NewDir();
    }
    void TearDown() override {
        SetFaultHook(nullptr);
        RunFixture::TearDown();
    }

    std::set<std::string> Files() const { return ListFilesRecursive(dir); }

    std::string dir;
    UnreadObserver observer;
};

// Every read error leaves both the good and the bad picture where they are,
// with no page; the next run that can read them judges them.
TEST_F(UnreadTest, ReadErrorsLeavePicturesInPlace) {
    AddJpeg(dir + "a.jpg");
    AddCorrupt(dir + "b.jpg");
    const std::vector<uint8_t> png = EncodePng(PhotoPixels(40, 30));
    AddFile(dir + "c.png", std::string(png.begin(), png.end()));
    const std::pair<int, UnreadReason> cases[] = {{EIO, UnreadReason::ReadError},
                                                  {EACCES, UnreadReason::ReadError},
                                                  {EPERM, UnreadReason::ReadError},
                                                  {ENOENT, UnreadReason::Removed}};
    for (const auto& [err, reason] : cases) {
        SCOPED_TRACE(std::strerror(err));
        observer.unread.clear();
        g_step = "read picture";
        g_errno = err;
        g_remaining = -1;
        SetFaultHook(FailingHook);
        ProcessDirectory(run.ctx, dir);
        EXPECT_EQ(
            observer.unread,
            (std::vector<Unread>{{"a.jpg", reason, err}, {"b.jpg", reason, err}, {"c.png", reason, err}}));
        EXPECT_EQ(Files(), (std::set<std::string>{"a.jpg", "b.jpg", "c.png"}));
    }
    EXPECT_TRUE(observer.paged.empty());
    EXPECT_TRUE(observer.broken.empty());
    EXPECT_TRUE(observer.pages.empty());

    SetFaultHook(nullptr);
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(observer.paged, (std::vector<std::string>{"a.jpg", "c.png"}));
    EXPECT_EQ(observer.broken, (std::vector<std::string>{"b.jpg"}));
    EXPECT_TRUE(FileExists(dir + "broken/b.jpg"));
}

// A picture the user cannot read (mode 0000) is theirs to fix, not broken.
TEST_F(UnreadTest, UnreadablePermissionLeavesThePictureInPlace) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 0000; the seam test covers EACCES";
    AddJpeg(dir + "a.jpg");
    AddJpeg(dir + "b.jpg");
    ASSERT_EQ(::chmod((dir + "a.jpg").c_str(), 0), 0);
    ProcessDirectory(run.ctx, dir);
    ASSERT_EQ(::chmod((dir + "a.jpg").c_str(), 0644), 0);
    EXPECT_EQ(observer.unread, (std::vector<Unread>{{"a.jpg", UnreadReason::ReadError, EACCES}}));
    EXPECT_EQ(observer.paged, (std::vector<std::string>{"b.jpg"}));
    EXPECT_FALSE(FileExists(dir + "broken/a.jpg"));
}

// A picture removed after the listing, before its turn: passed over, the run
// goes on with the next one.
TEST_F(UnreadTest, APictureRemovedDuringTheRunIsPassedOver) {
    run.settings.ThumbLine = "1";
    run.settings.RowsPerPage = "1";
    AddJpegs(dir, {"a.jpg", "b.jpg", "c.jpg"});
    Untrack(dir + "b.jpg");
    observer.onPaged = [this] {
        if (observer.paged.size() == 1) ASSERT_EQ(::unlink((dir + "b.jpg").c_str()), 0);
    };
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(observer.unread, (std::vector<Unread>{{"b.jpg", UnreadReason::Removed, ENOENT}}));
    EXPECT_EQ(observer.paged, (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(observer.pages, (std::vector<std::string>{"page00001.html", "page00002.html"}));
    EXPECT_TRUE(observer.broken.empty());
}

// A picture gone between the listing and the look at it (a seam stands for
// the race): passed over and reported, never an end of the whole run.
TEST_F(UnreadTest, APictureGoneWhileListedIsPassedOver) {
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    for (const int err : {ENOENT, EIO}) {
        SCOPED_TRACE(std::strerror(err));
        observer.unread.clear();
        observer.paged.clear();
        g_step = "look at picture";
        g_errno = err;
        g_remaining = 1;
        SetFaultHook(FailingHook);
        ASSERT_NO_THROW(ProcessDirectory(run.ctx, dir));
        ASSERT_EQ(observer.unread.size(), 1u);
        const Unread& gone = observer.unread[0];
        EXPECT_EQ(gone.reason, err == ENOENT ? UnreadReason::Removed : UnreadReason::ReadError);
        EXPECT_EQ(gone.error, err);
        // The other one is paged; the one passed over is still new.
        EXPECT_EQ(observer.paged, (std::vector<std::string>{gone.name == "a.jpg" ? "b.jpg" : "a.jpg"}));
        EXPECT_FALSE(FileExists(dir + Stem(gone.name) + "_tn.jpg"));
        ASSERT_EQ(::unlink((dir + observer.paged[0].substr(0, 1) + "_tn.jpg").c_str()), 0);
    }
}

// A picture over a decoder's limit is valid for all the pass knows: left in
// place as too large, in every format, never moved to broken.
TEST_F(UnreadTest, PicturesOverALimitAreLeftInPlaceAsTooLarge) {
    AddFile(dir + "huge.jpg", OverPixelLimitJpeg());
    AddFile(dir + "huge.gif", OverPixelLimitGif());
    // A PNG whose IHDR claims 20000 x 20000, its CRC mended.
    std::vector<uint8_t> png = EncodePng(PhotoPixels(8, 8));
    const uint8_t side[4] = {0x00, 0x00, 0x4E, 0x20};
    std::memcpy(png.data() + 16, side, 4);
    std::memcpy(png.data() + 20, side, 4);
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    AddFile(dir + "huge.png", std::string(png.begin(), png.end()));
    AddJpeg(dir + "ok.jpg");
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(observer.unread, (std::vector<Unread>{{"huge.gif", UnreadReason::TooLarge, 0},
                                                    {"huge.jpg", UnreadReason::TooLarge, 0},
                                                    {"huge.png", UnreadReason::TooLarge, 0}}));
    EXPECT_EQ(observer.paged, (std::vector<std::string>{"ok.jpg"}));
    EXPECT_TRUE(observer.broken.empty());
    EXPECT_FALSE(IsDirectory(dir + "broken"));
}

}  // namespace
}  // namespace vellumar::test
