/*
 * Pins the sentence shown for each kind of run message, first as returned by RunMessageText and
 * then as ShowMessage hands it to a status view.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/run_messages.h"
#include "tests/support/fakes.h"

namespace vellumar::test {
namespace {

// The status line's words for each fact, as the window and the batch program show them.
TEST(RunMessages, EachFactHasItsWords) {
    struct Case {
        RunMessage message;
        const char* text;
    };
    // The number fills the counts and the text names the directory; the other kinds leave both at
    // zero and empty. Zero pages keeps the "Done" sentence and does not turn into "No new pictures
    // found."
    const Case cases[] = {
        {{RunMessageKind::Counting, 0, {}}, "Counting Pictures"},
        {{RunMessageKind::CreatingList, 0, {}}, "Creating picture list"},
        {{RunMessageKind::PicturesFound, 12, {}}, "12 pictures found, indexing."},
        {{RunMessageKind::NoNewPictures, 0, {}}, "No new pictures found."},
        {{RunMessageKind::PagesCreated, 0, {}}, "Done, 0 new page(s) created."},
        {{RunMessageKind::PagesCreated, 3, {}}, "Done, 3 new page(s) created."},
        {{RunMessageKind::Busy, 0, "/p/a/"}, "Skipped, another run is working in /p/a/"},
        {{RunMessageKind::Waiting, 0, "/p/a/"}, "Waiting for another run in /p/a/"},
        {{RunMessageKind::Aborting, 0, {}}, "Aborting"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunMessageText(c.message), c.text);
        FakeStatusView status;
        ShowMessage(status, c.message);
        // Comparing the whole event list also proves that one message causes one event and nothing
        // else.
        EXPECT_EQ(status.events, std::vector<std::string>{std::string("message ") + c.text});
    }
}

}  // namespace
}  // namespace vellumar::test
