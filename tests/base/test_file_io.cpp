/*
 * Runs the whole-file helpers on real files in a temporary directory that each test makes for
 * itself. The reading tests tell three outcomes apart: the bytes were read, the file was refused
 * because of its size or first bytes, or it was not opened at all. The writing tests read the
 * result back from disk and also look at what surrounds it: the error text, the link, the mode and
 * leftover files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/file_io.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

// Takes the length from size and not from a terminator, so a wrong size shows up in the
// comparison.
std::string Text(const FileBytes& file) {
    return std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
}

TEST(ReadWholeFile, CapAndHeadDecideWhatIsRead) {
    test::TempDir dir;
    test::WriteFile(dir / "ten", "GIF89a1234");
    test::WriteFile(dir / "empty", "");
    struct Case {
        const char* name;
        size_t maxBytes;
        const char* head;
        FileRead outcome;
        std::string bytes;
    };
    // The file "ten" holds 10 bytes, so a cap of 10 reads it and a cap of 9 refuses it whole
    // instead of cutting it. "GIF87a" fails at its fifth character, and an empty head accepts
    // whatever the file starts with.
    const Case cases[] = {
        {"ten", 10, "", FileRead::Read, "GIF89a1234"},  // exactly the cap
        {"ten", 9, "", FileRead::Refused, ""},
        {"ten", 100, "GIF", FileRead::Read, "GIF89a1234"},
        {"ten", 100, "GIF87a", FileRead::Refused, ""},
        {"ten", 100, "GIF89a1234x", FileRead::Refused, ""},  // shorter than the head
        {"empty", 0, "", FileRead::Read, ""},
        {"empty", 100, "G", FileRead::Refused, ""},
    };
    for (const Case& c : cases) {
        FileBytes file;
        // A stale size that a refused read must clear: Text() gives the expected empty string only
        // if size is 0 afterwards.
        file.size = 99;
        EXPECT_EQ(ReadWholeFile(dir / c.name, c.maxBytes, file, c.head), c.outcome)
            << c.name << " " << c.head;
        EXPECT_EQ(Text(file), c.bytes) << c.name << " " << c.head;
        // Holds for the empty file too: a successful read of 0 bytes still gives a non-null
        // pointer.
        if (c.outcome == FileRead::Read) {
            EXPECT_NE(file.data, nullptr);
        }
    }
}

TEST(ReadWholeFile, OnlyRegularFilesAreOpened) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // would block a plain open
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir / "missing", ENOENT}, {dir.path(), EISDIR}, {dir / "fifo", EINVAL}};
    for (const auto& c : cases) {
        FileBytes file;
        int error = 0;
        EXPECT_EQ(ReadWholeFile(c.path, 100, file, {}, &error), FileRead::NotOpened) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        uint8_t head[4];
        // Starts at a wrong value, so the 0 expected below proves that a failed open resets the
        // count.
        size_t got = 7;
        // Cleared so that the code checked below cannot be left over from ReadWholeFile.
        error = 0;
        EXPECT_EQ(ReadFileHead(c.path, head, sizeof head, got, &error), FileRead::NotOpened) << c.path;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(ReadFileHead, ReadsAtMostTheCapacity) {
    test::TempDir dir;
    test::WriteFile(dir / "f", "abcdef");
    uint8_t buffer[8] = {};
    size_t got = 0;
    ASSERT_EQ(ReadFileHead(dir / "f", buffer, 4, got), FileRead::Read);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "abcd");
    // The buffer began as zeros, so an untouched fifth byte shows that nothing was written past
    // the capacity of 4.
    EXPECT_EQ(buffer[4], 0);
    // A file shorter than the capacity is still a full success; got, here 6, tells how much of the
    // buffer is valid.
    ASSERT_EQ(ReadFileHead(dir / "f", buffer, sizeof buffer, got), FileRead::Read);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "abcdef");
}

TEST(WriteWholeFile, CreatesOrEmptiesAndNamesTheFailure) {
    test::TempDir dir;
    // The old content is longer than the new on purpose: without truncation the file would read
    // "newonger old content".
    test::WriteFile(dir / "out.jpg", "a longer old content");
    const std::string bytes = "new";
    WriteWholeFile(dir / "out.jpg", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(test::ReadFile(dir / "out.jpg"), "new");
    try {
        // The directory "no" does not exist, so the file cannot be created and the exception must
        // name the full path and the system's reason.
        WriteWholeFile(dir / "no/out.jpg", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ADD_FAILURE() << "no exception";
    } catch (const InOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create \"" + dir / "no/out.jpg" + "\": No such file or directory");
    }
}

TEST(ReplaceFileAtomically, ReplacesThroughALinkAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    test::WriteFile(dir / "real", "old");
    // 0604 differs from the usual modes of a new file, 0600 and 0644, so finding it afterwards
    // shows that the mode was carried over.
    ASSERT_EQ(::chmod((dir / "real").c_str(), 0604), 0);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    const std::string bytes = "replaced";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_TRUE(ReplaceFileAtomically(dir / "link", data, bytes.size(), ".t-"));
    struct stat st;
    // lstat looks at the link itself, which must still be a link; the stat below is for the file
    // it points to.
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir / "real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(test::ReadFile(dir / "real"), "replaced");
    // A directory in the way is passed over.
    EXPECT_FALSE(ReplaceFileAtomically(dir.path(), data, bytes.size(), ".t-"));
    // The exact set of names would show a leftover from the successful call as well as from the
    // refused one.
    EXPECT_EQ(test::ListFilesRecursive(dir.path()), (std::set<std::string>{"link", "real"}));
}

}  // namespace
}  // namespace vellumar
