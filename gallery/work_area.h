// The work area of a run in a picture directory: the directory ".vellumar"
// beside the pictures, holding the lock that lets one run at a time work in
// the directory, and the run's private work directory (made with mkdtemp) for
// every file that is not finished yet: the thumbnail and converter work files,
// the staged thumbnails and pages, and the commit journal. The work directory
// is removed when the run ends; one left by a killed run is finished (its
// journal replayed) or undone (its staged files dropped) by the next run that
// takes the lock, before that run lists the pictures.
#pragma once

#include <string>

#include "base/file_at.h"

namespace vellumar {

struct RunContext;

// The area directory's name in the picture directory; the candidate filter
// never takes a directory for a picture.
inline constexpr const char* kWorkAreaName = ".vellumar";

class WorkArea {
  public:
    enum class Result {
        Ready,   // locked, leftovers finished, work directory made
        Busy,    // another run holds the directory and this run does not wait (or was aborted while waiting)
        Failed,  // error() holds the errno value
    };

    WorkArea(RunContext& ctx, const std::string& dir);
    ~WorkArea();  // removes the work directory (unless a commit must be replayed) and the lock
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // Takes the lock, waiting for another run that holds it (the message line
    // says so; Abort ends the wait) unless the run skips busy directories;
    // then finishes what killed runs left and makes the work directory.
    // Throws InOutError when a leftover commit cannot be finished.
    Result Acquire();
    int Error() const { return error_; }
    // The path that Error() concerns.
    const std::string& ErrorPath() const { return errorPath_; }

    const std::string& Dir() const { return dir_; }
    int DirFd() const { return dirFd_.Get(); }
    int WorkFd() const { return work_.Get(); }
    // The work directory's path, ending with "/".
    const std::string& WorkPath() const { return workPath_; }
    // A commit stopped between its first and last rename: the work directory
    // stays for the next run to finish it.
    void KeepForReplay() { keep_ = true; }

  private:
    Result Fail(int err, const std::string& path);
    int TryLock(bool& busy);
    void FinishLeftovers();
    void FinishLeftover(const std::string& name);
    void Release();

    RunContext& ctx_;
    const std::string dir_;
    UniqueFd dirFd_;
    UniqueFd area_;
    UniqueFd lock_;
    UniqueFd work_;
    std::string workName_;
    std::string workPath_;
    int error_ = 0;
    std::string errorPath_;
    bool keep_ = false;
};

}  // namespace vellumar
