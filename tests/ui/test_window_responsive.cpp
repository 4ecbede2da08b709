// The window while a run goes: its thread handles events while the run's work
// goes on (a converter that waits for an event the window's thread must
// handle finishes, and the run with it), and Abort during a converter that
// does not end ends it and the run. How long the window's thread takes to
// answer is measured by bench_window_gaps, not here.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Posted from a thread of the test and handled on the window's thread; the
// handler notes whether the run was still under way then.
class NoteEvent : public QEvent {
  public:
    static QEvent::Type Kind() {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    NoteEvent() : QEvent(Kind()) {}
};

// Once the file ready exists (the run's work has begun), posts an event from a
// thread of its own; the window's thread, handling it, creates the file
// release, which that work waits for. A window's thread that does not handle
// events while the run goes never releases the work: the run cannot end
// well. The thread gives up after 30 s.
class Handshake : public QObject {
  public:
    Handshake(std::string ready, std::string release, const TMainForm& form)
        : release_(std::move(release)), form_(form) {
        poster_ = std::thread([this, ready = std::move(ready)] {
            for (int i = 0; i < 15000 && !stop_; ++i) {
                if (test::FileExists(ready)) {
                    QCoreApplication::postEvent(this, new NoteEvent);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Handshake() override {
        stop_ = true;
        if (poster_.joinable()) poster_.join();
        QCoreApplication::removePostedEvents(this);
    }
    // The event was handled, and the run went on at that moment.
    bool ReleasedDuringRun() const { return releasedDuringRun_; }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != NoteEvent::Kind()) return QObject::event(e);
        releasedDuringRun_ = form_.RunUnderWay();
        test::WriteFile(release_, std::string("go"));
        return true;
    }

  private:
    const std::string release_;
    const TMainForm& form_;
    std::atomic<bool> stop_{false};
    bool releasedDuringRun_ = false;
    std::thread poster_;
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
        ::unsetenv("FAKE_ALCH_RELEASE");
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
    // run is over (at most 60 s); once abortWhen holds (looked at every 10 ms
    // by a timer of the window's thread), Abort is pressed.
    void Run(std::function<bool()> abortWhen = nullptr) {
        QPushButton* begin = form.findChild<QPushButton*>("ConvertButton");
        QPushButton* abort = form.findChild<QPushButton*>("AbortButton");
        QTimer watch;
        if (abortWhen) {
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, &form, [this, abort, &watch, abortWhen] {
                if (!abortWhen()) return;
                watch.stop();
                abortClicked = Clock::now();
                QTest::mouseClick(abort, Qt::LeftButton);
            });
            watch.start();
        }
        const auto started = Clock::now();
        QTest::mouseClick(begin, Qt::LeftButton);
        while (form.RunUnderWay() && Clock::now() - started < std::chrono::seconds(60))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ended = Clock::now();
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

// Two 48-megapixel pictures and a picture for the converter, which does not
// finish until the window's thread has handled an event posted after the
// converter started: the run's work goes on while the window answers, and the
// run ends well.
TEST_F(ResponsiveWindowTest, AnswersDuringBigPictures) {
    UseConverter("handshake");
    runOptions.ConverterTimeoutSeconds = 120;
    ::setenv("FAKE_ALCH_RELEASE", (dir.path() + "release").c_str(), 1);
    for (int i = 0; i < 2; ++i) test::WriteJpeg(pics + "/big" + std::to_string(i) + ".jpg", 8000, 6000);
    test::WriteFile(pics + "/scan.tif", std::string(2000, 't'));
    Handshake handshake(dir.path() + "pids.txt", dir.path() + "release", form);
    Run();
    EXPECT_FALSE(form.RunUnderWay());
    EXPECT_TRUE(handshake.ReleasedDuringRun());
    EXPECT_TRUE(test::FileExists(pics + "/scan_tn.jpg"));
    EXPECT_TRUE(test::FileExists(pics + "/big0_tn.jpg"));
    EXPECT_TRUE(test::FileExists(pics + "/big1_tn.jpg"));
    EXPECT_TRUE(test::FileExists(pics + "/page00001.html"));
    EXPECT_TRUE(boxes.shown.empty());
}

// A converter that never ends: Abort, pressed by the window's thread while the
// converter runs, ends the converter (its whole process group) and the run;
// the picture it was converting stays where it is, new for a later run. The
// converter's own time limit lies beyond the wait, so only Abort can end it.
TEST_F(ResponsiveWindowTest, AbortEndsAConverterThatDoesNotEnd) {
    UseConverter("hang");
    runOptions.ConverterTimeoutSeconds = 120;
    test::WriteFile(pics + "/scan.tif", std::string(2000, 't'));
    // Abort once the converter runs (it has written its processes' ids).
    Run([this] { return test::FileExists(dir.path() + "pids.txt"); });
    ASSERT_NE(abortClicked, Clock::time_point{});
    EXPECT_FALSE(form.RunUnderWay());
    EXPECT_LT(std::chrono::duration<double>(ended - abortClicked).count(), 30.0);
    // Both processes of the converter's group are gone (or dead, waiting for
    // a reaper that is not this program).
    std::istringstream lines(test::ReadFile(dir.path() + "pids.txt"));
    int count = 0;
    for (pid_t pid; lines >> pid; ++count) {
        bool gone = false;
        for (int i = 0; i < 3000 && !gone; ++i) {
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
