#include "gallery/page_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "base/errors.h"
#include "base/file_at.h"
#include "base/text_file.h"
#include "gallery/work_area.h"
#include "model/settings.h"

namespace vellumar {

namespace {

constexpr const char* kPageWork = "page";
constexpr const char* kPlaceholder = "placeholder";
// The reserved page's name, NUL, and the placeholder's device and inode: what
// the next run needs to tell the placeholder from a page or a user's file.
constexpr const char* kPlaceholderRecord = "placeholder-name";
constexpr const char* kJournal = "journal";
constexpr const char* kJournalNew = "journal.new";
constexpr const char* kBrokenDirName = "broken";
constexpr size_t kMaxRecord = 4096;

std::string PlaceholderRecord(const std::string& name, const struct stat& st) {
    return name + '\0' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino);
}

// Failures that say nothing about the one file concerned: the commit cannot
// go on, and a later run must finish it.
bool IsDeviceFailure(int err) { return err == ENOSPC || err == EDQUOT || err == EIO || err == ENOMEM; }

std::string PlacePath(const std::string& dirPath, const std::string& thumbDir, CommitPlace place,
                      const std::string& name) {
    switch (place) {
        case CommitPlace::Dir:
            return dirPath + name;
        case CommitPlace::Thumbs:
            return dirPath + thumbDir + "/" + name;
        case CommitPlace::Broken:
            return dirPath + kBrokenDirName + "/" + name;
        case CommitPlace::Work:
            break;
    }
    return dirPath + kWorkAreaName + "/" + name;
}

// The directories a journal's steps name, opened on first use. A ThumbDir or
// "broken" that is missing, not a directory or a symbolic link has none: its
// steps are skipped ("broken" is made when missing).
class Places {
  public:
    Places(int dirFd, int workFd, const std::string& thumbDir)
        : dir_(dirFd), work_(workFd), thumbDir_(thumbDir) {}

    int Fd(CommitPlace place) {
        switch (place) {
            case CommitPlace::Dir:
                return dir_;
            case CommitPlace::Work:
                return work_;
            case CommitPlace::Thumbs:
                if (!thumbsTried_) {
                    thumbsTried_ = true;
                    thumbsError_ = OpenDirectoryAt(dir_, thumbDir_, thumbs_);
                }
                return thumbs_.Get();
            case CommitPlace::Broken:
                if (!brokenTried_) {
                    brokenTried_ = true;
                    brokenError_ = OpenDirectoryAt(dir_, kBrokenDirName, broken_);
                    if (brokenError_ == ENOENT && (brokenError_ = MakeDirectoryAt(dir_, kBrokenDirName)) == 0)
                        brokenError_ = OpenDirectoryAt(dir_, kBrokenDirName, broken_);
                }
                return broken_.Get();
        }
        return -1;
    }
    // Why Fd gave no directory.
    int Error(CommitPlace place) const {
        const int err = place == CommitPlace::Thumbs ? thumbsError_ : brokenError_;
        return err != 0 ? err : ENOENT;
    }

  private:
    int dir_, work_;
    const std::string& thumbDir_;
    bool thumbsTried_ = false, brokenTried_ = false;
    int thumbsError_ = 0, brokenError_ = 0;
    UniqueFd thumbs_, broken_;
};

}  // namespace

std::vector<int> ApplyJournal(int dirFd, int workFd, const std::string& dirPath,
                              const CommitJournal& journal) {
    Places places(dirFd, workFd, journal.thumbDir);
    std::vector<int> results;
    results.reserve(journal.steps.size());
    bool first = true;
    for (const CommitStep& step : journal.steps) {
        // The page comes first; if it cannot be put in place, nothing else may be.
        const bool isPage = first && step.fromPlace == CommitPlace::Work && step.from == kPageWork;
        first = false;
        const int fromFd = places.Fd(step.fromPlace);
        struct stat st;
        if (fromFd < 0 || StatAt(fromFd, step.from, st) != 0) {
            results.push_back(ENOENT);  // done already, or never to be done
            continue;
        }
        const int toFd = places.Fd(step.toPlace);
        const int err = toFd < 0 ? places.Error(step.toPlace)
                                 : (step.replace ? ReplaceAt(fromFd, step.from, toFd, step.to)
                                                 : MoveNoReplaceAt(fromFd, step.from, toFd, step.to));
        results.push_back(err);
        if (err == 0) continue;
        const std::string target = PlacePath(dirPath, journal.thumbDir, step.toPlace, step.to);
        if (isPage) {
            // Nothing of the page is placed: the journal goes, and its pictures stay new.
            RemoveFileAt(workFd, kJournal);
            throw InOutError("create", target, err);
        }
        if (IsDeviceFailure(err)) throw InOutError("move", target, err);
        // A name in the way, or no place to go: the staged file is dropped (as a
        // thumbnail that finds its name taken always was); a picture stays where it is.
        if (step.fromPlace == CommitPlace::Work) RemoveFileAt(fromFd, step.from);
    }
    // The renames must be durable before the journal goes.
    SyncFile(dirFd);
    return results;
}

