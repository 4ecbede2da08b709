// The journal of one page commit: the renames that put a page and everything
// its pictures need into their final places, written before the first of them
// and replayed by the next run when a run ended in the middle of them. It owns
// its file in the run's work directory, the order in which what it names is
// made durable, and its replay.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumar {

// The directories a step names its files in.
enum class CommitPlace : char {
    Work = 'w',    // the run's private work directory
    Dir = 'd',     // the picture directory
    Thumbs = 't',  // the thumbnail sub-directory (ThumbDir)
    Broken = 'b',  // "broken" in the picture directory
};

struct CommitStep {
    bool replace = false;  // true: the target name is replaced; false: a taken name is left alone
    CommitPlace fromPlace = CommitPlace::Work;
    std::string from;  // a plain name in fromPlace
    CommitPlace toPlace = CommitPlace::Dir;
    std::string to;  // a plain name in toPlace

    bool operator==(const CommitStep&) const = default;
};

// The work file of the page a commit puts in place; when a journal holds it,
// it is its first step.
inline constexpr const char* kPageWorkName = "page";

struct CommitJournal {
    std::string thumbDir;  // ThumbDir of the run that wrote it ("" for none)
    std::vector<CommitStep> steps;

    bool operator==(const CommitJournal&) const = default;

    // Makes every file staged in the work directory workFd durable (one sync
    // of the file system), then writes the journal there under a new name,
    // renames it into place and syncs the directory: the journal names
    // nothing that a crash could lose. 0 or the errno value.
    int Write(int workFd) const;
    // The journal the work directory holds; none when it holds none, or none whole.
    static std::optional<CommitJournal> Read(int workFd);
    // True while the work directory holds a journal (whole or not).
    static bool IsIn(int workFd);
    // Removes it: the commit is over.
    static void Remove(int workFd);

    // Carries out the steps that are not done yet, in the picture directory
    // dirFd (dirPath, ending with "/", for the messages) with the work
    // directory workFd; the errno value of each step (0 when it is done,
    // ENOENT when its file is gone), then syncs the picture directory. A page
    // that cannot be put in place removes the journal (its pictures stay new)
    // and throws InOutError, as does a rename that fails for want of space.
    std::vector<int> Replay(int dirFd, int workFd, const std::string& dirPath) const;
};

// Where the journal lives in a work directory, for messages.
inline constexpr const char* kJournalName = "journal";

// The journal's bytes: NUL-separated records, so that any file name fits.
std::string FormatJournal(const CommitJournal& journal);

// The journal in bytes, or none when they are not a whole journal (cut short,
// damaged, or naming anything but plain names in the known places).
std::optional<CommitJournal> ParseJournal(std::string_view bytes);

}  // namespace vellumar
