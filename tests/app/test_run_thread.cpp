// The run on a thread of its own: its calls reach the program's thread in the
// order a run on that thread makes them, boxes are answered there, Abort is a
// stop request seen where the run lets messages through.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "app/run_thread.h"
#include "model/message_boxes.h"
#include "model/run_window.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

// The program's thread as a queue of calls, run by the test's thread.
class CallQueue {
  public:
    RunThread::Post Poster() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(m_);
            calls_.push_back(std::move(call));
            cv_.notify_all();
        };
    }
    // Runs calls until until() holds (checked after each call); false after 30 s.
    bool RunUntil(const std::function<bool()>& until) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!until()) {
            std::function<void()> call;
            {
                std::unique_lock lock(m_);
                if (!cv_.wait_until(lock, deadline, [this] { return !calls_.empty(); })) return false;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
        return true;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};

// Records its calls as the status view's events, and the thread they came on.
class ThreadWindow : public RunWindow {
  public:
    explicit ThreadWindow(FakeStatusView& status) : status_(status) {}
    void ShowSettingsText(const TGallerySettings&) override { Note("window show"); }
    void LockInputs() override { Note("window lock"); }
    void UnlockInputs() override { Note("window unlock"); }
    void CloseMainWindow() override { Note("window close"); }
    std::vector<std::thread::id> threads;

  private:
    void Note(const char* what) {
        status_.events.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
    FakeStatusView& status_;
};

std::vector<std::string> WithoutProcess(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e != "process") out.push_back(e);
    return out;
}

class RunThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pics = frame.path() + "pics/";
        WriteFile(frame.path() + "head.html", "<html>\r\n");
        WriteFile(frame.path() + "foot.html", "</html>\r\n");
        for (TestRun* r : {&sync, &threaded}) {
            r->settings.HeadFile = frame.path() + "head.html";
            r->settings.FootFile = frame.path() + "foot.html";
            r->settings.PicDir = pics;
            r->settings.ThumbLine = "2";
            r->settings.RowsPerPage = "1";
        }
    }

    void MakePictures(int count) {
        std::filesystem::remove_all(pics);
        std::filesystem::create_directory(pics);
        for (int i = 0; i < count; ++i) WriteJpeg(pics + "p" + std::to_string(i) + ".jpg", 160, 120);
    }

    // Starts the threaded run's plan on a RunThread that posts to queue.
    bool Start(RunThread& thread, ThreadWindow& window, std::optional<RunEnd>& end) {
        const std::optional<RunPlan> plan =
            PlanRun(threaded.settings, threaded.state, window, threaded.boxes);
        if (!plan) return false;
        return thread.Start(*plan, parts, threaded.status, window, [&end](RunEnd e) { end = e; });
    }

    TempDir frame;
    std::string pics;
    TestRun sync, threaded;
    RunParts parts{threaded.settings, threaded.state, threaded.state,
                   threaded.boxes,    threaded.clock, threaded.log};
    CallQueue queue;
};

