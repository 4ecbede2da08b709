#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "gallery/thumbnail_pipeline.h"
#include "imaging/jpeg_thumb.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

using namespace std::chrono_literals;

// Which pictures of a directory have been opened, seen from outside through
// inotify: a worker opens a picture when it starts making its thumbnail.
class OpenWatch {
  public:
    OpenWatch(const std::string& dir, int count) {
        for (int i = 1; i <= count; ++i) {
            names.push_back("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
            WriteJpeg(dir + names.back(), 320, 240);
        }
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN) < 0)
            throw std::runtime_error("inotify");
    }
    ~OpenWatch() { ::close(fd_); }

    // The pictures opened so far, once count of them were, or once the time
    // is up.
    std::set<std::string> WaitForOpened(size_t count, std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (opened_.size() < count && std::chrono::steady_clock::now() < end) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) opened_.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened_;
    }

    // The first count names.
    std::set<std::string> First(size_t count) const { return {names.begin(), names.begin() + count}; }

    std::vector<std::string> names;

  private:
    int fd_ = -1;
    std::set<std::string> opened_;
};

TEST(ThumbnailPipelineTest, WorkersStayWithinTheWindowAheadOfThePass) {
    TempDir dir;
    OpenWatch watch(dir.path(), 12);
    ThumbnailPipeline pipeline(dir.path(), watch.names, ThumbnailRequest{}, 2, 4);
    EXPECT_EQ(pipeline.Workers(), 2);
    // A window of four: the first four are made without anything taken, and
    // the fifth waits for the pass.
    EXPECT_EQ(watch.WaitForOpened(4, 10s), watch.First(4));
    EXPECT_EQ(watch.WaitForOpened(5, 300ms), watch.First(4));
    for (size_t i = 0; i < watch.names.size(); ++i) {
        const PictureThumbnail got = pipeline.Take(watch.names[i]);
        EXPECT_TRUE(got.internal && got.made) << watch.names[i];
        const size_t expected = std::min(watch.names.size(), i + 5);
        EXPECT_EQ(watch.WaitForOpened(expected, 10s), watch.First(expected)) << watch.names[i];
    }
}

// The window holds what kWaitingBytes holds of the outputs' boxes, between
// twice the workers and kMostAhead.
TEST(ThumbnailPipelineTest, TheWindowFollowsTheOutputsWithinItsBounds) {
    struct Case {
        int workers;
        int32_t boxWidth, boxHeight;
        std::vector<OutputBox> more;
        size_t expected;
    };
    const Case cases[] = {
        {15, 100, 75, {}, kMostAhead},       // 22,500 bytes each: 1,491
        {2, 1000, 1000, {}, 11},             // 3,000,000 bytes each
        {2, 1000, 1000, {{1000, 1000}}, 5},  // two outputs each
        {4, 4000, 3000, {}, 8},              // 36 MB each: twice the workers
        {300, 100, 75, {}, 600},             // more workers than kMostAhead / 2
        {0, 100, 75, {{1600, 1200}}, 5},     // one worker at least
    };
    for (const Case& c : cases) {
        ThumbnailRequest request;
        request.boxWidth = c.boxWidth;
        request.boxHeight = c.boxHeight;
        request.moreOutputs = c.more;
        EXPECT_EQ(ThumbnailWindow(c.workers, request), c.expected) << c.workers << " " << c.boxWidth;
    }
}

TEST(ThumbnailPipelineTest, OneWorkerMakesEachThumbnailWhenItIsTaken) {
    TempDir dir;
    OpenWatch watch(dir.path(), 3);
    ThumbnailPipeline pipeline(dir.path(), watch.names, ThumbnailRequest{}, 1);
    EXPECT_EQ(pipeline.Workers(), 1);
    EXPECT_TRUE(watch.WaitForOpened(1, 200ms).empty());
    EXPECT_TRUE(pipeline.Take("f01.jpg").made);
    EXPECT_EQ(watch.WaitForOpened(2, 200ms), watch.First(1));
}

TEST(ThumbnailPipelineTest, ThumbnailsComeInListOrderWithTheirBytes) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("p" + std::to_string(i) + (i % 3 == 2 ? ".txt" : ".jpg"));
        WriteJpeg(dir / names.back(), 100 + 20 * i, 80 + 10 * i);
    }
    for (int workers : {1, 3, 16}) {
        SCOPED_TRACE(workers);
        ThumbnailPipeline pipeline(dir.path(), names, ThumbnailRequest{}, workers);
        for (const std::string& name : names) {
            const PictureThumbnail got = pipeline.Take(name);
            // Names without an internal path are left to the pass.
            ASSERT_EQ(got.internal, name.find(".jpg") != std::string::npos) << name;
            if (!got.internal) {
                EXPECT_FALSE(got.made);
                continue;
            }
            const auto alone = MakeJpegThumb(dir / name, ThumbnailRequest{});
            ASSERT_TRUE(got.made && alone) << name;
            EXPECT_EQ(got.made->Jpeg, alone->Jpeg) << name;
            EXPECT_EQ(got.made->PictureWidth, alone->PictureWidth) << name;
        }
    }
    // Nothing ahead of the pass reached the disk.
    EXPECT_EQ(ListFilesRecursive(dir.path()).size(), names.size());
}

