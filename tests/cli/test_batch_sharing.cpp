// The batch program beside other runs and slow converters: a directory that
// another run holds is skipped and reported, and a converter that hangs is
// killed after --converter-timeout seconds, its picture broken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

using nlohmann::json;

TEST_F(BatchTest, ADirectoryAnotherRunHoldsIsSkippedAndReported) {
    const std::string held = NewDir("held");
    const std::string free = NewDir("free");
    AddJpegs(held, 2);
    AddJpegs(free, 2);
    // Another run's lock, as a run takes it.
    ASSERT_EQ(::mkdir((held + ".vellumar").c_str(), 0777), 0);
    // O_CLOEXEC keeps the descriptor out of the batch program. An inherited copy would share this
    // lock and keep it held after the close below.
    const int lock = ::open((held + ".vellumar/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    // Batch returns after the program has ended, so the lock is held for the whole run and
    // released only afterwards.
    const ChildOutcome r = Batch({"--report", "run.json", held, free});
    ::close(lock);
    EXPECT_EQ(r.status, 1) << r.err;  // something to tell: a directory skipped
    const json report = json::parse(ReadFile(work.path() + "run.json"));
    ASSERT_EQ(report["directories"].size(), 2u);
    EXPECT_TRUE(report["directories"][0]["busy"].get<bool>());
    EXPECT_FALSE(report["directories"][1]["busy"].get<bool>());
    EXPECT_EQ(report["totals"]["directories_busy"], 1);
    EXPECT_TRUE(PageFiles(held).empty());
    EXPECT_EQ(PageFiles(free).size(), 1u);
}

TEST_F(BatchTest, AHangingConverterIsKilledAtTheTimeLimit) {
    const std::string tools = NewDir("tools");
    ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
    const std::string dir = NewDir("pics");
    WriteFile(dir + "scan.tif", std::string(2000, 't'));
    AddJpegs(dir, 1);
    ChildLaunch launch;
    const char* path = std::getenv("PATH");
    // The tools directory comes first, so the link named alch.exe is found before any other
    // program of that name. An unset PATH is replaced by an empty string, since a null pointer
    // must not be added to a std::string.
    launch.set = {"PATH=" + tools + ":" + (path ? path : ""), "FAKE_ALCH_MODE=hang"};
    const ChildOutcome r = Batch(
        {"--set", "ExtEnabled=on", "--converter-timeout", "1", "--report", "run.json", dir}, true, launch);
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;  // a picture moved aside
    EXPECT_TRUE(FileExists(dir + "broken/scan.tif"));
    // p01.jpg still gets its page: killing the converter costs the run only the one picture.
    EXPECT_EQ(PageFiles(dir).size(), 1u);

    // Zero lies just below the lowest limit accepted, so it is refused as a usage error and not
    // taken as "no limit".
    const ChildOutcome bad = Batch({"--converter-timeout", "0", dir});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("not in range 1 to 86400"), std::string::npos) << bad.err;
}

// Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists to
// kill, so its state in /proc is read as well; a stat file that can no longer be read also counts
// as gone.
bool Gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold a ')', so the last one is taken;
    // the state letter follows after one space. In "42 (a) b) Z" the last ')' is at 8 and Z at 10.
    const size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

// A program ended at once by a second signal takes the converter (and what
// it started) with it, though the converter runs in a group of its own.
TEST_F(BatchTest, ASecondSignalEndsTheConverterToo) {
    const std::string tools = NewDir("tools");
    ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
    const std::string dir = NewDir("pics");
    WriteFile(dir + "scan.tif", std::string(2000, 't'));
    const std::string pids = work.path() + "pids.txt";
    ChildLaunch launch;
    launch.program = VELLUMAR_BATCH_PROGRAM;
    launch.args = {"--no-config", "--header", header, "--footer", footer, "--set", "ExtEnabled=on", dir};
    const char* path = std::getenv("PATH");
    launch.set = {"PATH=" + tools + ":" + (path ? path : ""), "FAKE_ALCH_MODE=hang",
                  "FAKE_ALCH_PIDS=" + pids};
    Child child(launch);
    ASSERT_TRUE(child.WaitUntil([&] {
        if (!FileExists(pids)) return false;
        const std::string text = ReadFile(pids);
        // Counting newlines, not numbers, makes sure both ids are written out in full before the
        // signals are sent.
        return std::count(text.begin(), text.end(), '\n') == 2;
    }));
    child.Signal(SIGINT);
    // Two SIGINTs pending at once merge into one, so the pause gives the first time to be
    // delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.Signal(SIGINT);
    const ChildOutcome r = child.Wait();
    ASSERT_TRUE(r.exited) << r.err;
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(r.status, 130);
    std::istringstream lines(ReadFile(pids));
    int count = 0;
    for (pid_t pid; lines >> pid; ++count) {
        bool gone = false;
        // A killed process may take a moment to disappear, so each id is given up to 200 tries of
        // 10 ms, about 2 seconds.
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = Gone(pid);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "converter process " << pid << " still runs";
    }
    // Without this, an empty list of ids would pass the loop with nothing checked.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadFile(dir + "scan.tif"), std::string(2000, 't'));
}

}  // namespace
}  // namespace vellumar::test
