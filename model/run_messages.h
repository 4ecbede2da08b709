// The status line's messages as facts of the run: the pass and the driver say
// what happened (RunMessage), and the words are formed here, in one place, for
// the status line of the window and of the batch program alike.
#pragma once

#include <string>

namespace vellumar {

class StatusView;

enum class RunMessageKind {
    Counting,       // "Counting Pictures": the run counts the pictures of its directories
    CreatingList,   // "Creating picture list": a directory is listed
    PicturesFound,  // "<count> pictures found, indexing."
    NoNewPictures,  // "No new pictures found."
    PagesCreated,   // "Done, <count> new page(s) created." (a directory's pass, or the run)
    Busy,           // "Skipped, another run is working in <dir>"
    Waiting,        // "Waiting for another run in <dir>"
    Aborting,       // "Aborting"
};

struct RunMessage {
    RunMessageKind kind = RunMessageKind::Counting;
    int count = 0;    // PicturesFound, PagesCreated
    std::string dir;  // Busy, Waiting (ends with "/")
};

// The message's words.
std::string RunMessageText(const RunMessage& message);

// Shows the message on the status line.
void ShowMessage(StatusView& status, const RunMessage& message);

}  // namespace vellumar
