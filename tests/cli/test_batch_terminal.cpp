// What the batch program writes to standard error on a pipe and on a
// terminal, and how SIGINT and SIGTERM end a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HasControlCodes(const std::string& text) {
    return text.find('\r') != std::string::npos || text.find('\x1b') != std::string::npos;
}

TEST_F(BatchTest, NoEscapesIntoAPipe) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 4);
    WriteFile(dir + "bad.jpg", std::string(2000, 'x'));
    for (const char* mode : {"auto", "always", "never"}) {
        SCOPED_TRACE(mode);
        const ChildOutcome r = Batch({"--progress", mode, "--set", "OWriteExisting=on", dir});
        ASSERT_TRUE(r.exited);
        EXPECT_FALSE(HasControlCodes(r.err)) << r.err;
        EXPECT_FALSE(HasControlCodes(r.out));
        // Only "always" writes progress to a pipe, as plain lines.
        EXPECT_EQ(Contains(r.err, "\nprogress: ") || r.err.rfind("progress: ", 0) == 0,
                  std::string(mode) == "always")
            << r.err;
        EXPECT_TRUE(Contains(r.err, "pictures paged")) << r.err;
    }
}

// On a terminal: one line redrawn in place, never wider than the terminal,
// cleared before the summary is written.
TEST_F(BatchTest, ProgressLineOnATerminal) {
    // Each new directory is drawn at once, so three make at least three drawings.
    const std::string dir = NewDir("a-directory-with-a-rather-long-name-to-cut");
    const std::string second = NewDir("second");
    const std::string third = NewDir("third");
    for (const std::string& d : {dir, second, third}) AddJpegs(d, 2);
    ChildLaunch launch;
    launch.stderrOnTerminal = true;
    launch.set = {"TERM=xterm"};
    const ChildOutcome r = Batch({dir, second, third}, true, launch);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Contains(r.err, "\r")) << r.err;
    EXPECT_TRUE(Contains(r.err, "[1/3] ...-a-rather-long-name-to-cut/  picture 1 of 6")) << r.err;
    EXPECT_TRUE(Contains(r.err, "[3/3] ")) << r.err;
    // Every drawing: carriage return, at most 79 columns, erase to the end.
    size_t at = 0;
    int drawings = 0;
    while ((at = r.err.find('\r', at)) != std::string::npos) {
        const size_t end = r.err.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at - 1, 79u);
        at = end;
        ++drawings;
    }
    EXPECT_GE(drawings, 4);  // drawn, redrawn, then cleared
    // The summary comes after the last clearing, on a line of its own.
    const size_t summary = r.err.find("3 directories, 3 new pages, 6 pictures paged");
    ASSERT_NE(summary, std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("\r\x1b[K"), summary - 4);

    // "never" and "--quiet" keep the terminal free of it.
    AddJpegs(dir, 2, "q");
    for (const char* option : {"--progress=never", "-q"}) {
        const ChildOutcome quiet = Batch({option, dir}, true, launch);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_FALSE(Contains(quiet.err, "\x1b")) << option << ": " << quiet.err;
        AddJpegs(dir, 2, option[1] == 'q' ? "r" : "s");
    }
}

// A signal acts as Abort: the picture in hand is finished, the page in hand
// is closed whole, nothing is moved or lost and no work file is left; the
// status is 130.
TEST_F(BatchTest, SignalDuringARunClosesThePageAndEnds) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const std::string dir = NewDir(signal == SIGINT ? "int" : "term");
        constexpr int kPictures = 80;
        AddJpegs(dir, kPictures, "p", 1600, 1200);
        ChildLaunch launch;
        launch.program = VELLUMAR_BATCH_PROGRAM;
        // One worker and pages of five: the first page is there long before
        // the run could end (workers that run far ahead could otherwise
        // finish every picture while the first page of fifty is committed).
        launch.args = {"--no-config", "--header", header, "--footer", footer,          "--report",
                       "run.json",    "--jobs",   "1",    "--set",    "RowsPerPage=1", dir};
        launch.cwd = work.path();
        Child child(launch);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitUntil([&] { return FileExists(dir + "p02_tn.jpg"); }));
        child.Signal(signal);
        const ChildOutcome r = child.Wait();
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_TRUE(Contains(r.err, "interrupted")) << r.err;

        int thumbnails = 0;
        std::string pages;
        for (const std::string& page : PageFiles(dir)) {
            const std::string text = ReadFile(dir + page);
            EXPECT_TRUE(IsWholePage(text)) << page;
            pages += text;
        }
        for (int i = 1; i <= kPictures; ++i) {
            const std::string stem = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            EXPECT_TRUE(FileExists(dir + stem + ".jpg")) << stem;
            if (FileExists(dir + stem + "_tn.jpg")) {
                ++thumbnails;
                EXPECT_TRUE(Contains(pages, "\"" + stem + "_tn.jpg\""))
                    << stem << " has a thumbnail but no page";
            }
        }
        EXPECT_LT(thumbnails, kPictures) << "the run ended before the signal";
        for (const std::string& f : ListFilesRecursive(dir)) EXPECT_FALSE(Contains(f, "temp$$$")) << f;
        const nlohmann::json report = nlohmann::json::parse(ReadFile(work.path() + "run.json"));
        EXPECT_EQ(report["ended"], "interrupted");
        EXPECT_EQ(report["exit_status"], 130);
        EXPECT_EQ(report["totals"]["pictures_paged"], thumbnails);
    }
}

