#include "gallery/work_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/errors.h"
#include "gallery/commit_journal.h"
#include "gallery/page_commit.h"
#include "model/run_context.h"
#include "model/run_messages.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kWorkPrefix = "work-";
constexpr long kWaitStepNs = 100 * 1000 * 1000;

bool Same(int fd, int dir, const std::string& name) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && StatAt(dir, name, b) == 0 && SameFile(a, b);
}

std::vector<std::string> ListNames(int dirFd) {
    std::vector<std::string> names;
    const int fd = ::dup(dirFd);
    if (fd < 0) return names;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

}  // namespace

WorkArea::WorkArea(RunContext& ctx, const std::string& dir) : ctx_(ctx), dir_(dir) {}

WorkArea::~WorkArea() { Release(); }

WorkArea::Result WorkArea::Fail(int err, const std::string& path) {
    error_ = err;
    errorPath_ = path;
    return Result::Failed;
}

// 0 with the lock held, or the errno value; busy is set when another run holds it.
int WorkArea::TryLock(bool& busy) {
    busy = false;
    for (;;) {
        // The run's own: nobody else may plant names in it.
        int err = MakeDirectoryAt(dirFd_.Get(), kWorkAreaName, 0700);
        if (err != 0 && err != EEXIST) return err;
        UniqueFd area;
        if ((err = OpenDirectoryAt(dirFd_.Get(), kWorkAreaName, area)) != 0) return err;
        struct stat st;
        if (::fstat(area.Get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(area.Get(), 0700);
        UniqueFd lock(::openat(area.Get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!lock.IsOpen()) {
            if (errno == ENOENT) continue;  // the area went away with the run that held it
            return errno;
        }
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return errno;
            busy = true;
            return 0;
        }
        // The run that held the lock removes the lock file and the area before
        // it lets go: a lock on a file that is no longer at its name is no lock.
        if (!Same(area.Get(), dirFd_.Get(), kWorkAreaName) || !Same(lock.Get(), area.Get(), kLockName))
            continue;
        area_ = std::move(area);
        lock_ = std::move(lock);
        return 0;
    }
}

WorkArea::Result WorkArea::Acquire() {
    if (const int err = OpenDirectoryAt(AT_FDCWD, dir_, dirFd_); err != 0 && err != ELOOP && err != ENOTDIR)
        return Fail(err, dir_);
    // The picture directory itself may be reached through a link: only names inside it are never followed.
    if (!dirFd_.IsOpen()) {
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Fail(errno, dir_);
        dirFd_.Reset(fd);
    }
    bool shown = false;
    for (;;) {
        bool busy = false;
        if (const int err = TryLock(busy)) return Fail(err, dir_ + kWorkAreaName + "/" + kLockName);
        if (!busy) break;
        if (ctx_.plan.options.SkipBusyDirectories || ctx_.state.AbortRequested) return Result::Busy;
        if (!shown) {
            ShowMessage(ctx_.status, {RunMessageKind::Waiting, 0, dir_});
            shown = true;
        }
        ctx_.status.ProcessMessages();
        const timespec step{0, kWaitStepNs};
        ::nanosleep(&step, nullptr);
    }

    FinishLeftovers();

    std::string path = dir_ + kWorkAreaName + "/" + kWorkPrefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return Fail(errno, path);
    workName_ = path.substr(path.rfind('/') + 1);
    if (const int err = OpenDirectoryAt(area_.Get(), workName_, work_)) return Fail(err, path);
    workPath_ = path + "/";
    return Result::Ready;
}

void WorkArea::FinishLeftovers() {
    for (const std::string& name : ListNames(area_.Get())) {
        if (name.rfind(kWorkPrefix, 0) != 0) continue;
        struct stat st;
        if (StatAt(area_.Get(), name, st) != 0 || !S_ISDIR(st.st_mode)) continue;
        FinishLeftover(name);
    }
}

void WorkArea::FinishLeftover(const std::string& name) {
    UniqueFd work;
    if (OpenDirectoryAt(area_.Get(), name, work) != 0) return;
    if (const std::optional<CommitJournal> journal = CommitJournal::Read(work.Get()))
        journal->Replay(dirFd_.Get(), work.Get(), dir_);  // throws when it cannot finish
    DropLeftoverPlaceholder(dirFd_.Get(), work.Get());
    RemoveTreeAt(area_.Get(), name);
}

void WorkArea::Release() {
    if (work_.IsOpen()) {
        work_.Reset();
        if (!keep_) RemoveTreeAt(area_.Get(), workName_);
    }
    if (lock_.IsOpen()) {
        // Removed while still held (see TryLock); an area holding anything else stays.
        RemoveFileAt(area_.Get(), kLockName);
        RemoveDirectoryAt(dirFd_.Get(), kWorkAreaName);
        lock_.Reset();
    }
    area_.Reset();
}

}  // namespace vellumar
