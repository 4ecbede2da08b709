/*
 * ShowMessage runs a message through RunMessageText, which picks the sentence by kind and reads
 * count or dir only for the kinds that use them, then hands the words to the StatusView.
 */
#include "model/run_messages.h"

#include "model/status_view.h"

namespace vellumar {

std::string RunMessageText(const RunMessage& m) {
    switch (m.kind) {
        case RunMessageKind::Counting:
            return "Counting Pictures";
        case RunMessageKind::CreatingList:
            return "Creating picture list";
        case RunMessageKind::PicturesFound:
            return std::to_string(m.count) + " pictures found, indexing.";
        case RunMessageKind::NoNewPictures:
            return "No new pictures found.";
        case RunMessageKind::PagesCreated:
            return "Done, " + std::to_string(m.count) + " new page(s) created.";
        case RunMessageKind::Busy:
            return "Skipped, another run is working in " + m.dir;
        case RunMessageKind::Waiting:
            return "Waiting for another run in " + m.dir;
        case RunMessageKind::Aborting:
            return "Aborting";
    }
    // A kind outside the enum gives an empty text, which ShowMessage still sends to the status
    // line.
    return "";
}

void ShowMessage(StatusView& status, const RunMessage& message) {
    status.SetMessage(RunMessageText(message));
}

}  // namespace vellumar
