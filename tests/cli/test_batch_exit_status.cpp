// The batch program's exit statuses, its one-line errors and its summary,
// each reached by a real run in a child process.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "model/settings.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(BatchTest, EveryPicturePagedIsStatusZero) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 3);
    ChildOutcome r = Batch({dir});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 directory, 1 new page, 3 pictures paged, 0 moved to broken/, time "))
        << r.err;
    // The time as a clock reads, hours, minutes and seconds.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(", time \\d\\d:\\d\\d:\\d\\d\n"))) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FileExists(dir + "page00001.html"));
    EXPECT_TRUE(FileExists(dir + "p03_tn.jpg"));

    // Nothing new the second time: status 0 again, no new page.
    r = Batch({dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 directory, 0 new pages, 0 pictures paged, 3 already done")) << r.err;
    EXPECT_FALSE(FileExists(dir + "page00002.html"));

    // Quiet: nothing at all on standard error.
    AddJpegs(dir, 1, "q");
    r = Batch({"-q", dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, FilesMovedAsideOrAMissingDirectoryIsStatusOne) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    WriteFile(dir + "bad.jpg", std::string(3000, 'x'));
    WriteFile(dir + "notes.txt", "words");
    ChildOutcome r = Batch({dir});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 moved to broken/")) << r.err;
    EXPECT_TRUE(Contains(r.err, "moved to broken/: " + dir + "bad.jpg (unreadable)")) << r.err;
    EXPECT_TRUE(Contains(r.err, ", 1 file not a picture (left alone)")) << r.err;
    EXPECT_TRUE(FileExists(dir + "broken/bad.jpg"));
    EXPECT_TRUE(FileExists(dir + "notes.txt"));

    // Files that are not pictures alone are no trouble.
    const std::string calm = NewDir("calm");
    AddJpegs(calm, 1);
    WriteFile(calm + "notes.txt", "words");
    r = Batch({calm});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(calm + "notes.txt"));

    const std::string other = NewDir("other");
    AddJpegs(other, 1);
    r = Batch({other, work.path() + "gone"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "missing directory: " + work.path() + "gone/")) << r.err;
    EXPECT_TRUE(FileExists(other + "page00001.html"));
}

// Each way of running nothing: status 2, one line on standard error, and the
// picture directory as it was.
TEST_F(BatchTest, NothingRunIsStatusTwo) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    WriteFile(work.path() + "short.cfg", std::string(100, '\0'));
    struct Case {
        std::vector<std::string> args;
        bool framed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus", dir}, true, "vellumar-batch: The following argument was not expected: --bogus"},
        {{"--shard", "3/2", dir}, true, "--shard takes K/N with 1 <= K <= N"},
        {{"--jobs", "0", dir}, true, "vellumar-batch: --jobs takes a whole number from 1 to 256, not '0'"},
        {{"--jobs=lots", dir}, true, "--jobs takes a whole number from 1 to 256, not 'lots'"},
        {{"--jobs", "300", dir}, true, "--jobs takes a whole number from 1 to 256, not '300'"},
        {{"-c", "missing.cfg", dir},
         false,
         "vellumar-batch: configuration file \"missing.cfg\" cannot be opened: No such file or directory"},
        {{"-c", "short.cfg", dir}, false, "configuration file \"short.cfg\" is not a valid configuration: "},
        {{"-c", "short.cfg", "--no-config", dir}, false, "--config and --no-config exclude each other"},
        // The window's text, then the file and how to give another.
        {{"--header", "nothere.html", "--footer", footer, "--no-config", dir},
         false,
         "vellumar-batch: Header file not found.\nvellumar-batch: the header file is \"nothere.html\" "
         "(--header "
         "FILE or --theme NAME names another)\n"},
        {{"--header", header, "--footer", "nothere.html", "--no-config", dir},
         false,
         "vellumar-batch: Footer file not found.\nvellumar-batch: the footer file is \"nothere.html\" "
         "(--footer "
         "FILE or --theme NAME names another)\n"},
        {{"--no-config", dir},
         false,
         "vellumar-batch: Header file not found.\nvellumar-batch: no header file is set: --theme modern or "
         "--theme classic gives both, --header FILE names your own\n"},
        {{}, true, "vellumar-batch: no picture directory"},
        // Refused before the header is looked for: with one the root would be run.
        {{"--no-config", ""}, false, "vellumar-batch: picture directory argument 1 is empty or only blanks"},
        {{"--no-config", dir, " \t"}, false, "picture directory argument 2 is empty or only blanks"},
        {{"--no-config", "--set", "PicDir=  "}, false, "picture directory (PicDir) \"  \" is only blanks"},
        {{"--set", "PicDir=" + work.path() + "gone"},
         true,
         "picture directory \"" + work.path() + "gone\" not found"},
        {{"--dir-list", "nolist.txt"}, true, "directory list file \"nolist.txt\" cannot be opened"},
        {{"--set", "Colour=blue", dir}, true, "--set: there is no setting named \"Colour\""},
        {{"--report", work.path() + "nodir/r.json", dir}, true, "cannot be written"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ChildOutcome r = Batch(c.args, c.framed);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // One line (the header and footer two), and no summary after it.
        if (c.message.back() == '\n')
            EXPECT_EQ(r.err, c.message);
        else
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"p01.jpg"}));
    }
}

