// How long the window's thread takes to handle an event posted to it while a
// run goes: a thread of the bench posts an event every 5 ms, the window's
// thread notes the time from posting to handling. Printed side by side: an
// idle window, a run over two 48-megapixel pictures, and a run whose converter
// sleeps until Abort. Not a test: run it by hand (QT_QPA_PLATFORM=offscreen).
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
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

// Answers each dialog with nullopt, which stands for no file chosen, so a run cannot stall on a
// file dialog nobody is there to close.
class NoFileChooser : public FileChooser {
  public:
    std::optional<std::string> OpenFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
};

class ProbeEvent : public QEvent {
  public:
    // The type number is registered on the first call and kept in a function static. That first
    // call may come from the posting thread or the window's thread, and C++ guarantees a single
    // initialisation either way.
    static QEvent::Type Kind() {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    // The time is taken on the posting thread just before the event is queued, so the gap covers
    // the whole wait in the queue.
    ProbeEvent() : QEvent(Kind()), posted(Clock::now()) {}
    const Clock::time_point posted;
};

// Posts a probe every 5 ms from a thread of its own; keeps every gap.
class GapProbe : public QObject {
  public:
    GapProbe() {
        poster_ = std::thread([this] {
            while (!stop_) {
                // Qt owns the event once it is posted and deletes it after delivery. event() runs
                // on the thread that constructed the probe, so construct it on the thread to be
                // measured.
                QCoreApplication::postEvent(this, new ProbeEvent);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~GapProbe() override { Stop(); }
    // The order matters: only after the join can no further probe be queued, so the removal leaves
    // nothing behind. Probes still waiting then are dropped and count in no figure. A second call
    // is harmless, which the destructor relies on after an explicit Stop.
    void Stop() {
        stop_ = true;
        if (poster_.joinable()) poster_.join();
        QCoreApplication::removePostedEvents(this);
    }
    struct Figures {
        double longest = 0, p95 = 0;
        size_t events = 0;
    };
    Figures Measured() const {
        std::lock_guard lock(m_);
        Figures f;
        f.events = gaps_.size();
        if (gaps_.empty()) return f;
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        f.longest = sorted.back();
        // With 200 gaps the index is 200 * 95 / 100 = 190, the 191st smallest, leaving nine larger
        // ones; with one gap it is 0.
        f.p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
        return f;
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != ProbeEvent::Kind()) return QObject::event(e);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - static_cast<ProbeEvent*>(e)->posted)
                .count();
        std::lock_guard lock(m_);
        gaps_.push_back(ms);
        return true;
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread poster_;
    mutable std::mutex m_;
    std::vector<double> gaps_;
};

// One window with its run parts over a fresh directory of pictures.
class Bench {
  public:
    Bench()
        : log(dir / "vellumar.log", runOptions.DebugMode),
          form(boxes, files, dir / "vellumar.cfg"),
          parts{settings, runOptions, state, boxes, clock, log} {
        form.SetRunParts(&parts);
        pics = dir.path() + "pics";
        std::filesystem::create_directory(pics);
        test::WriteFile(dir / "head.html", "<html><body>\r\n");
        test::WriteFile(dir / "foot.html", "</body></html>\r\n");
        form.show();
        // The fields are looked up by Qt object name, so these strings must match the names the
        // form gives its widgets.
        form.findChild<FieldEdit*>("HeadFile")->SetBytes(dir / "head.html");
        form.findChild<FieldEdit*>("FootFile")->SetBytes(dir / "foot.html");
        form.findChild<FieldEdit*>("PicDir")->SetBytes(pics);
    }

    // The stand-in converter (of the test tools) on PATH, in the given mode.
    void UseConverter(const char* mode) {
        const std::string tools = dir.path() + "tools/";
        std::filesystem::create_directory(tools);
        if (::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()) != 0)
            std::perror("symlink");
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (tools + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        ::setenv("FAKE_ALCH_MODE", mode, 1);
        ::setenv("FAKE_ALCH_PIDS", (dir.path() + "pids.txt").c_str(), 1);
        settings.ExtEnabled = true;
    }

    // Begin, and the window's messages until the run is over; Abort once
    // abortAfter has passed since Begin, if given.
    GapProbe::Figures Run(std::optional<std::chrono::milliseconds> abortAfter = std::nullopt) {
        QPushButton* begin = form.findChild<QPushButton*>("ConvertButton");
        QPushButton* abort = form.findChild<QPushButton*>("AbortButton");
        // Probing starts before the click, so time spent inside the click's own handler also shows
        // up as a gap.
        GapProbe probe;
        // The timer can only fire while events are processed, so a blocked window thread also
        // delays the Abort. With the form as context, it is cancelled if the form goes first.
        if (abortAfter)
            QTimer::singleShot(*abortAfter, &form, [abort] { QTest::mouseClick(abort, Qt::LeftButton); });
        const auto started = Clock::now();
        QTest::mouseClick(begin, Qt::LeftButton);
        // Each pass handles events for about 5 ms at most before checking again; 120 seconds is
        // the limit for a run that does not end.
        while (form.RunUnderWay() && Clock::now() - started < std::chrono::seconds(120))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.Stop();
        return probe.Measured();
    }

    // Members are built in this order and destroyed in reverse: the directory must come first
    // because the log and the form take paths inside it, and it is removed last.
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
};

// The baseline: this thread does nothing but process events for one second, which gives at most
// about 200 probes.
GapProbe::Figures Idle() {
    GapProbe probe;
    const auto started = Clock::now();
    while (Clock::now() - started < std::chrono::seconds(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.Stop();
    return probe.Measured();
}

GapProbe::Figures BigPictures() {
    Bench bench;
    // 8000 x 6000 is 48 million pixels. The files are written before Run, so making them is not
    // measured.
    for (int i = 0; i < 2; ++i) test::WriteJpeg(bench.pics + "/big" + std::to_string(i) + ".jpg", 8000, 6000);
    return bench.Run();
}

GapProbe::Figures SleepingConverter() {
    Bench bench;
    bench.UseConverter("hang");
    // Far longer than the two seconds until Abort, so the click ends the wait and not the
    // time-out.
    bench.runOptions.ConverterTimeoutSeconds = 60;
    test::WriteFile(bench.pics + "/scan.tif", std::string(2000, 't'));
    return bench.Run(std::chrono::milliseconds(2000));
}

// Ratios divide by the idle figures: 12 ms against 3 ms prints 4.0x. An idle figure of zero, as
// when no probe was handled, prints 0.0x instead of dividing by it.
void Print(const char* name, const GapProbe::Figures& f, const GapProbe::Figures& idle) {
    std::printf("%-28s %10.2f %10.2f %8zu %12.1fx %9.1fx\n", name, f.longest, f.p95, f.events,
                idle.longest > 0 ? f.longest / idle.longest : 0.0, idle.p95 > 0 ? f.p95 / idle.p95 : 0.0);
}

}  // namespace
}  // namespace vellumar

int main(int argc, char** argv) {
    using namespace vellumar;
    // Qt reads the platform while QApplication is constructed, so the default has to be set before
    // that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vellumar");
    const GapProbe::Figures idle = Idle();
    const GapProbe::Figures big = BigPictures();
    // Runs last because it changes the environment of the process.
    const GapProbe::Figures converter = SleepingConverter();
    std::printf("posted-to-handled gap of the window's thread (ms; ratios against the idle window)\n");
    std::printf("%-28s %10s %10s %8s %13s %10s\n", "", "longest", "95th pct", "events", "longest/idle",
                "95th/idle");
    Print("idle window", idle, idle);
    Print("two 48 MP pictures", big, idle);
    Print("converter sleeping (Abort)", converter, idle);
    return 0;
}
