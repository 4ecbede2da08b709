// SIGINT, SIGTERM and SIGHUP as the Abort button: the first one is noted and
// ends a running converter at once (its process group), and the run sees it
// at its next chance to let messages through, as Abort; a second one ends
// the program at once with status 130. SIGPIPE is ignored: a write to a
// closed pipe (the report on "-", the progress line) fails with EPIPE and is
// reported, and the gallery is finished.
#pragma once

#include <memory>
#include <stop_token>

namespace vellumar {

void InstallInterruptHandlers();

// True once a first signal came.
bool InterruptRequested();

// While it lives, a first signal requests a stop of its source (from a thread
// of its own, not from the handler), which ends a running converter at once.
class InterruptWatch {
  public:
    explicit InterruptWatch(std::stop_source stop);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

  private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace vellumar
