// A gallery survives a run killed at any file-system step, a disk that fills
// up at any step, two runs at once and symbolic links planted at the names a
// run writes: after the next run every picture is on exactly one whole page,
// and nothing is left that belongs to no page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "base/file_system.h"
#include "gallery/commit_journal.h"
#include "gallery/directory_pass.h"
#include "gallery/name_record.h"
#include "gallery/work_area.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

// The step the hook acts at (counting from 1), and how.
std::atomic<int> g_steps{0};
int g_target = 0;
int g_errno = 0;  // 0: kill the process there

int CountingHook(const char*) {
    if (++g_steps != g_target) return 0;
    if (g_errno == 0) ::raise(SIGKILL);
    return g_errno;
}

class CrashSafety : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        UseMarkerTemplates(run.settings);
        run.settings.ThumbLine = "2";
        run.settings.RowsPerPage = "1";
        run.settings.LinkToHTML = true;
        run.settings.HTMLImageLinkEdit = "L <PicName>";
    }
    void TearDown() override {
        SetFaultHook(nullptr);
        RunFixture::TearDown();
    }

    // Five good pictures and two broken ones.
    std::string MakeGallery() {
        const std::string dir = NewDir();
        for (const std::string& name : good) AddJpeg(dir + name);
        for (const std::string& name : broken) AddFile(dir + name, "not a picture at all");
        return dir;
    }

    // Runs the pass in a child process with the hook set to act at step; the
    // child's exit status, or -1 when it was killed.
    int RunChild(const std::string& dir, int step, int err) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_steps = 0;
            g_target = step;
            g_errno = err;
            SetFaultHook(CountingHook);
            int status = 0;
            try {
                ProcessDirectory(run.ctx, dir);
            } catch (const VellumarError&) {
                status = 3;
            }
            ::_exit(g_steps < step ? 10 + status : status);  // 10+: the step was never reached
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Every good picture on exactly one whole page with its thumbnail and link
    // page, every broken one in "broken", and nothing else.
    void ExpectWholeGallery(const std::string& dir) {
        std::set<std::string> expected;
        std::map<std::string, int> onPages;
        for (const std::string& f : ListFilesRecursive(dir)) {
            if (f.rfind("page", 0) != 0) continue;
            expected.insert(f);
            const std::string page = ReadFile(dir + f);
            EXPECT_TRUE(page.starts_with(kHeaderLines[0].substr(0, kHeaderLines[0].find("<page>")))) << f;
            EXPECT_TRUE(page.ends_with(PageCommentLine() + "\r\n")) << f << " is cut short";
            for (size_t at = page.find("\r\nP "); at != std::string::npos; at = page.find("\r\nP ", at + 1))
                ++onPages[page.substr(at + 4, page.find(' ', at + 4) - at - 4)];
        }
        for (const std::string& name : good) {
            EXPECT_EQ(onPages[name], 1) << name;
            expected.insert(name);
            expected.insert(Stem(name) + "_tn.jpg");
            expected.insert(Stem(name) + "_tn.html");
        }
        for (const std::string& name : broken) {
            EXPECT_EQ(onPages.count(name), 0u) << name;
            expected.insert("broken/" + name);
        }
        expected.insert(kNameRecordFile);  // kept after every page
        EXPECT_EQ(ListFilesRecursive(dir), expected);
        EXPECT_FALSE(IsDirectory(dir + kWorkAreaName)) << "work area left";
    }

    // What anyone sees at any moment, before any mending: a thumbnail or link
    // page only for a picture on a whole page, a picture on no page twice.
    void ExpectNoFileWithoutItsPage(const std::string& dir) {
        std::map<std::string, int> onPages;
        for (const std::string& f : ListFilesRecursive(dir)) {
            if (f.rfind("page", 0) != 0) continue;
            const std::string page = ReadFile(dir + f);
            if (!page.ends_with(PageCommentLine() + "\r\n")) {
                EXPECT_EQ(page, "") << f << " is cut short";  // only a placeholder may be empty
                continue;
            }
            for (size_t at = page.find("\r\nP "); at != std::string::npos; at = page.find("\r\nP ", at + 1))
                ++onPages[page.substr(at + 4, page.find(' ', at + 4) - at - 4)];
        }
        for (const std::string& name : good) {
            EXPECT_LE(onPages[name], 1) << name;
            if (onPages[name] == 1) continue;
            EXPECT_FALSE(FileExists(dir + Stem(name) + "_tn.jpg")) << name << " has a thumbnail but no page";
            EXPECT_FALSE(FileExists(dir + Stem(name) + "_tn.html")) << name << " has a link page but no page";
        }
    }

    const std::vector<std::string> good{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    const std::vector<std::string> broken{"b2.jpg", "d2.jpg"};
};

