// The real program in a child process, on the offscreen platform, with its
// command-line switches. Each test runs a copy of the program from a
// temporary directory, since the default configuration and the log live
// beside the executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vellumar {
namespace {

namespace fs = std::filesystem;
using test::FileExists;
using test::ReadFile;
using test::TempDir;

// A hang must fail the test, not block the whole test run.
constexpr auto kChildTimeout = std::chrono::seconds(60);

struct ChildResult {
    bool exited = false;  // by itself, before the time-out
    int status = -1;      // exit status when it exited
};

// env: variables set for the child on top of (or instead of) the test's own.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings{"QT_QPA_PLATFORM=offscreen"};
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    auto overridden = [&envStrings](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : envStrings)
            if (e.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) envStrings.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child starts in cwd so that relative paths are taken from there.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildResult result;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << rc;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end within the time-out";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

// A gallery source: a picture directory with header and footer, and a
// configuration file that points at them.
struct Gallery {
    Gallery(const TempDir& root, const std::string& name, int pictures) : pics(root.path() + name + "/") {
        fs::create_directory(pics);
        for (int i = 0; i < pictures; ++i)
            test::WriteJpeg(pics + "pic" + std::to_string(i) + ".jpg", 200, 150);
        test::WriteFile(root / (name + "_head.html"), "<html><body>\r\n");
        test::WriteFile(root / (name + "_foot.html"), "</body></html>\r\n");
        settings.HeadFile = root / (name + "_head.html");
        settings.FootFile = root / (name + "_foot.html");
        settings.PicDir = pics;
        settings.ThumbLine = "2";
    }
    void SaveTo(const std::string& path) const { ASSERT_TRUE(SaveConfig(path, settings)); }
    bool Made() const { return FileExists(pics + "page00001.html") && FileExists(pics + "pic0_tn.jpg"); }

    std::string pics;
    TGallerySettings settings;
};

class CommandLineProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(exeDir);
        program = exeDir + "vellumar";
        fs::copy_file(VELLUMAR_PROGRAM, program);
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
        // Beside the copy: the default configuration, pointing at its own gallery.
        fallback.SaveTo(DefaultConfig());
    }

    std::string DefaultConfig() const { return exeDir + "vellumar.cfg"; }
    std::string LogFile() const { return exeDir + "vellumar.log"; }
    ChildResult Run(const std::vector<std::string>& args) { return RunChild(program, args, root.path()); }

    // The saved default configuration, read back.
    TGallerySettings Saved() {
        TGallerySettings s;
        test::FakeMessageBoxes boxes;
        EXPECT_EQ(LoadConfig(DefaultConfig(), s, boxes), ConfigLoad::Loaded);
        return s;
    }

    TempDir root;
    std::string exeDir = root.path() + "bin/";
    std::string program;
    Gallery fallback{root, "fallback", 2};
};

TEST_F(CommandLineProcessTest, AutoRunsTheNamedConfigurationSavesAndExits) {
    Gallery named(root, "named", 3);
    named.SaveTo(root / "named.cfg");
    const std::string namedBytes = ReadFile(root / "named.cfg");

    // Small letters, and a relative path taken from the current directory.
    const ChildResult r = Run({"/cfg", "named.cfg", "/auto"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);

    EXPECT_TRUE(named.Made());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileExists(named.pics + "pic" + std::to_string(i) + "_tn.jpg"));
    EXPECT_FALSE(fallback.Made()) << "the default configuration was loaded too";
    // The settings went to the default file; the named one is left alone.
    EXPECT_EQ(Saved().PicDir, named.pics);
    EXPECT_EQ(ReadFile(root / "named.cfg"), namedBytes);
    EXPECT_FALSE(FileExists(LogFile()));  // no debug mode, no log
}

