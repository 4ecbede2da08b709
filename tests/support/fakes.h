// Recording fakes of the window-side interfaces, and a bundle that builds a
// RunContext from them and from the plan of its settings, for tests of the
// core without Qt.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "model/log.h"
#include "model/message_boxes.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/status_view.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

class FakeStatusView : public StatusView {
  public:
    void SetField(StatusField field, const std::string& text) override;
    void SetBarMaximum(StatusBar bar, int maximum) override;
    void SetBarPosition(StatusBar bar, int position) override;
    void SetMessage(const std::string& text) override;
    void ProcessMessages() override;

    // The current value of every field (initial texts as the window starts).
    std::map<StatusField, std::string> fields;
    std::map<StatusBar, int> maximum{{StatusBar::ProgressBar, 100}, {StatusBar::TotalBar, 100}};
    std::map<StatusBar, int> position{{StatusBar::ProgressBar, 0}, {StatusBar::TotalBar, 0}};
    std::string message = "Welcome to Vellumar.";
    std::vector<std::string> messages;  // every MessageLabel text, in order
    // Every call, in order, as readable lines: "field WorkPicDisplay=a.jpg (1kb)",
    // "message Counting Pictures", "process", "max TotalBar=3", "pos ProgressBar=1".
    std::vector<std::string> events;
    int processCount = 0;
    // Called at every ProcessMessages, after it was counted (a test's "user").
    std::function<void()> onProcessMessages;

    FakeStatusView();
};

class FakeMessageBoxes : public MessageBoxes {
  public:
    void Warning(const std::string& text) override { shown.push_back("Warning: " + text); }
    void Error(const std::string& text) override { shown.push_back("Error: " + text); }
    bool Confirm(const std::string& text) override {
        shown.push_back("Confirm: " + text);
        return confirmAnswer;
    }
    void ErrorBox(const std::string& message) override;
    // Shown as Error(text); the hint is kept apart, in hints.
    void ErrorWithHint(const std::string& text, const std::string& hint) override {
        Error(text);
        hints.push_back(hint);
    }
    std::vector<std::string> hints;

    std::vector<std::string>
        shown;  // "Warning: ..", "Error: ..", "Confirm: ..", "ErrorBox: <text with full stop>"
    bool confirmAnswer = true;
};

// A clock the test moves by hand; step is added after every reading.
class FakeClock : public Clock {
  public:
    uint32_t Tick() override {
        const uint32_t t = now;
        now += step;
        return t;
    }
    uint32_t now = 1000;
    uint32_t step = 0;
};

// The run state of a test with the program's options beside it, so that a
// test sets both where it sets the counters.
struct TestState : TRunState, RunOptions {
    // Counters anew; the options stay.
    TestState& operator=(const TRunState& counters) {
        TRunState::operator=(counters);
        return *this;
    }
};

// A RunContext over the test's settings as they are when it is used: every
// use as a RunContext builds the plan of the settings and options anew (and
// throws what BuildRunPlan throws), as a run plans before it starts.
class TestContext {
  public:
    TestContext(TGallerySettings& settings, TestState& state, StatusView& status, MessageBoxes& boxes,
                Clock& clock, RunLog& log);
    operator RunContext&();  // NOLINT: used where the core takes a RunContext
    // The context over a plan built elsewhere (by PlanRun, say).
    RunContext& WithPlan(const RunPlan& built);
    MessageBoxes& Boxes() { return ctx_.boxes; }
    // The run's observer and stop token, given to every RunContext it makes.
    PassObserver* observer = nullptr;
    std::stop_token stop;

    TGallerySettings& settings;
    TestState& state;
    RunPlan plan;  // the last plan built

  private:
    RunContext ctx_;
};

// Everything a RunContext refers to, owned together.
struct TestRun {
    TestRun();
    ~TestRun();
    TGallerySettings settings;
    TestState state;
    FakeStatusView status;
    FakeMessageBoxes boxes;
    FakeClock clock;
    TempDir logDir;       // removed with the run
    std::string logPath;  // in logDir
    RunLog log;
    TestContext ctx;
};

std::string FieldName(StatusField field);

}  // namespace vellumar::test
