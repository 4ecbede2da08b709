/*
 * Spawns a program with redirected standard streams, collects its output and turns its wait status
 * into a ChildOutcome. The constructor does the whole launch; afterwards Drain moves bytes from
 * the two non-blocking descriptors into outcome_. WaitUntil and Wait drain between their checks
 * for the child's end, which keeps a talkative child from stalling on a full pipe. Once reaped_ is
 * set, the pid must not be signalled or waited for again. Exit status and signal are filled in by
 * Wait alone, even if WaitUntil has already seen the end.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vellumar::test {

namespace {

// Entries from launch.set go first, then the inherited ones whose names are in neither list, so
// the old value of a replaced variable does not reach the child.
std::vector<std::string> ChildEnvironment(const ChildLaunch& launch) {
    auto named = [](const std::string& entry, const std::string& name) {
        // The '=' must follow directly, or a prefix would match: the name HOME drops "HOME=/root"
        // but keeps "HOMEPAGE=x".
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    std::vector<std::string> env = launch.set;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& name : launch.unset) dropped = dropped || named(entry, name);
        for (const std::string& s : launch.set) dropped = dropped || named(entry, s.substr(0, s.find('=')));
        if (!dropped) env.push_back(entry);
    }
    return env;
}

}  // namespace

Child::Child(const ChildLaunch& launch) {
    int outPipe[2];
    int errPipe[2];
    int inPipe[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child inherited the write end
    // of its own input, it would never see end of file. The copies made by dup2 do not carry the
    // flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    int errChildEnd = -1;
    if (launch.stderrOnTerminal) {
        int master = -1;
        int slave = -1;
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        // Bytes arrive as the program wrote them (no LF to CR LF on the way).
        termios mode{};
        tcgetattr(slave, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
        // openpty cannot set close-on-exec itself, so it is added afterwards.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        errFd_ = master;
        errChildEnd = slave;
    } else {
        if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        errFd_ = errPipe[0];
        errChildEnd = errPipe[1];
    }
    outFd_ = outPipe[0];

    std::vector<std::string> argvStrings{launch.program};
    argvStrings.insert(argvStrings.end(), launch.args.begin(), launch.args.end());
    // posix_spawn wants null-terminated arrays of char*. The pointers lead into argvStrings, which
    // must not change until the spawn is done; the same holds for envStrings.
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(launch);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errChildEnd, STDERR_FILENO);
    // File actions run before the program is executed, so a relative launch.program is looked up
    // from this directory.
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    // The child gets the default handling of the signals the tests send.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal stays blocked across exec, so the mask is emptied explicitly.
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawn(&pid_, launch.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errChildEnd);
    ::close(inPipe[0]);
    // After a failed spawn pid_ has no defined value; -1 is what the other methods take for "not
    // started".
    if (rc != 0) pid_ = -1;
    outcome_.started = pid_ > 0;
    // Standard input: the given bytes, then its end.
    if (!launch.input.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(inPipe[1], launch.input.data(), launch.input.size());
    }
    ::close(inPipe[1]);
    // Drain reads until nothing is left, which would block here without O_NONBLOCK.
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

// A child still running is killed and then waited for, so that no zombie remains.
Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

void Child::Signal(int signal) const {
    // After reaping, the system may give the same pid to another process.
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

void Child::Drain(int timeoutMs) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        // A closed far end can show up as POLLHUP without POLLIN, and buffered bytes may still be
        // waiting.
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        for (;;) {
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // 0 is end of file; a negative result usually means that nothing more is there for
            // now.
            if (n <= 0) break;
            (i == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<size_t>(n));
        }
    }
}

// Unlike Wait, this leaves the child running when the limit passes. done() is asked once more at
// the end, so output from the last round still counts.
bool Child::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        Drain(1);
        if (!reaped_ && ::waitpid(pid_, &waitStatus_, WNOHANG) == pid_) reaped_ = true;
        if (reaped_) return done();
    }
    return done();
}

ChildOutcome Child::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return outcome_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reaped_) {
        Drain(10);
        if (::waitpid(pid_, &waitStatus_, WNOHANG) == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &waitStatus_, 0);
            reaped_ = true;
            outcome_.timedOut = true;
        }
    }
    // What is still in the pipes (a pseudo-terminal reports EIO once its
    // other end is closed, which ends the reading too).
    for (int i = 0; i < 50; ++i) {
        const size_t before = outcome_.out.size() + outcome_.err.size();
        Drain(5);
        if (outcome_.out.size() + outcome_.err.size() == before) break;
    }
    // A child killed at the limit reports timedOut together with SIGKILL as its signal. One that
    // exits just before the kill is still a timeout and gets no status.
    if (!outcome_.timedOut && WIFEXITED(waitStatus_)) {
        outcome_.exited = true;
        outcome_.status = WEXITSTATUS(waitStatus_);
    } else if (WIFSIGNALED(waitStatus_)) {
        outcome_.signal = WTERMSIG(waitStatus_);
    }
    return outcome_;
}

ChildOutcome RunChild(const ChildLaunch& launch, std::chrono::milliseconds limit) {
    Child child(launch);
    return child.Wait(limit);
}

}  // namespace vellumar::test
