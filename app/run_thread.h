// A run on a thread of its own, for a program whose own thread must stay free
// (the window: it repaints and sees Abort whatever the run is doing).
//
// The run is the same Run the batch program calls on its thread, over a
// RunContext whose status view, message boxes and window hand every call to
// the program's thread through Post, in the order the run made them: the
// status panel gets the same updates in the same order as from a run on the
// program's thread. A box blocks the run until the program's thread has
// answered it. Abort is RequestStop: a stop request, seen by the run where it
// lets messages through (as a click on Abort was before), which also ends a
// converter that is running with its process group.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"

namespace vellumar {

class MessageBoxes;
class StatusView;

class RunThread {
  public:
    // Hands a call to the program's thread, to be made there after the calls
    // handed to it before (a queued call). Called from the run's thread.
    using Post = std::function<void(std::function<void()>)>;

    explicit RunThread(Post post);
    // Stops a run that still goes and waits for its end (boxes it waits for
    // are answered with "no").
    ~RunThread();
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Starts the run of plan. parts, view and window are the program's, used
    // on its thread only, except parts.state, parts.clock and parts.log, which
    // belong to the run until it ends. done is called on the program's thread
    // after every other call of the run, once the thread has ended.
    // false (and nothing started) while a run goes.
    bool Start(RunPlan plan, RunParts& parts, StatusView& view, RunWindow& window,
               std::function<void(RunEnd)> done,
               std::optional<std::vector<std::string>> directories = std::nullopt);

    // Abort: the stop request. The run sees it where it lets messages
    // through; a converter that is running ends at once with its group.
    void RequestStop();

    // From Start until done has been called.
    bool Running() const { return running_; }

  private:
    class Relay;

    Post post_;
    std::stop_source abort_;
    std::unique_ptr<Relay> relay_;
    bool running_ = false;
    std::jthread thread_;  // last: ends (and is joined) before the relay it uses
};

}  // namespace vellumar