TEST_F(CrashSafety, AnUninterruptedRunMakesTheWholeGallery) {
    const std::string dir = MakeGallery();
    ProcessDirectory(run.ctx, dir);
    ExpectWholeGallery(dir);
}

// SIGKILL before every file-system step of a run in turn, then a run to the end.
TEST_F(CrashSafety, AKilledRunLeavesNothingTheNextRunCannotMend) {
    int steps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const std::string dir = MakeGallery();
        const int status = RunChild(dir, step, 0);
        if (status >= 10) break;  // the run ended before the step: every step was tried
        EXPECT_EQ(status, -1);
        ExpectNoFileWithoutItsPage(dir);
        ProcessDirectory(run.ctx, dir);
        ExpectWholeGallery(dir);
        steps = step;
        if (HasFailure()) break;
    }
    EXPECT_GT(steps, 50);
}

// The run that mends a killed one is killed in turn, at its first steps.
TEST_F(CrashSafety, AKilledMendingRunIsMendedByTheNext) {
    for (int first : {20, 45, 70, 95}) {
        for (int second = 1; second <= 12; ++second) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            const std::string dir = MakeGallery();
            ASSERT_EQ(RunChild(dir, first, 0), -1);
            RunChild(dir, second, 0);
            ProcessDirectory(run.ctx, dir);
            ExpectWholeGallery(dir);
        }
    }
}

// A full disk at each step in turn: the run stops with an error (or loses no
// more than a thumbnail's place), and the next run completes the gallery.
TEST_F(CrashSafety, AFullDiskAtAnyStepIsMendedByTheNextRun) {
    for (int step = 1;; ++step) {
        SCOPED_TRACE("no space at step " + std::to_string(step));
        const std::string dir = MakeGallery();
        const int status = RunChild(dir, step, ENOSPC);
        if (status >= 10) break;
        ExpectNoFileWithoutItsPage(dir);
        ProcessDirectory(run.ctx, dir);
        ExpectWholeGallery(dir);
        if (HasFailure()) break;
    }
}

// Real write failures: the file size limit cuts every file the child writes.
TEST_F(CrashSafety, FileSizeLimitsAreMendedByTheNextRun) {
    for (rlim_t limit : {0, 1, 200, 700, 1500, 4000}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string dir = MakeGallery();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            try {
                ProcessDirectory(run.ctx, dir);
            } catch (const VellumarError&) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (limit == 0) {
            EXPECT_EQ(WEXITSTATUS(status), 3);
        }
        ProcessDirectory(run.ctx, dir);
        ExpectWholeGallery(dir);
    }
}

// Two runs started together on one directory: one waits for the other, and
// each picture ends on one page.
TEST_F(CrashSafety, TwoRunsAtOnceShareNothing) {
    for (int trial = 0; trial < 4; ++trial) {
        const std::string dir = MakeGallery();
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = ::fork();
            if (pid == 0) {
                try {
                    ProcessDirectory(run.ctx, dir);
                } catch (const VellumarError&) {
                    ::_exit(3);
                }
                ::_exit(0);
            }
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ExpectWholeGallery(dir);
    }
}

// While another run holds the directory the window waits (and says so), the
// batch program skips it.
TEST_F(CrashSafety, ABusyDirectoryIsWaitedForOrSkipped) {
    const std::string dir = MakeGallery();
    auto holder = std::make_unique<WorkArea>(run.ctx, dir);
    ASSERT_EQ(holder->Acquire(), WorkArea::Result::Ready);

    run.state.SkipBusyDirectories = true;
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(run.status.message, "Skipped, another run is working in " + dir);
    EXPECT_FALSE(FileExists(dir + "page00001.html"));

    run.state.SkipBusyDirectories = false;
    int waits = 0;
    run.status.onProcessMessages = [&] {
        if (run.status.message == "Waiting for another run in " + dir && ++waits == 3) holder.reset();
    };
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(waits, 3);
    ExpectWholeGallery(dir);
}

