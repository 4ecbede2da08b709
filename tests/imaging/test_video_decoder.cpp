// Video posters from videos the ffmpeg command makes: which frame is the
// poster, the containers and what a browser plays, the display matrix, one
// frame, cut files, the limits, and playlists that must not reach any file
// or URL.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_format.h"
#include "imaging/video_decoder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_files.h"

namespace vellumar::test {
namespace {

// The stored frame as decoded, and what was said of it.
class StoredFrame : public PictureSink {
  public:
    bool Begin(const PictureLayout& l) override {
        layout = l;
        return picture.Allocate(l.width, l.height);
    }
    uint8_t* RowFor(int32_t y) override { return picture.Row(y); }
    void RowsDone(int32_t rows) override { done = rows; }
    int Red(int x, int y) const { return picture.Row(y)[3 * x]; }

    PictureLayout layout;
    PixelBuffer picture;
    int32_t done = 0;
};

PictureFormat Sniff(const std::string& path) { return SniffPictureFile(path); }

// The red level a grey ramp frame's luma becomes in RGB (video range).
int RampLevel(int frame) {
    const double y = std::min(8 * frame, 235);
    return static_cast<int>(std::lround(std::clamp((y - 16) * 255.0 / 219.0, 0.0, 255.0)));
}

class VideoTest : public testing::Test {
  protected:
    std::string Make(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        all.push_back(tmp / name);
        std::string err;
        EXPECT_TRUE(RunFfmpeg(all, &err)) << name << ": " << err;
        return tmp / name;
    }
    TempDir tmp;
};

// The poster is the first key frame at or after a tenth of the duration; a
// video whose only key frame comes before it shows its first frame.
TEST_F(VideoTest, PosterIsTheFirstKeyFrameAtOrAfterATenth) {
    struct Case {
        int keyEvery;  // frames; 10 s at 10 frames a second, a tenth is frame 10
        int frame;     // the poster's frame number
    };
    for (const Case c : {Case{7, 14}, Case{10, 10}, Case{4, 12}, Case{300, 0}}) {
        SCOPED_TRACE(c.keyEvery);
        const std::string gop = std::to_string(c.keyEvery);
        const std::string path =
            Make("ramp" + gop + ".mp4",
                 {"-f", "lavfi", "-i", GreyRampSource(64, 48, 10, 10), "-c:v", "libx264", "-g", gop,
                  "-keyint_min", gop, "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
        ASSERT_EQ(Sniff(path), PictureFormat::IsoVideo);
        StoredFrame frame;
        VideoFacts facts;
        ASSERT_TRUE(DecodeVideoPoster(path, PictureFormat::IsoVideo, frame, {}, &facts));
        EXPECT_EQ(frame.done, 48);
        EXPECT_NEAR(frame.Red(32, 24), RampLevel(c.frame), 3);
        EXPECT_NEAR(facts.durationMs, 10000, 50);
        EXPECT_EQ(facts.width, 64);
        EXPECT_EQ(facts.height, 48);
        EXPECT_TRUE(facts.browserPlayable);
    }
}

// Each container by its bytes, and which of them a browser plays.
TEST_F(VideoTest, ContainersAndWhatABrowserPlays) {
    struct Case {
        const char* name;
        std::vector<std::string> codecs;
        PictureFormat container;
        bool playable;
    };
    const std::vector<Case> cases = {
        {"aac.mp4", {"-c:v", "libx264", "-c:a", "aac"}, PictureFormat::IsoVideo, true},
        {"opus.mp4", {"-c:v", "libx264", "-c:a", "libopus"}, PictureFormat::IsoVideo, false},
        {"phone.mov", {"-c:v", "libx264", "-c:a", "aac"}, PictureFormat::IsoVideo, false},
        {"clip.m4v", {"-c:v", "libx264", "-an", "-f", "mp4"}, PictureFormat::IsoVideo, true},
        {"clip.3gp", {"-c:v", "libx264", "-an"}, PictureFormat::IsoVideo, true},
        {"vp9.webm",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"},
         PictureFormat::WebM,
         true},
        {"vp8.webm", {"-c:v", "libvpx", "-deadline", "realtime", "-an"}, PictureFormat::WebM, true},
        {"h264.mkv", {"-c:v", "libx264", "-c:a", "aac"}, PictureFormat::Matroska, false},
        {"old.avi", {"-c:v", "mpeg4", "-an"}, PictureFormat::Avi, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-f", "lavfi", "-i", LightTopSource(96, 64, 10, 2),
                                         "-f", "lavfi", "-i", "sine=duration=2"};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.push_back("-shortest");
        const std::string path = Make(c.name, args);
        ASSERT_EQ(Sniff(path), c.container);
        StoredFrame frame;
        VideoFacts facts;
        ASSERT_TRUE(DecodeVideoPoster(path, c.container, frame, {}, &facts));
        EXPECT_EQ(frame.layout.width, 96);
        EXPECT_GT(frame.Red(48, 5), 200);
        EXPECT_LT(frame.Red(48, 58), 40);
        EXPECT_NEAR(facts.durationMs, 2000, 150);
        EXPECT_EQ(facts.browserPlayable, c.playable);
    }
}

// A phone's video, stored on its side with a display matrix: the thumbnail
// shows it turned as ffmpeg shows it (the light top of the stored frame on
// the left), and its sizes are the displayed ones.
TEST_F(VideoTest, DisplayMatrixTurnsThePoster) {
    const std::string stored =
        Make("stored.mov", {"-f", "lavfi", "-i", LightTopSource(64, 48, 10, 1), "-c:v", "libx264"});
    const std::string turned =
        Make("turned.mov", {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    // ffmpeg's own turn of the same frame.
    const std::optional<PixelBuffer> reference =
        DecodeJpeg(Make("shown.jpg", {"-i", turned, "-frames:v", "1", "-q:v", "1"}));
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 48);
    ASSERT_EQ(reference->height, 64);

    ThumbnailRequest request;
    request.boxWidth = 48;
    request.boxHeight = 64;
    const std::optional<ThumbnailResult> thumb = MakeVideoThumb(PictureFormat::IsoVideo, turned, request);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->Video);
    EXPECT_EQ(thumb->PictureWidth, 48);
    EXPECT_EQ(thumb->PictureHeight, 64);
    const std::optional<PixelBuffer> made = DecodeJpeg(thumb->Jpeg.data(), thumb->Jpeg.size());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->width, 48);
    ASSERT_EQ(made->height, 64);
    for (const int x : {4, 43})
        for (const int y : {8, 32, 56})
            EXPECT_NEAR(made->Row(y)[3 * x], reference->Row(y)[3 * x], 24) << x << "," << y;
    EXPECT_NE(made->Row(32)[3 * 4] > 128, made->Row(32)[3 * 43] > 128);  // one side light, one dark
}

// A video of one frame shows it; cut files show a poster while the part
// that holds it is there, and none once the index or the frames are gone.
TEST_F(VideoTest, OneFrameAndCutFiles) {
    const std::string one = Make(
        "one.mp4", {"-f", "lavfi", "-i", GreyRampSource(64, 48, 10, 1), "-frames:v", "1", "-c:v", "libx264"});
    StoredFrame frame;
    ASSERT_TRUE(DecodeVideoPoster(one, PictureFormat::IsoVideo, frame));
    EXPECT_NEAR(frame.Red(10, 10), RampLevel(0), 3);

    // Frames of some size, so that a cut falls among them.
    const std::vector<std::string> ramp = {"-f",   "lavfi",   "-i", "testsrc2=s=320x240:r=10:d=10",
                                           "-c:v", "libx264", "-g", "10"};
    std::vector<std::string> fastStart = ramp;
    fastStart.insert(fastStart.end(), {"-movflags", "+faststart"});
    const std::string front = Make("front.mp4", fastStart);  // the index first
    const std::string back = Make("back.mp4", ramp);         // the index last
    struct Case {
        std::string source;
        double keep;  // the share of the file left
        bool poster;
    };
    for (const Case& c : {Case{front, 0.6, true}, Case{back, 0.6, false}, Case{front, 0.02, false}}) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.keep));
        const std::string bytes = ReadFile(c.source);
        const std::string cut = tmp / "cut.mp4";
        WriteFile(cut, bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep)));
        StoredFrame got;
        DecodeFailure failure = DecodeFailure::None;
        EXPECT_EQ(DecodeVideoPoster(cut, PictureFormat::IsoVideo, got, {}, nullptr, &failure), c.poster);
        EXPECT_EQ(failure, c.poster ? DecodeFailure::None : DecodeFailure::BadBytes);
        EXPECT_EQ(got.done, c.poster ? 240 : 0);
    }
}

