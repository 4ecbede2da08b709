#include "imaging/external_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "base/errors.h"
#include "base/file_at.h"
#include "base/file_system.h"
#include "imaging/jpeg_codec.h"

extern char** environ;

namespace vellumar {

namespace {

constexpr const char* kConverter = "alch.exe";
constexpr const char* kPictureWorkName = "temp$$$$";
constexpr const char* kOutputWorkName = "temp$$$";
constexpr const char* kThumbWorkName = "temp$$$.jpg";

std::atomic<pid_t> g_runningGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");
// A converter's thumbnail is small; a bigger or stranger file is no thumbnail.
constexpr uint64_t kMaxThumbPixels = 64u << 20;
constexpr int kMaxThumbScans = 100;
constexpr size_t kMaxThumbBytes = 256u << 20;

void SplitAtBlanks(const std::string& text, std::vector<std::string>& out) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
}

class SpawnActions {
  public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
    bool ok_ = false;

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }
    bool ok_ = false;

  private:
    posix_spawnattr_t attr_;
};

// Waits for pid's end for at most timeoutMs (negative: no limit) without
// reaping it, so that its process group cannot be taken by another process
// yet; false when the time is up.
bool WaitForEnd(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef SYS_pidfd_open
    const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    const UniqueFd pidFd;
#endif
    auto wait = std::chrono::milliseconds(1);
    for (;;) {
        siginfo_t info{};
        const int flags = WEXITED | WNOWAIT | (timeoutMs < 0 ? 0 : WNOHANG);
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) {
            if (info.si_pid == pid) return true;
        } else if (errno != EINTR) {
            return true;
        }
        if (timeoutMs < 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (pidFd.IsOpen()) {
            pollfd p{pidFd.Get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, INT32_MAX)));
        } else {
            std::this_thread::sleep_for(std::min(wait, left));
            wait = std::min(wait * 2, std::chrono::milliseconds(50));
        }
    }
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsDecodableJpeg(int dir, const std::string& name) {
    std::string bytes;
    if (ReadFileAt(dir, name, kMaxThumbBytes, bytes) != 0) return false;
    JpegDecodeLimits limits;
    limits.maxPixels = kMaxThumbPixels;
    limits.maxScans = kMaxThumbScans;
    return DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), limits).has_value();
}

}  // namespace

std::vector<std::string> ExternalCommand(const std::string& dir, const ConverterOptions& options) {
    const std::string& letter = options.scalingLetter;
    std::string line = std::string(kConverter) + " -o --W --W ";
    if (options.progressive) {
        line += "-j" + options.quality + " 4";
    } else {
        line += "-jh" + options.quality;
    }
    line += " -+ -X" + letter + options.boxWidth + " -Y" + letter + options.boxHeight;
    std::vector<std::string> argv;
    SplitAtBlanks(line, argv);
    // The two paths are one argument each, whatever they contain.
    argv.push_back(dir + kPictureWorkName);
    argv.push_back(dir + kOutputWorkName);
    return argv;
}

ProgramRun RunWithTimeLimit(const std::vector<std::string>& argv, bool visible, int timeoutSeconds,
                            std::stop_token stop) {
    ProgramRun result;
    if (argv.empty() || argv[0].empty()) return result;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok_ || !attributes.ok_) return result;
    // Standard input is empty; output and errors are the tool's own when the
    // converter is to be seen, otherwise discarded. Nothing else is inherited.
    if (posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0) return result;
    if (!visible) {
        if (posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
            posix_spawn_file_actions_adddup2(actions.get(), 1, 2) != 0)
            return result;
    }
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return result;
    // The converter starts with default signal handling and nothing blocked,
    // whatever this process ignores or blocks, in a process group of its own
    // so that a time limit ends whatever it started too.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (posix_spawnattr_setsigdefault(attributes.get(), &all) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        posix_spawnattr_setpgroup(attributes.get(), 0) ||
        posix_spawnattr_setflags(attributes.get(),
                                 POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP) != 0)
        return result;

    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ) != 0)
        return result;
    result.started = true;
    g_runningGroup = pid;
    const int timeoutMs =
        timeoutSeconds <= 0 ? -1 : (timeoutSeconds > INT32_MAX / 1000 ? INT32_MAX : timeoutSeconds * 1000);
    {
        // A stop request ends the group at once, from the thread that makes it
        // (or here, when it came before): the converter is not reaped before
        // the callback is gone, so its group cannot be another's yet.
        const std::stop_callback onStop(stop, [pid] { ::kill(-pid, SIGKILL); });
        result.timedOut = !WaitForEnd(pid, timeoutMs);
    }
    // Whatever the converter left running in its group ends with it.
    ::kill(-pid, SIGKILL);
    const int status = Reap(pid);
    g_runningGroup = 0;
    if (!result.timedOut) result.exitStatus = status;
    return result;
}

pid_t RunningConverterGroup() { return g_runningGroup; }

int RunAndWait(const std::vector<std::string>& argv, bool visible) {
    return RunWithTimeLimit(argv, visible, 0).started ? 0 : -1;
}

ConverterResult MakeExternalThumb(const std::string& workDir, const std::string& picturePath,
                                  const ConverterOptions& options, std::stop_token stop, int* exitStatus) {
    UniqueFd work;
    if (const int err = OpenDirectoryAt(AT_FDCWD, workDir, work)) throw InOutError("open", workDir, err);
    RemoveFileAt(work.Get(), kPictureWorkName);
    RemoveFileAt(work.Get(), kThumbWorkName);
    if (const int err = CopyFileTo(picturePath, work.Get(), kPictureWorkName))
        throw InOutError("copy", picturePath, err);
    const ProgramRun run =
        RunWithTimeLimit(ExternalCommand(workDir, options), options.visible, options.timeoutSeconds, stop);
    RemoveFileAt(work.Get(), kPictureWorkName);
    RemoveFileAt(work.Get(), kOutputWorkName);
    if (!run.started) return ConverterResult::NotStarted;
    if (exitStatus != nullptr) *exitStatus = run.exitStatus;
    if (run.timedOut || run.exitStatus != 0) {
        RemoveFileAt(work.Get(), kThumbWorkName);
        return run.timedOut ? ConverterResult::TimedOut : ConverterResult::Failed;
    }
    struct stat st;
    if (StatAt(work.Get(), kThumbWorkName, st) != 0) return ConverterResult::Done;
    return S_ISREG(st.st_mode) && IsDecodableJpeg(work.Get(), kThumbWorkName) ? ConverterResult::Done
                                                                              : ConverterResult::NoJpeg;
}

}  // namespace vellumar
