/*
 * Puts an index page and the files that go with it in place through one journal of renames.
 * ReservePage takes the page's name with an empty placeholder, OpenPageWork opens the page's text
 * in the work directory, and the Stage methods and OpenLinkPageWork queue steps that wait there.
 * Commit writes the journal, replays it and keeps each step's result under its ticket. DropPage
 * gives the page up instead, and the destructor frees a name still reserved. The work directory
 * also holds the placeholder's record, by which a later run can clear up after one that was cut
 * off.
 */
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

constexpr const char* kPlaceholder = "placeholder";
// The reserved page's name, NUL, and the placeholder's device and inode: what
// the next run needs to tell the placeholder from a page or a user's file.
constexpr const char* kPlaceholderRecord = "placeholder-name";
constexpr size_t kMaxRecord = 4096;

// A file name cannot hold NUL, so the first NUL in the record ends the name, whatever other
// characters the name has.
std::string PlaceholderRecord(const std::string& name, const struct stat& st) {
    return name + '\0' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino);
}

}  // namespace

void DropLeftoverPlaceholder(int dirFd, int workFd) {
    std::string record;
    if (ReadFileAt(workFd, kPlaceholderRecord, kMaxRecord, record) != 0) return;
    const size_t nul = record.find('\0');
    if (nul == std::string::npos) return;
    const std::string name = record.substr(0, nul);
    struct stat st;
    // Only an empty regular file can be the placeholder; the comparison below also wants the
    // recorded device and inode, so another empty file that took the name stays.
    if (!IsPlainName(name) || StatAt(dirFd, name, st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
    if (PlaceholderRecord(name, st) == record) RemoveFileAt(dirFd, name);
}

PageCommit::PageCommit(WorkArea& area, const TGallerySettings& settings) : area_(area), settings_(settings) {}

PageCommit::~PageCommit() { DropPlaceholder(); }

// Gives up the page but still commits the broken thumbnails and moves already staged. The check
// comes first, so a throw leaves everything as it was; with the placeholder dropped, pageName_ is
// empty and Commit adds no step for the page.
void PageCommit::DropPage() {
    for (const Staged& s : staged_)
        if (s.group != Group::BrokenThumb && s.group != Group::BrokenMove)
            throw std::logic_error("DropPage with files staged for the page");
    DropPlaceholder();
    RemoveFileAt(area_.WorkFd(), kPageWorkName);
    if (!staged_.empty()) Commit();
}

void PageCommit::DropPlaceholder() {
    if (pageName_.empty()) return;
    // The file goes before its record: a run stopped between the two leaves a record naming
    // nothing, while the other order would leave a placeholder that cannot be recognised.
    DropLeftoverPlaceholder(area_.DirFd(), area_.WorkFd());
    RemoveFileAt(area_.WorkFd(), kPlaceholderRecord);
    pageName_.clear();
}

size_t PageCommit::Add(Group group, CommitStep step) {
    staged_.push_back(Staged{group, std::move(step), nextTicket_});
    return nextTicket_++;
}

// Knows the last finished commit only; a ticket from an earlier one, or one not yet committed,
// gives ENOENT. With firstTicket_ 5 and three results, ticket 6 reads results_[1] and ticket 8 is
// out of range.
int PageCommit::StepResult(size_t ticket) const {
    if (ticket < firstTicket_ || ticket - firstTicket_ >= results_.size()) return ENOENT;
    return results_[ticket - firstTicket_];
}

const std::string& PageCommit::Dir() const { return area_.Dir(); }

int PageCommit::DirFd() const { return area_.DirFd(); }

// The counter is shared by all kinds and never reset, so staged names differ for as long as this
// object lives: "t1", "f2", "t3".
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
    // The placeholder in the work directory is used again for later pages, each name being one
    // more hard link to the same inode; that is why EMLINK also leads to the fallback below.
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
            // Without a record no later run could tell this empty file from a user's, so the name
            // is given back at once.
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
    RemoveFileAt(area_.WorkFd(), kPageWorkName);
    // The page's final path is passed along with the work name, so ReservePage must have set
    // pageName_ before this.
    return writer.OpenNewAt(area_.WorkFd(), kPageWorkName, area_.Dir() + pageName_);
}

size_t PageCommit::StageThumbnail(const std::string& workName, const std::string& thumbName) {
    const int work = area_.WorkFd();
    // Moving the file to a name of its own frees workName for the next picture while this one
    // waits for the commit.
    const std::string staged = NextName('t');
    // Made durable with the page's commit.
    if (const int err = ReplaceAt(work, workName, work, staged))
        throw InOutError("write to", area_.WorkPath() + workName, err);
    return Add(Group::Thumb,
               CommitStep{settings_.OWriteExisting, CommitPlace::Work, staged, ThumbPlace(), thumbName});
}

size_t PageCommit::StageBrokenThumbnail(const std::string& workName, const std::string& thumbName) {
    const int work = area_.WorkFd();
    const std::string staged = NextName('b');
    if (const int err = ReplaceAt(work, workName, work, staged))
        throw InOutError("write to", area_.WorkPath() + workName, err);
    return Add(Group::BrokenThumb,
               CommitStep{false, CommitPlace::Work, staged, CommitPlace::Broken, thumbName});
}

size_t PageCommit::StageFile(const std::string& bytes, const std::string& name) {
    const std::string staged = NextName('f');
    if (const int err = WriteNewFileAt(area_.WorkFd(), staged, bytes.data(), bytes.size()))
        throw InOutError("write to", area_.WorkPath() + staged, err);
    return Add(Group::File, CommitStep{true, CommitPlace::Work, staged, ThumbPlace(), name});
}

size_t PageCommit::StageDirFile(const std::string& bytes, const std::string& name, bool replace) {
    const std::string staged = NextName('f');
    if (const int err = WriteNewFileAt(area_.WorkFd(), staged, bytes.data(), bytes.size()))
        throw InOutError("write to", area_.WorkPath() + staged, err);
    return Add(Group::File, CommitStep{replace, CommitPlace::Work, staged, CommitPlace::Dir, name});
}

// Unlike the other steps this one has no copy in the work directory: the picture itself stays in
// its directory until the commit moves it.
size_t PageCommit::StageBrokenMove(const std::string& pictureName) {
    return Add(Group::BrokenMove,
               CommitStep{false, CommitPlace::Dir, pictureName, CommitPlace::Broken, pictureName});
}

int PageCommit::OpenLinkPageWork(const std::string& linkName, const std::string& shownPath,
                                 TextFileWriter& writer) {
    const std::string staged = NextName('l');
    const int err = writer.OpenNewAt(area_.WorkFd(), staged, shownPath);
    // The step is staged as soon as the file opens, before any text is in it, so the writer must
    // be finished before Commit; a failed open stages nothing.
    if (err == 0) Add(Group::Link, CommitStep{true, CommitPlace::Work, staged, ThumbPlace(), linkName});
    return err;
}

void PageCommit::Commit() {
    CommitJournal journal;
    journal.thumbDir = settings_.ThumbDir;
    if (!pageName_.empty())
        journal.steps.push_back(
            CommitStep{true, CommitPlace::Work, kPageWorkName, CommitPlace::Dir, pageName_});
    const size_t pageSteps = journal.steps.size();
    // The groups in their order, each in the order it was staged.
    std::stable_sort(staged_.begin(), staged_.end(),
                     [](const Staged& a, const Staged& b) { return a.group < b.group; });
    std::vector<size_t> order;  // each step's ticket, in the journal's order (the page has none)
    for (Staged& s : staged_) {
        journal.steps.push_back(std::move(s.step));
        order.push_back(s.ticket);
    }
    // The steps have been moved out, so the list is emptied even if the journal cannot be written;
    // a later Commit does not try them again.
    staged_.clear();
    const int work = area_.WorkFd();
    // The journal must be down before the first rename, since it is what lets an interrupted
    // replay be finished.
    if (const int err = journal.Write(work))
        throw InOutError("write to", area_.WorkPath() + kJournalName, err);

    std::vector<int> results;
    try {
        results = journal.Replay(area_.DirFd(), work, area_.Dir());
    } catch (...) {
        // With the journal still there the next run completes the work, so the page name is
        // forgotten and the destructor leaves the placeholder and its record alone. Without it
        // nothing will finish the page, and the name is freed here.
        if (CommitJournal::IsIn(work)) {
            area_.KeepForReplay();  // the next run finishes the renames
            pageName_.clear();
        } else {
            DropPlaceholder();
        }
        throw;
    }
    pageName_.clear();
    RemoveFileAt(work, kPlaceholderRecord);
    // Removed only after the replay has returned, because a journal left behind means renames
    // still to be done.
    CommitJournal::Remove(work);
    // The groups interleave their tickets: the results are kept by ticket.
    firstTicket_ = nextTicket_;
    // A commit without staged steps leaves firstTicket_ at nextTicket_ and the results empty, so
    // older tickets give ENOENT.
    for (const size_t t : order) firstTicket_ = std::min(firstTicket_, t);
    results_.assign(nextTicket_ - firstTicket_, ENOENT);
    // The page's step comes first in the journal and has no ticket, hence the shift. With a page
    // and order 4, 6, 5, ticket 5 is at i = 2: results[3] goes to results_[1].
    for (size_t i = 0; i < order.size(); ++i) results_[order[i] - firstTicket_] = results[i + pageSteps];
}

}  // namespace vellumar