// Frames larger than the pixel limit are refused before they are decoded;
// a decode that takes longer than its time is given up.
TEST_F(VideoTest, LimitsOfPixelsAndTime) {
    const std::string small =
        Make("small.mp4", {"-f", "lavfi", "-i", GreyRampSource(64, 48, 10, 1), "-c:v", "libx264"});
    StoredFrame frame;
    DecodeFailure failure = DecodeFailure::None;
    EXPECT_FALSE(DecodeVideoPoster(small, PictureFormat::IsoVideo, frame, {.maxPixels = 64 * 48 - 1}, nullptr,
                                   &failure));
    EXPECT_EQ(frame.done, 0);
    EXPECT_EQ(failure, DecodeFailure::TooLarge);
    int readError = 0;
    EXPECT_FALSE(DecodeVideoPoster(tmp / "gone.mp4", PictureFormat::IsoVideo, frame, {}, nullptr, &failure,
                                   &readError));
    EXPECT_EQ(failure, DecodeFailure::ReadError);
    EXPECT_EQ(readError, ENOENT);
    EXPECT_TRUE(DecodeVideoPoster(small, PictureFormat::IsoVideo, frame, {.maxPixels = 64 * 48}));

    const std::string large = Make("large.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=2", "-c:v",
                                                 "libx264", "-preset", "ultrafast"});
    StoredFrame late;
    EXPECT_FALSE(
        DecodeVideoPoster(large, PictureFormat::IsoVideo, late, {.timeLimitMs = 1}, nullptr, &failure));
    EXPECT_EQ(failure, DecodeFailure::TooLarge);
    EXPECT_TRUE(DecodeVideoPoster(large, PictureFormat::IsoVideo, late));
}

