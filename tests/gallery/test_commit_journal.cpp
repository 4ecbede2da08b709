// The journal's own life: written into a work directory, read back, replayed
// step by step (what is gone already counts as done), removed.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/file_at.h"
#include "gallery/commit_journal.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

TEST(CommitJournalFile, WriteReadReplayRemove) {
    TempDir root;
    const std::string dir = root.path();
    ASSERT_EQ(::mkdir((dir + "work").c_str(), 0700), 0);
    UniqueFd dirFd, work;
    ASSERT_EQ(OpenDirectoryAt(AT_FDCWD, dir, dirFd), 0);
    ASSERT_EQ(OpenDirectoryAt(dirFd.Get(), "work", work), 0);
    WriteFile(dir + "work/" + kPageWorkName, "page");
    WriteFile(dir + "work/t1", "thumb");
    WriteFile(dir + "bad.jpg", "broken");
    WriteFile(dir + "taken_tn.jpg", "the user's");

    const CommitJournal journal{
        "",
        {CommitStep{true, CommitPlace::Work, kPageWorkName, CommitPlace::Dir, "page00001.html"},
         CommitStep{false, CommitPlace::Work, "t1", CommitPlace::Dir, "taken_tn.jpg"},
         CommitStep{false, CommitPlace::Work, "t2", CommitPlace::Dir, "gone_tn.jpg"},
         CommitStep{false, CommitPlace::Dir, "bad.jpg", CommitPlace::Broken, "bad.jpg"}}};
    EXPECT_FALSE(CommitJournal::IsIn(work.Get()));
    ASSERT_EQ(journal.Write(work.Get()), 0);
    EXPECT_TRUE(CommitJournal::IsIn(work.Get()));
    EXPECT_EQ(CommitJournal::Read(work.Get()), journal);
    EXPECT_FALSE(FileExists(dir + "work/journal.new"));

    // The page in place; a taken name keeps its file (the staged one goes);
    // a staged file already gone counts as done; "broken" is made.
    EXPECT_EQ(journal.Replay(dirFd.Get(), work.Get(), dir), (std::vector<int>{0, EEXIST, ENOENT, 0}));
    EXPECT_EQ(ReadFile(dir + "page00001.html"), "page");
    EXPECT_EQ(ReadFile(dir + "taken_tn.jpg"), "the user's");
    EXPECT_FALSE(FileExists(dir + "work/t1"));
    EXPECT_EQ(ReadFile(dir + "broken/bad.jpg"), "broken");
    // A second replay finds everything done.
    EXPECT_EQ(journal.Replay(dirFd.Get(), work.Get(), dir),
              (std::vector<int>{ENOENT, ENOENT, ENOENT, ENOENT}));

    CommitJournal::Remove(work.Get());
    EXPECT_FALSE(CommitJournal::IsIn(work.Get()));
    EXPECT_FALSE(CommitJournal::Read(work.Get()));
}

}  // namespace
}  // namespace vellumar::test