TEST(ThumbnailPipelineTest, TakingOutOfOrderIsRefused) {
    TempDir dir;
    const std::vector<std::string> names{"a.jpg", "b.jpg"};
    for (int workers : {1, 2}) {
        ThumbnailPipeline pipeline(dir.path(), names, ThumbnailRequest{}, workers);
        EXPECT_THROW(pipeline.Take("b.jpg"), std::logic_error);
        pipeline.Take("a.jpg");
        pipeline.Take("b.jpg");
        EXPECT_THROW(pipeline.Take("c.jpg"), std::logic_error);
    }
}

// The threads of this process that block SIGINT, from /proc/self/task.
int ThreadsBlockingSigint() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if (mask & (1ULL << (SIGINT - 1))) ++count;
        }
    }
    return count;
}

// A signal sent to the program (SIGINT as Abort, say) is handled on the
// pass's thread, never on a worker.
TEST(ThumbnailPipelineTest, WorkersLeaveProcessSignalsToThePass) {
    TempDir dir;
    const std::vector<std::string> names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    const int before = ThreadsBlockingSigint();
    ThumbnailPipeline pipeline(dir.path(), names, ThumbnailRequest{}, 3);
    EXPECT_EQ(ThreadsBlockingSigint(), before + 3);
    sigset_t mine;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mine), 0);
    EXPECT_FALSE(sigismember(&mine, SIGINT));
}

TEST(ThumbnailPipelineTest, WorkerCountDefaultsToTheProcessors) {
    EXPECT_EQ(ThumbnailWorkerCount(3), 3);
    EXPECT_EQ(ThumbnailWorkerCount(1), 1);
    EXPECT_GE(ThumbnailWorkerCount(0), 1);
    EXPECT_EQ(ThumbnailWorkerCount(0), ThumbnailWorkerCount(-1));
}

class PipelinePassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
    }
    std::string dir;
};

// An Abort while workers have pictures in flight: the pass ends after the
// picture it is handling, the pictures made ahead are dropped, and no
// thumbnail exists for a picture without its page entry.
TEST_F(PipelinePassTest, AbortDropsThePicturesMadeAhead) {
    const std::vector<std::string> names = Names("p", 1, 40, ".jpg");
    for (const auto& n : names) AddJpeg(dir + n, 640, 480);
    for (int workers : {2, 8}) {
        SCOPED_TRACE(workers);
        const std::string d = NewDir();
        for (const auto& n : names) AddFile(d + n, ReadFile(dir + n));
        run.state = TRunState{};
        run.state.Jobs = workers;
        run.status.onProcessMessages = [this] {
            const auto& ev = run.status.events;
            if (ev.size() >= 2 && ev[ev.size() - 2].rfind("field WorkPicDisplay=p02.jpg (", 0) == 0) {
                // Give the workers time to get well ahead of the pass.
                std::this_thread::sleep_for(100ms);
                run.state.AbortRequested = true;
            }
        };
        ProcessDirectory(run.ctx, d);
        run.status.onProcessMessages = nullptr;

        std::set<std::string> expected{"page00001.html", "p01_tn.jpg", "p02_tn.jpg", "vellumar-names_tn.txt"};
        expected.insert(names.begin(), names.end());
        EXPECT_EQ(ListFilesRecursive(d), expected);
        EXPECT_EQ(ReadFile(d + "page00001.html"), PageText(1, {MarkerRow(Part(names, 0, 2), 5)}));
        EXPECT_EQ(run.state.PicturesDone, 2);
    }
}

// An error that ends the pass while workers are ahead of it (the footer is
// gone when the first page is to be completed) leaves no thumbnail of a
// picture made ahead, nor of one that has no page.
TEST_F(PipelinePassTest, AnErrorLeavesNoThumbnailMadeAhead) {
    run.settings.ThumbLine = "2";
    run.settings.RowsPerPage = "1";
    run.state.Jobs = 8;
    const std::vector<std::string> names = Names("p", 1, 30, ".jpg");
    for (const auto& n : names) AddJpeg(dir + n, 640, 480);
    const std::string foot = run.settings.FootFile;
    run.status.onProcessMessages = [&] {
        const auto& ev = run.status.events;
        if (ev.size() >= 2 && ev[ev.size() - 2].rfind("field WorkPicDisplay=p02.jpg (", 0) == 0) {
            std::this_thread::sleep_for(100ms);
            MoveNoReplace(foot, foot + ".away");
        }
    };
    EXPECT_THROW(ProcessDirectory(run.ctx, dir), InOutError);
    run.status.onProcessMessages = nullptr;
    MoveNoReplace(foot + ".away", foot);
    for (const std::string& f : ListFilesRecursive(dir)) {
        EXPECT_EQ(f.find("_tn."), std::string::npos) << f;
        EXPECT_EQ(f.find("page"), std::string::npos) << f;
    }
}

}  // namespace
}  // namespace vellumar::test