void DropLeftoverPlaceholder(int dirFd, int workFd) {
    std::string record;
    if (ReadFileAt(workFd, kPlaceholderRecord, kMaxRecord, record) != 0) return;
    const size_t nul = record.find('\0');
    if (nul == std::string::npos) return;
    const std::string name = record.substr(0, nul);
    struct stat st;
    if (!IsPlainName(name) || StatAt(dirFd, name, st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
    if (PlaceholderRecord(name, st) == record) RemoveFileAt(dirFd, name);
}

PageCommit::PageCommit(WorkArea& area, const TGallerySettings& settings) : area_(area), settings_(settings) {}

PageCommit::~PageCommit() { DropPlaceholder(); }

void PageCommit::DropPage() {
    if (!links_.empty() || !thumbs_.empty() || !files_.empty())
        throw std::logic_error("DropPage with files staged for the page");
    DropPlaceholder();
    RemoveFileAt(area_.WorkFd(), kPageWork);
    if (!brokenThumbs_.empty() || !brokenMoves_.empty()) Commit();
}

void PageCommit::DropPlaceholder() {
    if (pageName_.empty()) return;
    DropLeftoverPlaceholder(area_.DirFd(), area_.WorkFd());
    RemoveFileAt(area_.WorkFd(), kPlaceholderRecord);
    pageName_.clear();
}

size_t PageCommit::Add(std::vector<CommitStep>& group, CommitStep step) {
    group.push_back(std::move(step));
    std::vector<size_t>& tickets = &group == &links_          ? linkTickets_
                                   : &group == &thumbs_       ? thumbTickets_
                                   : &group == &brokenThumbs_ ? brokenThumbTickets_
                                   : &group == &brokenMoves_  ? brokenMoveTickets_
                                                              : fileTickets_;
    tickets.push_back(nextTicket_);
    return nextTicket_++;
}

int PageCommit::StepResult(size_t ticket) const {
    if (ticket < firstTicket_ || ticket - firstTicket_ >= results_.size()) return ENOENT;
    return results_[ticket - firstTicket_];
}

const std::string& PageCommit::Dir() const { return area_.Dir(); }

int PageCommit::DirFd() const { return area_.DirFd(); }

std::string PageCommit::NextName(char kind) { return std::string(1, kind) + std::to_string(++counter_); }

CommitPlace PageCommit::ThumbPlace() const {
    return settings_.ThumbDir.empty() ? CommitPlace::Dir : CommitPlace::Thumbs;
}

int PageCommit::ReservePage(const std::string& pageName) {
    DropPlaceholder();
    const int work = area_.WorkFd();
    // The placeholder is made in the work directory and linked to the page's
    // name, so that the record naming it is written before the name is taken:
    // a run killed at any point leaves nothing the next run cannot tell apart.
    struct stat st;
    if (StatAt(work, kPlaceholder, st) != 0) {
        UniqueFd fd;
        if (const int err = CreateFileAt(work, kPlaceholder, fd)) return err;
        if (::fstat(fd.Get(), &st) != 0) return errno;
    }
    const std::string record = PlaceholderRecord(pageName, st);
    RemoveFileAt(work, kPlaceholderRecord);
    if (const int err = WriteNewFileAt(work, kPlaceholderRecord, record.data(), record.size())) return err;
    int err = LinkAt(work, kPlaceholder, area_.DirFd(), pageName);
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
        // A file system without hard links: the placeholder is made at the
        // name itself and recorded right after.
        UniqueFd fd;
        err = CreateFileAt(area_.DirFd(), pageName, fd);
        if (err == 0 && ::fstat(fd.Get(), &st) == 0) {
            const std::string own = PlaceholderRecord(pageName, st);
            RemoveFileAt(work, kPlaceholderRecord);
            err = WriteNewFileAt(work, kPlaceholderRecord, own.data(), own.size());
            if (err != 0) RemoveFileAt(area_.DirFd(), pageName);
        }
    }
    if (err != 0) {
        RemoveFileAt(work, kPlaceholderRecord);
        return err;
    }
    pageName_ = pageName;
    return 0;
}

int PageCommit::OpenPageWork(TextFileWriter& writer) {
    RemoveFileAt(area_.WorkFd(), kPageWork);
    return writer.OpenNewAt(area_.WorkFd(), kPageWork, area_.Dir() + pageName_);
}

size_t PageCommit::StageThumbnail(const std::string& workName, const std::string& thumbName) {
    const int work = area_.WorkFd();
    const std::string staged = NextName('t');
    // Made durable with the page's commit.
    if (const int err = ReplaceAt(work, workName, work, staged))
        throw InOutError("write to", area_.WorkPath() + workName, err);
    return Add(thumbs_,
               CommitStep{settings_.OWriteExisting, CommitPlace::Work, staged, ThumbPlace(), thumbName});
}

size_t PageCommit::StageBrokenThumbnail(const std::string& workName, const std::string& thumbName) {
    const int work = area_.WorkFd();
    const std::string staged = NextName('b');
    if (const int err = ReplaceAt(work, workName, work, staged))
        throw InOutError("write to", area_.WorkPath() + workName, err);
    return Add(brokenThumbs_, CommitStep{false, CommitPlace::Work, staged, CommitPlace::Broken, thumbName});
}

size_t PageCommit::StageFile(const std::string& bytes, const std::string& name) {
    const std::string staged = NextName('f');
    if (const int err = WriteNewFileAt(area_.WorkFd(), staged, bytes.data(), bytes.size()))
        throw InOutError("write to", area_.WorkPath() + staged, err);
    return Add(files_, CommitStep{true, CommitPlace::Work, staged, ThumbPlace(), name});
}

size_t PageCommit::StageDirFile(const std::string& bytes, const std::string& name, bool replace) {
    const std::string staged = NextName('f');
    if (const int err = WriteNewFileAt(area_.WorkFd(), staged, bytes.data(), bytes.size()))
        throw InOutError("write to", area_.WorkPath() + staged, err);
    return Add(files_, CommitStep{replace, CommitPlace::Work, staged, CommitPlace::Dir, name});
}

size_t PageCommit::StageBrokenMove(const std::string& pictureName) {
    return Add(brokenMoves_,
               CommitStep{false, CommitPlace::Dir, pictureName, CommitPlace::Broken, pictureName});
}

int PageCommit::OpenLinkPageWork(const std::string& linkName, const std::string& shownPath,
                                 TextFileWriter& writer) {
    const std::string staged = NextName('l');
    const int err = writer.OpenNewAt(area_.WorkFd(), staged, shownPath);
    if (err == 0) Add(links_, CommitStep{true, CommitPlace::Work, staged, ThumbPlace(), linkName});
    return err;
}

void PageCommit::Commit() {
    CommitJournal journal;
    journal.thumbDir = settings_.ThumbDir;
    if (!pageName_.empty())
        journal.steps.push_back(CommitStep{true, CommitPlace::Work, kPageWork, CommitPlace::Dir, pageName_});
    // Each step's ticket, in the journal's order (the page has none).
    std::vector<size_t> order;
    for (auto* tickets :
         {&linkTickets_, &thumbTickets_, &brokenThumbTickets_, &brokenMoveTickets_, &fileTickets_}) {
        order.insert(order.end(), tickets->begin(), tickets->end());
        tickets->clear();
    }
    for (auto* group : {&links_, &thumbs_, &brokenThumbs_, &brokenMoves_, &files_}) {
        journal.steps.insert(journal.steps.end(), group->begin(), group->end());
        group->clear();
    }
    const size_t pageSteps = pageName_.empty() ? 0 : 1;
    const int work = area_.WorkFd();
    const std::string bytes = FormatJournal(journal);
    RemoveFileAt(work, kJournalNew);
    // Every staged file durable before the journal that names it: one sync
    // for the file system instead of one per thumbnail and link page.
    int err = SyncFileSystem(work);
    if (err == 0) err = WriteNewFileAt(work, kJournalNew, bytes.data(), bytes.size());
    if (err == 0) err = ReplaceAt(work, kJournalNew, work, kJournal);
    if (err == 0) err = SyncFile(work);
    if (err != 0) throw InOutError("write to", area_.WorkPath() + kJournal, err);

    std::vector<int> results;
    try {
        results = ApplyJournal(area_.DirFd(), work, area_.Dir(), journal);
    } catch (...) {
        struct stat st;
        if (StatAt(work, kJournal, st) == 0) {
            area_.KeepForReplay();  // the next run finishes the renames
            pageName_.clear();
        } else {
            DropPlaceholder();
        }
        throw;
    }
    pageName_.clear();
    RemoveFileAt(work, kPlaceholderRecord);
    RemoveFileAt(work, kJournal);
    // The groups interleave their tickets: the results are kept by ticket.
    firstTicket_ = nextTicket_;
    for (const size_t t : order) firstTicket_ = std::min(firstTicket_, t);
    results_.assign(nextTicket_ - firstTicket_, ENOENT);
    for (size_t i = 0; i < order.size(); ++i) results_[order[i] - firstTicket_] = results[i + pageSteps];
}

}  // namespace vellumar
