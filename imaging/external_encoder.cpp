#include "imaging/external_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/file_system.h"

extern char** environ;

namespace vellumar {

namespace {

constexpr const char* kConverter = "alch.exe";
constexpr const char* kPictureWorkName = "temp$$$$";
constexpr const char* kOutputWorkName = "temp$$$";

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

int RunAndWait(const std::vector<std::string>& argv, bool visible) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok_ || !attributes.ok_) return -1;
    // Standard input is empty; output and errors are the tool's own when the
    // converter is to be seen, otherwise discarded. Nothing else is inherited.
    if (posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0) return -1;
    if (!visible) {
        if (posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
            posix_spawn_file_actions_adddup2(actions.get(), 1, 2) != 0)
            return -1;
    }
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return -1;
    // The converter starts with default signal handling and nothing blocked,
    // whatever this process ignores or blocks.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (posix_spawnattr_setsigdefault(attributes.get(), &all) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0)
        return -1;

    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    return 0;
}

void MakeExternalThumb(const std::string& dir, const std::string& name, const ConverterOptions& options) {
    const std::string picture = dir + name;
    const std::string moved = dir + kPictureWorkName;
    if (const int err = MoveNoReplace(picture, moved)) throw InOutError("move", picture, err);
    RunAndWait(ExternalCommand(dir, options), options.visible);
    if (const int err = MoveNoReplace(moved, picture)) throw InOutError("move", moved, err);
}

}  // namespace vellumar
