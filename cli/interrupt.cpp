#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "cli/exit_status.h"
#include "imaging/external_encoder.h"

namespace vellumar {

namespace {

volatile std::sig_atomic_t signalsSeen = 0;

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
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: a read or write in progress is not cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return signalsSeen != 0; }

}  // namespace vellumar
