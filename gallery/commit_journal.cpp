#include "gallery/commit_journal.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/errors.h"
#include "base/file_at.h"

namespace vellumar {

namespace {

constexpr std::string_view kMagic = "vellumar-journal-1";
constexpr char kEnd = 'E';
constexpr const char* kJournalNewName = "journal.new";
constexpr const char* kBrokenDirName = "broken";
// No journal of real pages comes near this; a larger file is not read.
constexpr size_t kMaxJournalBytes = 64u << 20;

// Failures that say nothing about the one file concerned: the commit cannot
// go on, and a later run must finish it.
bool IsDeviceFailure(int err) { return err == ENOSPC || err == EDQUOT || err == EIO || err == ENOMEM; }

// Where a step's target is, for messages. (No step goes to the work
// directory: ParseJournal refuses one and no stager makes one.)
std::string PlacePath(const std::string& dirPath, const std::string& thumbDir, CommitPlace place,
                      const std::string& name) {
    switch (place) {
        case CommitPlace::Thumbs:
            return dirPath + thumbDir + "/" + name;
        case CommitPlace::Broken:
            return dirPath + kBrokenDirName + "/" + name;
        case CommitPlace::Dir:
        case CommitPlace::Work:
            break;
    }
    return dirPath + name;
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

bool IsPlace(char c) { return c == 'w' || c == 'd' || c == 't' || c == 'b'; }

// Reads up to the next NUL; false when there is none.
bool TakeField(std::string_view& rest, std::string_view& field) {
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return false;
    field = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
    return true;
}

}  // namespace

std::string FormatJournal(const CommitJournal& journal) {
    std::string out(kMagic);
    out += '\0';
    out += journal.thumbDir;
    out += '\0';
    for (const CommitStep& s : journal.steps) {
        out += s.replace ? 'R' : 'M';
        out += static_cast<char>(s.fromPlace);
        out += s.from;
        out += '\0';
        out += static_cast<char>(s.toPlace);
        out += s.to;
        out += '\0';
    }
    out += kEnd;
    out += '\0';
    return out;
}

std::optional<CommitJournal> ParseJournal(std::string_view bytes) {
    std::string_view field;
    if (!TakeField(bytes, field) || field != kMagic) return std::nullopt;
    CommitJournal journal;
    if (!TakeField(bytes, field)) return std::nullopt;
    journal.thumbDir = std::string(field);
    if (!journal.thumbDir.empty() && !IsPlainName(journal.thumbDir)) return std::nullopt;
    for (;;) {
        if (!TakeField(bytes, field) || field.empty()) return std::nullopt;
        if (field.size() == 1 && field[0] == kEnd) break;
        CommitStep step;
        if ((field[0] != 'R' && field[0] != 'M') || field.size() < 2 || !IsPlace(field[1]))
            return std::nullopt;
        step.replace = field[0] == 'R';
        step.fromPlace = static_cast<CommitPlace>(field[1]);
        step.from = std::string(field.substr(2));
        if (!TakeField(bytes, field) || field.empty() || !IsPlace(field[0])) return std::nullopt;
        step.toPlace = static_cast<CommitPlace>(field[0]);
        step.to = std::string(field.substr(1));
        if (!IsPlainName(step.from) || !IsPlainName(step.to)) return std::nullopt;
        if (step.toPlace == CommitPlace::Work) return std::nullopt;
        if ((step.fromPlace == CommitPlace::Thumbs || step.toPlace == CommitPlace::Thumbs) &&
            journal.thumbDir.empty())
            return std::nullopt;
        journal.steps.push_back(std::move(step));
    }
    if (!bytes.empty()) return std::nullopt;
    return journal;
}

int CommitJournal::Write(int workFd) const {
    const std::string bytes = FormatJournal(*this);
    RemoveFileAt(workFd, kJournalNewName);
    // Every staged file durable before the journal that names it: one sync
    // for the file system instead of one per thumbnail and link page.
    int err = SyncFileSystem(workFd);
    if (err == 0) err = WriteNewFileAt(workFd, kJournalNewName, bytes.data(), bytes.size());
    if (err == 0) err = ReplaceAt(workFd, kJournalNewName, workFd, kJournalName);
    if (err == 0) err = SyncFile(workFd);
    return err;
}

std::optional<CommitJournal> CommitJournal::Read(int workFd) {
    std::string bytes;
    if (ReadFileAt(workFd, kJournalName, kMaxJournalBytes, bytes) != 0) return std::nullopt;
    return ParseJournal(bytes);
}

bool CommitJournal::IsIn(int workFd) {
    struct stat st;
    return StatAt(workFd, kJournalName, st) == 0;
}

void CommitJournal::Remove(int workFd) { RemoveFileAt(workFd, kJournalName); }

std::vector<int> CommitJournal::Replay(int dirFd, int workFd, const std::string& dirPath) const {
    const CommitJournal& journal = *this;
    Places places(dirFd, workFd, journal.thumbDir);
    std::vector<int> results;
    results.reserve(journal.steps.size());
    bool first = true;
    for (const CommitStep& step : journal.steps) {
        // The page comes first; if it cannot be put in place, nothing else may be.
        const bool isPage = first && step.fromPlace == CommitPlace::Work && step.from == kPageWorkName;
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
            Remove(workFd);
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

}  // namespace vellumar
