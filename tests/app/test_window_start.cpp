/*
 * Checks what the window program decides around a run without opening a window. The start check
 * and the exit status are called with plain values, so their tests need neither a display nor a
 * change to the environment. The box test puts AutoRunBoxes between the caller and a recording
 * fake, then compares two records: what the fake was shown and what reached a temporary stream. In
 * each mode one of the two must stay empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/auto_run_boxes.h"
#include "app/run_driver.h"
#include "app/window_start.h"
#include "tests/support/fakes.h"

namespace vellumar {
namespace {

// Help and version requests are settled ahead of the display check: "/CFG x.cfg --help" with all
// three display values null gives Help, while an empty argument list with the same values gives
// NoDisplay. Help also wins over version when both are given, even if -V comes first.
TEST(WindowStart, HelpVersionAndTheDisplayCheck) {
    struct Case {
        std::vector<std::string> args;
        const char* display;
        const char* wayland;
        const char* qpa;
        WindowStart start;
    };
    const Case cases[] = {
        {{}, ":0", nullptr, nullptr, WindowStart::Window},
        {{}, nullptr, "wayland-0", nullptr, WindowStart::Window},
        {{}, nullptr, nullptr, "offscreen", WindowStart::Window},
        {{"-platform", "offscreen"}, nullptr, nullptr, nullptr, WindowStart::Window},
        {{"/AUTO", "--platform", "vnc"}, nullptr, nullptr, nullptr, WindowStart::Window},
        {{}, nullptr, nullptr, nullptr, WindowStart::NoDisplay},
        {{}, "", "", "", WindowStart::NoDisplay},  // empty values count as unset
        {{"/AUTO", "-platform"}, nullptr, nullptr, nullptr, WindowStart::NoDisplay},  // no name after it
        {{"/CFG", "x.cfg", "--help"}, nullptr, nullptr, nullptr, WindowStart::Help},  // no display needed
        {{"-h"}, ":0", nullptr, nullptr, WindowStart::Help},
        {{"--version"}, nullptr, nullptr, nullptr, WindowStart::Version},
        {{"-V", "--help"}, nullptr, nullptr, nullptr, WindowStart::Help},
        {{"--HELP"}, nullptr, nullptr, nullptr, WindowStart::NoDisplay},  // options are case-sensitive
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(CheckWindowStart(c.args, c.display, c.wayland, c.qpa), c.start);
    }
    EXPECT_EQ(WindowVersionText(), "vellumar 1.30");
    // Only fragments of the longer texts are compared, so their wording may change as long as
    // these parts stay in.
    EXPECT_NE(NoDisplayText().find("vellumar-batch"), std::string::npos);
    EXPECT_EQ(NoDisplayText().find('\n'), std::string::npos);  // one line
    for (const char* part : {"/CFG FILE", "/DEBUG", "/AUTO", "--jobs N", "--help", "--version", "Exit status",
                             "QT_QPA_PLATFORM", "exits with status 2"})
        EXPECT_NE(WindowHelpText().find(part), std::string::npos) << part;
}

// NotStarted decides the status before the error count does: with one error box it is still 2, not
// 3. A completed run with an error box shares status 3 with a failed one, and an aborted run
// without errors counts as success.
TEST(WindowStart, AutoRunExitStatus) {
    EXPECT_EQ(AutoRunExitStatus(RunEnd::Completed, 0), 0);
    EXPECT_EQ(AutoRunExitStatus(RunEnd::Aborted, 0), 0);
    EXPECT_EQ(AutoRunExitStatus(RunEnd::NotStarted, 1), 2);
    EXPECT_EQ(AutoRunExitStatus(RunEnd::Failed, 1), 3);
    EXPECT_EQ(AutoRunExitStatus(RunEnd::Completed, 1), 3);  // an error box during the run
}

// Attended, every box is shown and nothing else is written. Unattended, no box
// is shown (none would be answered): each text goes to standard error, one
// line each, a question gets "No", and the errors are counted all the same.
TEST(AutoRunBoxes, UnattendedBoxesAreToldNotShown) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        test::FakeMessageBoxes shown;
        shown.confirmAnswer = false;
        AutoRunBoxes boxes(shown, unattended, err);
        boxes.Warning("Old configuration file, it is ignored.");
        boxes.Error("Header file not found.");
        boxes.ErrorBox("Cannot open \"/x\": No such file or directory");
        shown.confirmAnswer = true;  // what the user would say; unattended, nobody does
        // The fake now says yes, so a false answer in the unattended pass can only come from
        // AutoRunBoxes itself.
        EXPECT_EQ(boxes.Confirm("Go on?"), !unattended);
        // Error and ErrorBox count, Warning and Confirm do not, which makes two in both modes.
        EXPECT_EQ(boxes.ErrorBoxes(), 2);
        // The parentheses around the second vector keep the macro from splitting its braced list
        // at the commas. The ErrorBox text goes in without a final full stop and is expected with
        // one.
        EXPECT_EQ(
            shown.shown,
            unattended
                ? std::vector<std::string>{}
                : (std::vector<std::string>{
                      "Warning: Old configuration file, it is ignored.", "Error: Header file not found.",
                      "ErrorBox: Cannot open \"/x\": No such file or directory.", "Confirm: Go on?"}));
        // A stream that was just written must be repositioned before it is read; this also goes
        // back to its first byte. The string is then cut to the count read, which is 0 when
        // attended.
        std::rewind(err);
        std::string written(4096, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), err));
        std::fclose(err);
        EXPECT_EQ(written, unattended ? "vellumar: warning: Old configuration file, it is ignored.\n"
                                        "vellumar: Header file not found.\n"
                                        "vellumar: Cannot open \"/x\": No such file or directory.\n"
                                        "vellumar: question answered No: Go on?\n"
                                      : "");
    }
}

}  // namespace
}  // namespace vellumar