// Playlists that name other files or URLs: not videos by their bytes, and
// refused by the decoder whichever container it is told, without opening what
// they name (a listening socket is never connected to; a good video listed
// in a concat playlist gives no poster).
TEST_F(VideoTest, PlaylistsAreRefusedWithoutOpeningWhatTheyName) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/part.ts";

    const std::string good =
        Make("good.mp4", {"-f", "lavfi", "-i", GreyRampSource(64, 48, 10, 1), "-c:v", "libx264"});
    const std::string hls = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"passwd.m3u8", hls + "file:///etc/passwd\n#EXT-X-ENDLIST\n"},
        {"web.m3u8", hls + url + "\n#EXT-X-ENDLIST\n"},
        {"local.m3u8", hls + "file://" + good + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + good + "'\n"},
        {"disguised.mp4", "ffconcat version 1.0\nfile '" + good + "'\n"},
        {"disguised.mkv", hls + url + "\n#EXT-X-ENDLIST\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(tmp / c.name, c.bytes);
        EXPECT_EQ(Sniff(tmp / c.name), PictureFormat::Unknown);
        for (PictureFormat container :
             {PictureFormat::IsoVideo, PictureFormat::Matroska, PictureFormat::WebM, PictureFormat::Avi}) {
            StoredFrame frame;
            EXPECT_FALSE(DecodeVideoPoster(tmp / c.name, container, frame));
            EXPECT_EQ(frame.done, 0);
        }
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    EXPECT_LT(::accept(server, reinterpret_cast<sockaddr*>(&peer), &peerLength), 0) << "a URL was opened";
    ::close(server);
    StoredFrame frame;
    EXPECT_TRUE(DecodeVideoPoster(good, PictureFormat::IsoVideo, frame));  // the listed video itself is good
}

}  // namespace
}  // namespace vellumar::test