// The status panel and the window get the same calls in the same order as
// from the run on the program's thread, and all of them on that thread.
TEST_F(RunThreadTest, SameUpdatesInTheSameOrderOnTheProgramsThread) {
    MakePictures(5);
    ThreadWindow syncWindow(sync.status);
    EXPECT_EQ(ConvertButtonClick(sync.ctx, syncWindow), RunEnd::Completed);
    const std::string firstPage = ReadFile(pics + "page00001.html");

    MakePictures(5);
    ThreadWindow window(threaded.status);
    std::optional<RunEnd> end;
    {
        RunThread thread(queue.Poster());
        ASSERT_TRUE(Start(thread, window, end));
        EXPECT_TRUE(thread.Running());
        ASSERT_TRUE(queue.RunUntil([&] { return end.has_value(); }));
        EXPECT_FALSE(thread.Running());
    }
    EXPECT_EQ(end, RunEnd::Completed);
    EXPECT_EQ(WithoutProcess(threaded.status.events), WithoutProcess(sync.status.events));
    EXPECT_GT(threaded.status.events.size(), 20u);
    for (const std::thread::id id : window.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(ReadFile(pics + "page00001.html"), firstPage);
    EXPECT_EQ(threaded.state.PicturesDone, 5);
}

// Boxes that run a hook before they answer (the run waits for them).
class HookedBoxes : public MessageBoxes {
  public:
    explicit HookedBoxes(FakeMessageBoxes& shown) : shown_(shown) {}
    void Warning(const std::string& text) override {
        threads.push_back(std::this_thread::get_id());
        if (onBox) onBox();
        shown_.Warning(text);
    }
    void Error(const std::string& text) override { shown_.Error(text); }
    bool Confirm(const std::string& text) override { return shown_.Confirm(text); }
    void ErrorBox(const std::string& message) override { shown_.ErrorBox(message); }
    std::function<void()> onBox;
    std::vector<std::thread::id> threads;

  private:
    FakeMessageBoxes& shown_;
};

// A box of the run is shown (and answered) on the program's thread while the
// run waits. Abort, here given while the box is up, is seen where the run
// next lets messages through: the next picture is still done, its row
// completed on its page, and the run ends Aborted.
TEST_F(RunThreadTest, BoxesAreAnsweredHereAndAbortIsSeenAtTheRunsNextLook) {
    MakePictures(8);
    threaded.settings.ExtEnabled = true;
    // First in the list, for a converter that is not there: a warning box.
    WriteFile(pics + "a.tif", std::string(2000, 't'));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", frame.path().c_str(), 1);
    ThreadWindow window(threaded.status);
    std::optional<RunEnd> end;
    RunThread thread(queue.Poster());
    HookedBoxes boxes(threaded.boxes);
    boxes.onBox = [&] { thread.RequestStop(); };
    RunParts hooked{threaded.settings, threaded.state, threaded.state, boxes, threaded.clock, threaded.log};
    const std::optional<RunPlan> plan = PlanRun(threaded.settings, threaded.state, window, boxes);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(thread.Start(*plan, hooked, threaded.status, window, [&end](RunEnd e) { end = e; }));
    ASSERT_TRUE(queue.RunUntil([&] { return end.has_value(); }));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(end, RunEnd::Aborted);
    ASSERT_EQ(threaded.boxes.shown.size(), 1u);
    EXPECT_NE(threaded.boxes.shown[0].find("cannot be started"), std::string::npos);
    EXPECT_EQ(boxes.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // a.tif left in place, p0 done after the Abort, nothing after it.
    EXPECT_EQ(threaded.state.PicturesDone, 2);
    EXPECT_TRUE(FileExists(pics + "a.tif"));
    EXPECT_TRUE(FileExists(pics + "p0_tn.jpg"));
    EXPECT_FALSE(FileExists(pics + "p1_tn.jpg"));
    EXPECT_TRUE(FileExists(pics + "page00001.html"));
    EXPECT_FALSE(threaded.state.AbortRequested);
    EXPECT_EQ(threaded.status.events.back(), "window unlock");
}

// A RunThread that goes away while its run waits for a box gives the box up
// (the run goes on without it) and waits for the run's end: nothing hangs.
TEST_F(RunThreadTest, EndingWhileABoxIsAskedForDoesNotHang) {
    MakePictures(1);
    threaded.settings.ExtEnabled = true;
    WriteFile(pics + "a.tif", std::string(2000, 't'));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", frame.path().c_str(), 1);
    ThreadWindow window(threaded.status);
    std::optional<RunEnd> end;
    {
        RunThread thread(queue.Poster());
        ASSERT_TRUE(Start(thread, window, end));
        // The queue is not run: the box stays unanswered.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(threaded.boxes.shown.empty());
    EXPECT_FALSE(end.has_value());  // its end would have come through the queue
    EXPECT_TRUE(FileExists(pics + "a.tif"));
}

}  // namespace
}  // namespace vellumar::test
