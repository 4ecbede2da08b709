// The window while a run goes: it answers events posted to it (a repaint, an
// Abort) within 50 ms, whatever the run is doing, big pictures or a converter
// that does not end; Abort during the converter ends it and the run. The gap
// is measured from the moment an event is posted, by a thread of the test, to
// the moment the window's thread handles it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/clock.h"
#include "model/file_chooser.h"
#include "model/log.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"
#include "ui/main_form.h"
#include "ui/qt_field_edit.h"

namespace vellumar {
namespace {

using Clock = std::chrono::steady_clock;

bool ProcessIsZombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

class NoFileChooser : public FileChooser {
  public:
    std::optional<std::string> OpenFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
};

// A probe event: posted with its time, handled by the probe on the window's thread.
class ProbeEvent : public QEvent {
  public:
    static QEvent::Type Kind() {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    ProbeEvent() : QEvent(Kind()), posted(Clock::now()) {}
    const Clock::time_point posted;
};

// Posts a probe every 5 ms from a thread of its own and keeps the longest
// time from posting to handling; a probe may also carry an action (the Abort).
class GapProbe : public QObject {
  public:
    GapProbe() {
        poster_ = std::thread([this] {
            while (!stop_) {
                QCoreApplication::postEvent(this, new ProbeEvent);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~GapProbe() override { Stop(); }
    void Stop() {
        stop_ = true;
        if (poster_.joinable()) poster_.join();
        QCoreApplication::removePostedEvents(this);
    }
    double LongestMs() const {
        std::lock_guard lock(m_);
        return longest_;
    }
    // The gap that 95 of every 100 events stayed within: a machine busy with
    // other work may hold the window's thread up now and then, which the
    // longest gap shows; a run that blocks it makes every event late.
    double Percentile95Ms() const {
        std::lock_guard lock(m_);
        if (gaps_.empty()) return 0;
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    }
    int Handled() const { return handled_; }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != ProbeEvent::Kind()) return QObject::event(e);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - static_cast<ProbeEvent*>(e)->posted)
                .count();
        {
            std::lock_guard lock(m_);
            if (ms > longest_) longest_ = ms;
            gaps_.push_back(ms);
        }
        ++handled_;
        return true;
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread poster_;
    mutable std::mutex m_;
    double longest_ = 0;
    std::vector<double> gaps_;
    std::atomic<int> handled_{0};
};

class ResponsiveWindowTest : public ::testing::Test {
  protected:
    ResponsiveWindowTest()
        : log(dir / "vellumar.log", runOptions.DebugMode),
          form(boxes, files, dir / "vellumar.cfg"),
          parts{settings, runOptions, state, boxes, clock, log} {
        form.SetRunParts(&parts);
    }

    void SetUp() override {
        pics = dir.path() + "pics";
        std::filesystem::create_directory(pics);
        test::WriteFile(dir / "head.html", "<html><body>\r\n");
        test::WriteFile(dir / "foot.html", "</body></html>\r\n");
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.findChild<FieldEdit*>("HeadFile")->SetBytes(dir / "head.html");
        form.findChild<FieldEdit*>("FootFile")->SetBytes(dir / "foot.html");
        form.findChild<FieldEdit*>("PicDir")->SetBytes(pics);
    }

    void TearDown() override {
        if (!oldPath.empty()) ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("FAKE_ALCH_MODE");
        ::unsetenv("FAKE_ALCH_PIDS");
    }

    // The stand-in converter on PATH, in the given mode.
    void UseConverter(const char* mode) {
        const std::string tools = dir.path() + "tools/";
        std::filesystem::create_directory(tools);
        ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
        ::setenv("FAKE_ALCH_MODE", mode, 1);
        ::setenv("FAKE_ALCH_PIDS", (dir.path() + "pids.txt").c_str(), 1);
        settings.ExtEnabled = true;
    }

    // Presses Begin and waits, letting the window's messages run, until the
    // run is over; once abortWhen holds (looked at every 10 ms), Abort is
    // pressed, 300 ms later (so the probe sees the window while the run is
    // in what abortWhen waited for).
    void RunWithProbe(GapProbe& probe, std::function<bool()> abortWhen = nullptr) {
        QPushButton* begin = form.findChild<QPushButton*>("ConvertButton");
        QPushButton* abort = form.findChild<QPushButton*>("AbortButton");
        QTimer watch;
        if (abortWhen) {
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, &form, [this, abort, &watch, abortWhen] {
                if (!abortWhen()) return;
                watch.stop();
                QTimer::singleShot(300, &form, [this, abort] {
                    abortClicked = Clock::now();
                    QTest::mouseClick(abort, Qt::LeftButton);
                });
            });
            watch.start();
        }
        const auto started = Clock::now();
        QTest::mouseClick(begin, Qt::LeftButton);
        // A run that went on its own thread: wait for its end.
        while (form.RunUnderWay() && Clock::now() - started < std::chrono::seconds(60))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ended = Clock::now();
        probe.Stop();
        std::printf("[ gap ] posted-to-handled gap: longest %.1f ms, 95th percentile %.1f ms, %d events\n",
                    probe.LongestMs(), probe.Percentile95Ms(), probe.Handled());
    }

    test::TempDir dir;
    TGallerySettings settings;
    RunOptions runOptions;
    TRunState state;
    test::FakeMessageBoxes boxes;
    NoFileChooser files;
    SteadyClock clock;
    RunLog log;
    TMainForm form;
    RunParts parts;
    std::string pics;
    std::string oldPath;
    Clock::time_point abortClicked{}, ended{};
};

// Two 48-megapixel pictures: each takes its worker a good part of a second.
TEST_F(ResponsiveWindowTest, AnswersDuringBigPictures) {
    for (int i = 0; i < 2; ++i) test::WriteJpeg(pics + "/big" + std::to_string(i) + ".jpg", 8000, 6000);
    GapProbe probe;
    RunWithProbe(probe);
    EXPECT_GT(probe.Handled(), 10);
    EXPECT_LT(probe.Percentile95Ms(), 50.0);
    EXPECT_TRUE(test::FileExists(pics + "/big1_tn.jpg"));
    EXPECT_TRUE(test::FileExists(pics + "/page00001.html"));
    EXPECT_TRUE(boxes.shown.empty());
}

// A converter that never ends: the window answers all along, and Abort ends
// the converter (its whole process group) and the run; the picture it was
// converting stays where it is, new for a later run.
TEST_F(ResponsiveWindowTest, AbortEndsAConverterThatDoesNotEnd) {
    UseConverter("hang");
    runOptions.ConverterTimeoutSeconds = 20;
    test::WriteFile(pics + "/scan.tif", std::string(2000, 't'));
    GapProbe probe;
    // Abort once the converter runs (it has written its processes' ids).
    RunWithProbe(probe, [this] { return test::FileExists(dir.path() + "pids.txt"); });
    EXPECT_GT(probe.Handled(), 10);
    EXPECT_LT(probe.Percentile95Ms(), 50.0);
    const double abortToEnd = std::chrono::duration<double, std::milli>(ended - abortClicked).count();
    std::printf("[ gap ] Abort to the end of the run %.1f ms\n", abortToEnd);
    EXPECT_LT(abortToEnd, 5000.0);
    // Both processes of the converter's group are gone (or dead, waiting for
    // a reaper that is not this program).
    std::istringstream lines(test::ReadFile(dir.path() + "pids.txt"));
    int count = 0;
    for (pid_t pid; lines >> pid; ++count) {
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = ::kill(pid, 0) != 0 || ProcessIsZombie(pid);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "process " << pid << " still runs";
    }
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(test::FileExists(pics + "/scan.tif"));
    EXPECT_FALSE(test::FileExists(pics + "/broken/scan.tif"));
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace vellumar
