#include "app/run_thread.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "model/message_boxes.h"
#include "model/run_context.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

// The run's side of the program's status view, boxes and window: every call
// goes to the program's thread. Used on the run's thread only, apart from
// what the constructor sets.
class RunThread::Relay final : public StatusView, public MessageBoxes, public RunWindow {
  public:
    Relay(Post& post, RunPlan plan, RunParts& parts, StatusView& view, RunWindow& window)
        : plan(std::move(plan)), post_(post), parts_(parts), view_(view), window_(window) {}

    // The tokens of Abort and of the program's end (which also ends a wait for a box).
    void SetTokens(std::stop_token abort, std::stop_token quit) {
        abort_ = std::move(abort);
        quit_ = std::move(quit);
    }

    // StatusView
    void SetField(StatusField field, const std::string& text) override {
        post_([&view = view_, field, text] { view.SetField(field, text); });
    }
    void SetBarMaximum(StatusBar bar, int maximum) override {
        post_([&view = view_, bar, maximum] { view.SetBarMaximum(bar, maximum); });
    }
    void SetBarPosition(StatusBar bar, int position) override {
        post_([&view = view_, bar, position] { view.SetBarPosition(bar, position); });
    }
    void SetMessage(const std::string& text) override {
        post_([&view = view_, text] { view.SetMessage(text); });
    }
    // Where a run on the program's thread let the window's messages run, and
    // so where it saw a click on Abort: here it sees the stop request.
    void ProcessMessages() override {
        if (abort_.stop_requested()) parts_.state.AbortRequested = true;
    }

    // MessageBoxes: the run waits for the answer.
    void Warning(const std::string& text) override {
        Ask<bool>([text](MessageBoxes& b) { return b.Warning(text), true; }, true);
    }
    void Error(const std::string& text) override {
        Ask<bool>([text](MessageBoxes& b) { return b.Error(text), true; }, true);
    }
    bool Confirm(const std::string& text) override {
        return Ask<bool>([text](MessageBoxes& b) { return b.Confirm(text); }, false);
    }
    void ErrorBox(const std::string& message) override {
        Ask<bool>([message](MessageBoxes& b) { return b.ErrorBox(message), true; }, true);
    }

    // RunWindow
    void ShowSettingsText(const TGallerySettings& settings) override {
        post_([&window = window_, settings] { window.ShowSettingsText(settings); });
    }
    void LockInputs() override {
        post_([&window = window_] { window.LockInputs(); });
    }
    void UnlockInputs() override {
        post_([&window = window_] { window.UnlockInputs(); });
    }
    // Once the run is over: a window that closes while its run goes refuses.
    void CloseMainWindow() override { closeWhenDone = true; }

    const RunPlan plan;
    bool closeWhenDone = false;  // set on the run's thread, read after it has ended

  private:
    template <typename T>
    struct Answer {
        std::mutex m;
        std::condition_variable_any cv;
        std::optional<T> value;
    };

    // The box on the program's thread; the run waits for its answer, or for
    // the program's end (then ifQuit).
    template <typename T, typename F>
    T Ask(F ask, T ifQuit) {
        auto answer = std::make_shared<Answer<T>>();
        post_([answer, ask, &boxes = parts_.boxes] {
            T value = ask(boxes);
            std::lock_guard lock(answer->m);
            answer->value = value;
            answer->cv.notify_all();
        });
        std::unique_lock lock(answer->m);
        answer->cv.wait(lock, quit_, [&] { return answer->value.has_value(); });
        return answer->value.value_or(ifQuit);
    }

    Post& post_;
    RunParts& parts_;
    StatusView& view_;
    RunWindow& window_;
    std::stop_token abort_;
    std::stop_token quit_;
};

RunThread::RunThread(Post post) : post_(std::move(post)) {}

RunThread::~RunThread() {
    RequestStop();
    // The jthread's own stop request, then the join: a box the run waits for
    // is given up.
}

bool RunThread::Start(RunPlan plan, RunParts& parts, StatusView& view, RunWindow& window,
                      std::function<void(RunEnd)> done, std::optional<std::vector<std::string>> directories) {
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    abort_ = std::stop_source();
    relay_ = std::make_unique<Relay>(post_, std::move(plan), parts, view, window);
    thread_ = std::jthread([this, &parts, &window, done = std::move(done),
                            directories = std::move(directories)](std::stop_token quit) {
        Relay& relay = *relay_;
        relay.SetTokens(abort_.get_token(), quit);
        RunContext ctx{relay.plan,  parts.state, relay,   relay,
                       parts.clock, parts.log,   nullptr, abort_.get_token()};
        const RunEnd end = Run(ctx, relay, directories ? &*directories : nullptr);
        const bool close = relay.closeWhenDone;
        post_([this, &window, done, end, close] {
            thread_.join();
            running_ = false;
            done(end);
            if (close) window.CloseMainWindow();
        });
    });
    return true;
}

void RunThread::RequestStop() { abort_.request_stop(); }

}  // namespace vellumar