// A second signal does not wait for the page: the program ends at once.
TEST_F(BatchTest, SecondSignalEndsAtOnce) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 80, "p", 1600, 1200);
    ChildLaunch launch;
    launch.program = VELLUMAR_BATCH_PROGRAM;
    launch.args = {"--no-config", "--header", header, "--footer", footer, "--set", "ThumbLine=50", dir};
    Child child(launch);
    // The first thumbnail is made (it waits in the run's work directory for
    // its page, which is 50 pictures away).
    ASSERT_TRUE(child.WaitUntil([&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir + ".vellumar", ec))
            if (FileExists(e.path().string() + "/t1")) return true;
        return false;
    }));
    child.Signal(SIGINT);
    child.Signal(SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const ChildOutcome r = child.Wait();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 130);
    // Without the second signal, a row of 50 such pictures would have to be
    // finished first; with it, the program is gone well before.
    EXPECT_FALSE(FileExists(dir + "p50_tn.jpg"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
}

// True while pid runs: there, and not a zombie waiting for a parent (an
// orphan's parent may be a PID 1 that never reaps).
bool Running(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// A first SIGTERM, SIGINT or SIGHUP while a converter hangs ends the
// converter's process group at once and stops the run as Abort does: no
// converter picture waits out its time limit, each stays where it is.
TEST_F(BatchTest, SignalDuringAHangingConverterStopsAtOnce) {
    const std::string tools = work.path() + "tools/";
    ASSERT_EQ(::mkdir(tools.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
    const char* path = std::getenv("PATH");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string dir = NewDir(std::string("conv") + std::to_string(signal));
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) WriteFile(dir + name, std::string(2000, 't'));
        const std::string pids = work.path() + "pids" + std::to_string(signal);
        ChildLaunch launch;
        launch.program = VELLUMAR_BATCH_PROGRAM;
        launch.args = {"--no-config",         "--header", header, "--footer", footer, "--set", "ExtEnabled=1",
                       "--converter-timeout", "60",       dir};
        launch.cwd = work.path();
        launch.set = {"PATH=" + tools + ":" + (path != nullptr ? path : ""), "FAKE_ALCH_MODE=hang",
                      "FAKE_ALCH_PIDS=" + pids};
        Child child(launch);
        ASSERT_TRUE(child.Started());
        // Both the converter's process ids are written once it is under way.
        ASSERT_TRUE(child.WaitUntil([&] {
            if (!FileExists(pids)) return false;
            const std::string text = ReadFile(pids);
            return std::count(text.begin(), text.end(), '\n') == 2;
        }));
        child.Signal(signal);
        const auto sent = std::chrono::steady_clock::now();
        const ChildOutcome r = child.Wait(std::chrono::seconds(30));
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5))
            << "waited for the converter";
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 130) << r.err;
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) EXPECT_TRUE(FileExists(dir + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(dir + "broken"));
        // The converter and the child it started are gone.
        std::istringstream started(ReadFile(pids));
        // (SIGKILL is sent to the group at once; the kernel may take a moment to end it.)
        for (pid_t pid = 0; started >> pid;) {
            const auto sentKill = std::chrono::steady_clock::now();
            while (Running(pid) && std::chrono::steady_clock::now() - sentKill < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(Running(pid)) << "converter process " << pid;
        }
    }
}

// A closed pipe on standard output is a write error, never the program's end
// by SIGPIPE: the gallery is finished and the status says the report failed.
TEST_F(BatchTest, AClosedPipeIsAWriteErrorNotSigpipe) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 2);
    ChildLaunch launch;
    launch.program = "/bin/bash";
    launch.args = {"-c",
                   "\"$0\" \"$@\" | true; echo \"status ${PIPESTATUS[0]}\"",
                   VELLUMAR_BATCH_PROGRAM,
                   "--no-config",
                   "--header",
                   header,
                   "--footer",
                   footer,
                   "--report",
                   "-",
                   dir};
    launch.cwd = work.path();
    const ChildOutcome r = RunChild(launch);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.out, "status 3\n") << r.err;
    EXPECT_TRUE(Contains(r.err, "the report could not be written to standard output")) << r.err;
    EXPECT_TRUE(FileExists(dir + "page00001.html"));
    EXPECT_TRUE(FileExists(dir + "p02_tn.jpg"));
}

}  // namespace
}  // namespace vellumar::test
