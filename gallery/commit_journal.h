// The journal of one page commit: the renames that put a page and everything
// its pictures need into their final places, written before the first of them
// and replayed by the next run when a run ended in the middle of them.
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

struct CommitJournal {
    std::string thumbDir;  // ThumbDir of the run that wrote it ("" for none)
    std::vector<CommitStep> steps;

    bool operator==(const CommitJournal&) const = default;
};

// The journal's bytes: NUL-separated records, so that any file name fits.
std::string FormatJournal(const CommitJournal& journal);

// The journal in bytes, or none when they are not a whole journal (cut short,
// damaged, or naming anything but plain names in the known places).
std::optional<CommitJournal> ParseJournal(std::string_view bytes);

}  // namespace vellumar