TEST_F(CommandLineProcessTest, CfgAsTheLastArgumentIsIgnored) {
    const ChildResult r = Run({"/AUTO", "/CFG"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fallback.Made());
    EXPECT_EQ(Saved().PicDir, fallback.pics);
}

TEST_F(CommandLineProcessTest, TheFileAfterCfgIsExaminedAsASwitch) {
    // "/DEBUG" is tried as a configuration file (there is none), turns debug
    // mode on, and keeps the default file from being loaded; the second
    // "/CFG" then names the configuration that runs.
    Gallery named(root, "named", 1);
    named.SaveTo(root / "named.cfg");
    const ChildResult r = Run({"/CFG", "/DEBUG", "/Cfg", root / "named.cfg", "/AUTO"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(named.Made());
    EXPECT_FALSE(fallback.Made());
    ASSERT_TRUE(FileExists(LogFile()));
    const std::string log = ReadFile(LogFile());
    EXPECT_NE(log.find("Indexing, Dir:[" + named.pics + "] Pictures:[1]\r\n"), std::string::npos) << log;
}

TEST_F(CommandLineProcessTest, AutoGivenTwiceRunsOnce) {
    const ChildResult r = Run({"/AUTO", "/debug", "/auto"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fallback.Made());
    const std::string log = ReadFile(LogFile());
    size_t runs = 0;
    for (size_t at = log.find("Indexing, Dir:["); at != std::string::npos;
         at = log.find("Indexing, Dir:[", at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u) << log;
    // The close at the end of the run saved the settings, the "/" included.
    EXPECT_EQ(Saved(), fallback.settings);
}

// "--jobs N" sets the number of thumbnail workers for the run only: the run
// is the same, the saved configuration is the one saved without it, and its
// value is never taken for a configuration file.
TEST_F(CommandLineProcessTest, JobsSetTheWorkersAndAreNotSaved) {
    Gallery named(root, "named", 5);
    named.SaveTo(root / "named.cfg");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(named.pics);
        Gallery again(root, "named", 5);
        const std::string saveBefore = ReadFile(DefaultConfig());
        const ChildResult r = Run({"/CFG", "--jobs", jobs, root / "named.cfg", "/AUTO"});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(named.Made());
        EXPECT_FALSE(fallback.Made());
        EXPECT_EQ(Saved().PicDir, named.pics);
        const std::string savedWithJobs = ReadFile(DefaultConfig());
        // The same run without the option saves the same bytes.
        test::WriteFile(DefaultConfig(), saveBefore);
        fs::remove_all(named.pics);
        Gallery plain(root, "named", 5);
        const ChildResult p = Run({"/CFG", root / "named.cfg", "/AUTO"});
        ASSERT_TRUE(p.exited);
        EXPECT_EQ(ReadFile(DefaultConfig()), savedWithJobs);
    }
}

TEST_F(CommandLineProcessTest, BadJobsEndTheProgramBeforeAnything) {
    const std::string before = ReadFile(DefaultConfig());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--jobs", "0", "/AUTO"}, {"/AUTO", "--jobs=many"}, {"/AUTO", "--jobs"}}) {
        const ChildResult r = Run(args);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fallback.Made());
        EXPECT_EQ(ReadFile(DefaultConfig()), before);
    }
}

// Laid out as installed (share/vellumar/ beside bin/), the program keeps its
// settings and log per user, in a folder it makes private, and writes
// nothing beside itself.
TEST_F(CommandLineProcessTest, InstalledItKeepsSettingsInTheXdgFolder) {
    fs::create_directories(root / "share/vellumar/themes");
    Gallery named(root, "named", 1);
    named.SaveTo(root / "named.cfg");
    fs::create_directory(root / "home");
    struct Case {
        std::vector<std::string> env;
        std::string dir;
    };
    const Case cases[] = {
        {{"HOME=" + root / "home", "XDG_CONFIG_HOME="}, root / "home/.config/vellumar/"},
        {{"HOME=" + root / "home", "XDG_CONFIG_HOME=" + root / "xdg"}, root / "xdg/vellumar/"},
    };
    for (const Case& c : cases) {
        const ChildResult r =
            RunChild(program, {"/CFG", root / "named.cfg", "/DEBUG", "/AUTO"}, root.path(), c.env);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fs::status(c.dir).permissions() & fs::perms::all, fs::perms::owner_all) << c.dir;
        TGallerySettings saved;
        test::FakeMessageBoxes boxes;
        EXPECT_EQ(LoadConfig(c.dir + "vellumar.cfg", saved, boxes), ConfigLoad::Loaded) << c.dir;
        EXPECT_EQ(saved.PicDir, named.pics);
        EXPECT_NE(ReadFile(c.dir + "vellumar.log").find("Indexing, Dir:[" + named.pics + "]"),
                  std::string::npos);
        EXPECT_FALSE(FileExists(LogFile()));
        EXPECT_EQ(Saved(), fallback.settings) << "the file beside the executable was written";
    }
    EXPECT_TRUE(named.Made());
}

}  // namespace
}  // namespace vellumar