// Links at every name a run writes lead nowhere: the files they point to stay
// as they were, and "broken" or ThumbDir as a link stops the run with a message.
TEST_F(CrashSafety, LinksAtTheNamesARunWritesAreNeverFollowed) {
    const std::string outside = NewDir();
    AddFile(outside + "precious.txt", "keep me");
    const std::string dir = MakeGallery();
    for (const char* name :
         {"page00001.html", "a_tn.jpg", "a_tn.html", "b_tn.html", "temp$$$.jpg", kNameRecordFile})
        ASSERT_EQ(::symlink((outside + "precious.txt").c_str(), (dir + name).c_str()), 0) << name;
    ASSERT_EQ(::symlink((outside + "nothing-here").c_str(), (dir + "c_tn.jpg").c_str()), 0);
    ProcessDirectory(run.ctx, dir);

    EXPECT_EQ(ListFilesRecursive(outside), std::set<std::string>{"precious.txt"});
    // a is done already (its thumbnail name leads to a readable file); c,
    // whose thumbnail name a dangling link holds, is left out.
    const std::string all = ReadFile(dir + "page00002.html") + ReadFile(dir + "page00003.html");
    EXPECT_NE(all.find("P b.jpg "), std::string::npos);
    EXPECT_EQ(all.find("P c.jpg "), std::string::npos);
    EXPECT_EQ(all.find("P a.jpg "), std::string::npos);
    struct stat st;
    ASSERT_EQ(::lstat((dir + "c_tn.jpg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir + "b_tn.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));  // the link itself was replaced
    ASSERT_EQ(::lstat((dir + "temp$$$.jpg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // a user's file of the old work file's name stays
    ::unlink((dir + "temp$$$.jpg").c_str());

    for (const char* place : {"broken", "thumbs", kWorkAreaName}) {
        SCOPED_TRACE(place);
        const std::string other = MakeGallery();
        if (std::string(place) == "thumbs") {
            run.settings.ThumbDir = "thumbs";
        }
        ASSERT_EQ(::symlink(outside.c_str(), (other + place).c_str()), 0);
        EXPECT_THROW(ProcessDirectory(run.ctx, other), VellumarError);
        run.settings.ThumbDir.clear();
        EXPECT_EQ(ListFilesRecursive(outside), std::set<std::string>{"precious.txt"});
        EXPECT_FALSE(FileExists(other + "page00001.html"));
    }
}

// The journal a killed run leaves is read back whole or not at all, and can
// only name plain names in the places a commit uses.
TEST(CommitJournal, ReadsBackWhatWasWrittenAndNothingThatLeadsOut) {
    const CommitJournal journal{"thumbs",
                                {{true, CommitPlace::Work, "page", CommitPlace::Dir, "page00001.html"},
                                 {false, CommitPlace::Work, "t1", CommitPlace::Thumbs, "a b\tc_tn.jpg"},
                                 {false, CommitPlace::Dir, "bad.jpg", CommitPlace::Broken, "bad.jpg"}}};
    const std::string bytes = FormatJournal(journal);
    EXPECT_EQ(ParseJournal(bytes), journal);
    for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(ParseJournal(bytes.substr(0, cut))) << cut;

    for (const CommitStep& bad : {CommitStep{false, CommitPlace::Work, "t1", CommitPlace::Dir, "../x"},
                                  CommitStep{false, CommitPlace::Work, "t1", CommitPlace::Dir, ".."},
                                  CommitStep{false, CommitPlace::Work, "t1", CommitPlace::Dir, "a/b"},
                                  CommitStep{false, CommitPlace::Dir, "x", CommitPlace::Work, "y"}}) {
        SCOPED_TRACE(bad.to);
        EXPECT_FALSE(ParseJournal(FormatJournal(CommitJournal{"", {bad}})));
    }
    // Steps into a thumbnail directory need one to be named, a plain one.
    EXPECT_FALSE(ParseJournal(FormatJournal(CommitJournal{"", {journal.steps[1]}})));
    EXPECT_FALSE(ParseJournal(FormatJournal(CommitJournal{"../t", {journal.steps[1]}})));
}

}  // namespace
}  // namespace vellumar::test
