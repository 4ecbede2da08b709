// Someone who may write in the picture directory swaps the run's work area
// (".vellumar") for a directory of their own, again and again while the run
// goes, where the work file's name is a link to a file outside: every file
// operation of the run goes through the descriptors it opened, so no byte
// outside changes, and the work area is the run's alone (mode 0700).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "base/errors.h"
#include "gallery/directory_pass.h"
#include "gallery/work_area.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

bool Exchange(const std::string& a, const std::string& b) {
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0;
}

class SwapRace : public RunFixture {};

TEST_F(SwapRace, ASwappedWorkAreaNeverLeadsAWriteOutside) {
    UseMarkerTemplates(run.settings);
    run.state.Jobs = 1;
    const std::string dir = NewDir();
    AddJpegs(dir, Names("p", 1, 24, ".jpg"));
    const std::string outside = NewDir();
    AddFile(outside + "victim.txt", "the user's own file, outside the picture directory");
    const std::string area = dir + kWorkAreaName;
    const std::string decoy = dir + "decoy";

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread attacker([&] {
        // The run's work directory, once it is there; the decoy gets one of
        // the same name whose work file is a link to the victim.
        std::string work;
        while (!stop && work.empty()) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(area, ec))
                if (e.path().filename().string().rfind("work-", 0) == 0) work = e.path().filename().string();
        }
        if (work.empty()) return;
        std::filesystem::create_directories(decoy + "/" + work);
        ::symlink((outside + "victim.txt").c_str(), (decoy + "/" + work + "/temp$$$.jpg").c_str());
        while (!stop)
            if (Exchange(area, decoy)) ++swaps;
        if (swaps % 2 != 0) Exchange(area, decoy);  // the run's own back at its name
    });
    try {
        ProcessDirectory(run.ctx, dir);
    } catch (const VellumarError&) {
        // A run may stop on what it finds at its names; it must not write outside.
    }
    stop = true;
    attacker.join();
    EXPECT_GT(swaps.load(), 0) << "the race never ran";
    EXPECT_EQ(ReadFile(outside + "victim.txt"), "the user's own file, outside the picture directory");
    std::filesystem::remove_all(decoy);
}

TEST_F(SwapRace, TheWorkAreaIsTheRunsAlone) {
    const std::string dir = NewDir();
    WorkArea area(run.ctx, dir);
    ASSERT_EQ(area.Acquire(), WorkArea::Result::Ready);
    struct stat st;
    ASSERT_EQ(::stat((dir + kWorkAreaName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vellumar::test
