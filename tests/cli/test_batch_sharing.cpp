// The batch program beside other runs and slow converters: a directory that
// another run holds is skipped and reported, and a converter that hangs is
// killed after --converter-timeout seconds, its picture broken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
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
    const int lock = ::open((held + ".vellumar/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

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
    ChildSpec spec;
    const char* path = std::getenv("PATH");
    spec.set = {"PATH=" + tools + ":" + (path ? path : ""), "FAKE_ALCH_MODE=hang"};
    const ChildOutcome r = Batch(
        {"--set", "ExtEnabled=on", "--converter-timeout", "1", "--report", "run.json", dir}, true, spec);
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;  // a picture moved aside
    EXPECT_TRUE(FileExists(dir + "broken/scan.tif"));
    EXPECT_EQ(PageFiles(dir).size(), 1u);

    const ChildOutcome bad = Batch({"--converter-timeout", "0", dir});
    EXPECT_EQ(bad.status, 2) << bad.err;
}

}  // namespace
}  // namespace vellumar::test
