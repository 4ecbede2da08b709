#include "cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "cli/exit_status.h"
#include "imaging/external_encoder.h"

namespace vellumar {

namespace {

// Written by the handler, read by the run and the watcher thread: a
// lock-free atomic, which a handler may touch.
std::atomic<int> signalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The handler's word to the watcher: a byte on this pipe (write is
// async-signal-safe; a stop request is not).
int g_wakeRead = -1;
int g_wakeWrite = -1;

extern "C" void OnInterrupt(int) {
    if (signalsSeen != 0) {
        // Only async-signal-safe calls here: end the progress line, then go.
        // The converter runs in a process group of its own: it goes too.
        if (const pid_t group = RunningConverterGroup(); group > 0) ::kill(-group, SIGKILL);
        const char newline = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
        ::_exit(kExitInterrupted);
    }
    signalsSeen = 1;
    if (g_wakeWrite >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &wake, 1);
    }
}

}  // namespace

void InstallInterruptHandlers() {
    if (g_wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: a read or write in progress is not cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A closed pipe is a write error the program reports, never its end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptRequested() { return signalsSeen != 0; }

struct InterruptWatch::Watcher {
    std::jthread thread;
};

InterruptWatch::InterruptWatch(std::stop_source stop) : watcher_(std::make_unique<Watcher>()) {
    watcher_->thread = std::jthread([stop](std::stop_token own) mutable {
        while (!own.stop_requested()) {
            if (signalsSeen != 0) {
                stop.request_stop();
                return;
            }
            pollfd wake{g_wakeRead, POLLIN, 0};
            if (g_wakeRead >= 0) {
                ::poll(&wake, 1, 50);
            } else {
                ::usleep(50 * 1000);
            }
        }
    });
}

InterruptWatch::~InterruptWatch() = default;

}  // namespace vellumar