// A value the window's field would refuse is refused by name, with what the
// setting accepts, before anything is run or saved.
TEST_F(BatchTest, SetRefusalsNameTheSettingAndWhatItAccepts) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    const std::pair<const char*, const char*> cases[] = {
        {"ThumbWidth=abc", "--set: ThumbWidth accepts 1 to 3 digits (below 32 it becomes 32), not \"abc\""},
        {"ThumbWidth=1000", "--set: ThumbWidth accepts 1 to 3 digits"},
        {"RowsPerPage=", "--set: RowsPerPage accepts 1 to 4 digits"},
        {"SQuality=9",
         "--set: SQuality accepts 0 to 4 or an item: Average (integer), Average (float), Good "
         "(integer), Good (float), Best (float), not \"9\""},
        {"LinkToHTML=maybe",
         "--set: LinkToHTML accepts on or off (also yes/no, true/false, 1/0), not \"maybe\""},
        {"HTMLBaseName=../up", "--set: HTMLBaseName accepts one line of at most 50 bytes without any of"},
        {"ThumbDir=a/b", "--set: ThumbDir accepts one line of at most 50 bytes without any of"},
        {"ThumbWidth", "--set takes NAME=VALUE, not \"ThumbWidth\""},
    };
    for (const auto& [set, message] : cases) {
        SCOPED_TRACE(set);
        const ChildOutcome r = Batch({"--set", set, "--save-config", work.path() + "out.cfg", dir});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Contains(r.err, std::string("vellumar-batch: ") + message)) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(FileExists(work.path() + "out.cfg"));
        EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"p01.jpg"}));
    }
}

// A run that stops on an error: the message names the path and the system's
// reason. The debug log here goes to a device that is always full.
TEST_F(BatchTest, RunStoppedOnAnErrorIsStatusThree) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 2);
    const ChildOutcome r = Batch({"--log", "/dev/full", dir});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(Contains(
        r.err, "vellumar-batch: Cannot write to the log file \"/dev/full\": No space left on device."))
        << r.err;
    // No work file is left behind.
    for (const std::string& f : ListFilesRecursive(dir)) EXPECT_EQ(f.find("temp$$$"), std::string::npos) << f;
}

TEST_F(BatchTest, HelpAndVersionPrintAndEndWithZero) {
    ChildOutcome r = Batch({"--help"}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Usage: vellumar-batch [OPTIONS] [PICTURE-DIR...]")) << r.out;
    for (const char* option :
         {"--config", "--no-config", "--set", "--header", "--footer", "--dir-list", "--save-config",
          "--report", "--debug", "--log", "--progress", "--quiet", "--shard", "--jobs", "--version"})
        EXPECT_TRUE(Contains(r.out, option)) << option;
    EXPECT_TRUE(Contains(r.out, "Exit status:\n  0    every picture paged")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  130  interrupted")) << r.out;
    // Every value is shown by its name alone, without the parser's own type text.
    EXPECT_TRUE(Contains(r.out, "  --converter-timeout S ")) << r.out;
    EXPECT_FALSE(Contains(r.out, ":INT")) << r.out;
    EXPECT_EQ(r.err, "");
    r = Batch({"-V"}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vellumar-batch 1.30\n");
}

// The program links no Qt library.
TEST_F(BatchTest, LinksNoQt) {
    ChildLaunch launch;
    launch.program = "/usr/bin/ldd";
    launch.args = {VELLUMAR_BATCH_PROGRAM};
    const ChildOutcome r = RunChild(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "libc.so")) << r.out;  // ldd did list the libraries
    EXPECT_FALSE(Contains(r.out, "libQt")) << r.out;
}

// Without --config the window's own vellumar.cfg (beside a program run where
// it was built) gives the settings; --no-config passes over it, and the batch
// program never writes it.
TEST_F(BatchTest, WindowsOwnConfigurationIsTheDefault) {
    const std::string bin = NewDir("bin");
    const std::string program = bin + "vellumar-batch";
    WriteFile(program, ReadFile(VELLUMAR_BATCH_PROGRAM));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    TGallerySettings own;
    own.HeadFile = header;
    own.FootFile = footer;
    own.PicDir = dir;
    own.HTMLBaseName = "own";
    ASSERT_TRUE(SaveConfig(bin + "vellumar.cfg", own));
    const std::string ownBytes = ReadFile(bin + "vellumar.cfg");

    ChildLaunch launch;
    launch.program = program;
    launch.cwd = work.path();
    launch.args = {"--save-config", work.path() + "copy.cfg"};
    ChildOutcome r = RunChild(launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir + "own00001.html"));
    EXPECT_EQ(ReadFile(work.path() + "copy.cfg"), ownBytes);

    launch.args = {"--no-config", "--set", "PicDir=" + dir};
    r = RunChild(launch);
    EXPECT_EQ(r.status, 2) << r.err;  // the defaults name no header file
    EXPECT_TRUE(Contains(r.err, "Header file not found.")) << r.err;
    EXPECT_EQ(ReadFile(bin + "vellumar.cfg"), ownBytes);

    // A broken one is an error, never silently the defaults.
    WriteFile(bin + "vellumar.cfg", std::string(10, '\x01'));
    launch.args = {dir};
    r = RunChild(launch);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "--no-config skips it")) << r.err;
}

}  // namespace
}  // namespace vellumar::test
