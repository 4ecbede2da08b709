/*
 * Checks the run's debug log byte for byte by writing through a RunLog into a temporary directory
 * and reading the file back. WriteLog puts one line at the end of the file, and the named calls
 * such as Indexing and RowCreated add fixed wording around their arguments. What is written
 * depends on a flag the caller keeps and on whether the path can be opened. The lines end in CR
 * LF, so the expected strings spell out both bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/errors.h"
#include "base/file_system.h"
#include "model/log.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

// With the flag off, a missing file must not be created and an existing one must keep its bytes,
// hence the two halves.
TEST(WriteLog, DebugModeOffNeverTouchesTheFile) {
    test::TempDir dir;
    bool debug = false;
    RunLog log(dir / "vellumar.log", debug);
    log.WriteLog("hello");
    log.Indexing("/p/", 3);
    EXPECT_FALSE(test::FileExists(dir / "vellumar.log"));

    test::WriteFile(dir / "vellumar.log", "old\r\n");
    log.WriteLog("hello");
    EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), "old\r\n");
}

TEST(WriteLog, CreatesThenAppendsLinesWithCrLf) {
    test::TempDir dir;
    bool debug = true;
    RunLog log(dir / "vellumar.log", debug);
    log.WriteLog("first");
    EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), "first\r\n");
    // An empty text still costs a line: it adds a bare CR LF, which is the second pair in the
    // expected bytes.
    log.WriteLog("");
    log.WriteLog("third [x]");
    EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), "first\r\n\r\nthird [x]\r\n");

    // A later program start appends to what earlier runs left.
    RunLog again(dir / "vellumar.log", debug);
    again.WriteLog("next run");
    EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), "first\r\n\r\nthird [x]\r\nnext run\r\n");

    // The flag is read at every call.
    debug = false;
    again.WriteLog("not written");
    EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), "first\r\n\r\nthird [x]\r\nnext run\r\n");
}

TEST(WriteLog, UnwritableLogIsAnInputOutputError) {
    test::TempDir dir;
    bool debug = true;
    RunLog inMissingDir(dir / "missing/vellumar.log", debug);
    EXPECT_THROW(inMissingDir.WriteLog("x"), InOutError);
    // Here the path exists but is a directory, so opening it for writing fails in another way than
    // a missing parent does.
    RunLog onDirectory(dir.path(), debug);
    EXPECT_THROW(onDirectory.WriteLog("x"), InOutError);
}

TEST(WriteLog, ThePassLinesAndTheirWords) {
    struct Case {
        std::function<void(RunLog&)> write;
        const char* bytes;
    };
    // Blank lines belong to the message itself: Indexing and AttemptingRow put one before their
    // line, while CreatingPage, RowCreated, PageComplete and Completed put one after it.
    const Case cases[] = {
        {[](RunLog& l) { l.Indexing("/p/", 3); }, "\r\nIndexing, Dir:[/p/] Pictures:[3]\r\n"},
        {[](RunLog& l) { l.CreatingPage("/p/", "page00001.html"); },
         "Creating HTML Page File [/p/page00001.html]\r\n\r\n"},
        {[](RunLog& l) { l.InternalThumbnailing("a.jpg"); }, "(Internal) [a.jpg] - Thumbnailing . . .\r\n"},
        {[](RunLog& l) { l.UnknownExtension(".bmp"); }, "Unknown file extension [.bmp]\r\n"},
        {[](RunLog& l) { l.ExternalThumbnailing("a.bmp"); }, "(External) [a.bmp] - Thumbnailing.\r\n"},
        {[](RunLog& l) { l.ThumbnailCreated("a.jpg", 1600, 1200); },
         "(Internal) [a.jpg] - Thumbnail created, resolution [1600x1200]\r\n"},
        {[](RunLog& l) { l.ThumbnailCorrupted("a.jpg"); }, "(Error) Thumbnail [a.jpg] corrupted\r\n"},
        {[](RunLog& l) { l.AttemptingRow(5); }, "\r\nAttempting to create row, 5 images in buffer.\r\n"},
        {[](RunLog& l) { l.CreatingLinkFile("a.jpg"); }, "Creating HTML Link File for [a.jpg]\r\n"},
        {[](RunLog& l) { l.RowCreated(); }, "Row Created.\r\n\r\n"},
        {[](RunLog& l) { l.PageComplete(10); }, "Page Complete, 10 rows created.\r\n\r\n"},
        {[](RunLog& l) { l.Completed("/p/", 7); }, "Completed, Dir:[/p/] Thumbs:[7]\r\n\r\n"},
    };
    for (const Case& c : cases) {
        // The log appends, so each row needs a fresh directory to be compared with its own bytes
        // alone.
        test::TempDir dir;
        bool debug = true;
        RunLog log(dir / "vellumar.log", debug);
        c.write(log);
        EXPECT_EQ(test::ReadFile(dir / "vellumar.log"), c.bytes);
    }
}

TEST(WriteLog, LivesBesideTheExecutable) { EXPECT_EQ(DefaultLogPath(), ExecutableDir() + "vellumar.log"); }

}  // namespace
}  // namespace vellumar
