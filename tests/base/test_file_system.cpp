/*
 * Tries the file system helpers on real files, directories, links and a FIFO. Moving, creating and
 * deleting report through their return value, 0 for success and otherwise an errno code. The steps
 * inside a test build on each other, since later checks rely on what earlier calls moved, created
 * or deleted.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_system.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

TEST(MoveNoReplace, MovesButNeverReplaces) {
    test::TempDir dir;
    test::WriteFile(dir / "from.jpg", "new");
    test::WriteFile(dir / "to.jpg", "old");
    // Both files are read back after the refusal: neither the source nor the target may have
    // changed.
    EXPECT_EQ(MoveNoReplace(dir / "from.jpg", dir / "to.jpg"), EEXIST);
    EXPECT_EQ(test::ReadFile(dir / "from.jpg"), "new");
    EXPECT_EQ(test::ReadFile(dir / "to.jpg"), "old");

    ASSERT_EQ(CreateDirectory(dir / "sub"), 0);
    // A directory as the target is an error, not a request to move into it. Just a non-zero result
    // is required here, not a particular code.
    EXPECT_NE(MoveNoReplace(dir / "from.jpg", dir / "sub"), 0);
    EXPECT_TRUE(IsDirectory(dir / "sub"));

    EXPECT_EQ(MoveNoReplace(dir / "from.jpg", dir / "sub/moved.jpg"), 0);
    EXPECT_FALSE(test::FileExists(dir / "from.jpg"));
    EXPECT_EQ(test::ReadFile(dir / "sub/moved.jpg"), "new");
    // The source left with the move above, so a second move finds nothing.
    EXPECT_EQ(MoveNoReplace(dir / "from.jpg", dir / "again.jpg"), ENOENT);
}

TEST(FileSystem, ExistenceMeansARegularReadableFile) {
    test::TempDir dir;
    test::WriteFile(dir / "a.jpg", std::string(1500, 'x'));
    ASSERT_EQ(CreateDirectory(dir / "d.jpg"), 0);
    ASSERT_EQ(::symlink((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
    EXPECT_TRUE(CanOpenForReading(dir / "a.jpg"));
    EXPECT_TRUE(CanOpenForReading(dir / "link.jpg"));
    EXPECT_FALSE(CanOpenForReading(dir / "d.jpg"));
    EXPECT_FALSE(CanOpenForReading(dir / "none.jpg"));
    // A FIFO with no writer would block a plain open; it must be refused at once.
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(CanOpenForReading(dir / "fifo.jpg"));
    // -1 stands for anything that is not a regular file as well as for a missing one, so it cannot
    // be mistaken for the size of an empty file.
    EXPECT_EQ(FileSizeOrMinusOne(dir / "fifo.jpg"), -1);
    EXPECT_EQ(FileSizeOrMinusOne(dir / "a.jpg"), 1500);
    EXPECT_EQ(FileSizeOrMinusOne(dir / "d.jpg"), -1);
    EXPECT_EQ(FileSizeOrMinusOne(dir / "none.jpg"), -1);
    EXPECT_EQ(CreateDirectory(dir / "d.jpg"), EEXIST);
    EXPECT_EQ(DeleteFile(dir / "a.jpg"), 0);
    EXPECT_EQ(DeleteFile(dir / "a.jpg"), ENOENT);
}

// Blank means empty or made up of spaces and tabs alone. A line break already counts as a name,
// and so does one other character next to a space, as in " a".
TEST(FileSystem, BlankDirectoryNames) {
    for (const char* blank : {"", " ", "\t", " \t  "})
        EXPECT_TRUE(IsBlankDirectoryName(blank)) << '"' << blank << '"';
    for (const char* named : {"/", ".", " a", "a ", "\n", "\r"})
        EXPECT_FALSE(IsBlankDirectoryName(named)) << '"' << named << '"';
}

TEST(FileSystem, ExecutableDirHoldsTheRunningProgram) {
    const std::string exeDir = ExecutableDir();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '/');
    // The directory ends in a slash, so the program's short name can be appended directly.
    EXPECT_TRUE(CanOpenForReading(exeDir + program_invocation_short_name));
}

}  // namespace
}  // namespace vellumar
