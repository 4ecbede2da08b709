/*
 * Checks which folder holds the settings and the log, and how that folder is created. The XDG and
 * home values are passed as arguments, so the cases run without touching the process environment.
 * A share/vellumar directory beside the program's folder is what makes a copy count as installed,
 * and the tests build such layouts in temporary directories. CreateSettingsDirectory is then
 * checked against real file modes and error numbers.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_system.h"
#include "model/settings_place.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the failure is recorded and the zeroed structure yields mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A prefix laid out as an installation: bin/ for the programs and
// share/vellumar/ beside it.
struct InstalledPrefix {
    // Must stay declared before bin, which is built from it: members are initialised in
    // declaration order.
    test::TempDir root;
    std::string bin;
    InstalledPrefix() : bin(root / "bin/") {
        CreateDirectory(root / "bin");
        CreateDirectory(root / "share");
        CreateDirectory(root / "share/vellumar");
    }
};

TEST(SettingsPlace, AnUninstalledCopyKeepsItsSettingsBesideTheExecutable) {
    test::TempDir dir;
    const SettingsPlace place = SettingsPlaceFor(dir.path(), "/xdg", "/home/u");
    EXPECT_FALSE(place.installed);
    EXPECT_EQ(place.dir, dir.path());
    EXPECT_EQ(place.ConfigPath(), dir / "vellumar.cfg");
    EXPECT_EQ(place.LogPath(), dir / "vellumar.log");
    EXPECT_EQ(InstalledDataDir(dir.path()), "");

    // A file where the data folder would be does not make an installation.
    CreateDirectory(dir / "share");
    // The name exists but is a regular file, so a check for mere existence would wrongly report an
    // installation.
    test::WriteFile(dir / "share/vellumar", "x");
    CreateDirectory(dir / "bin");
    EXPECT_FALSE(SettingsPlaceFor(dir / "bin/", "/xdg", "/home/u").installed);
}

TEST(SettingsPlace, AnInstalledProgramUsesTheXdgConfigurationFolder) {
    InstalledPrefix prefix;
    // The ".." is kept as written, not resolved, so the result is plain text appended to the
    // program folder, which therefore ends in a slash.
    EXPECT_EQ(InstalledDataDir(prefix.bin), prefix.bin + "../share/vellumar/");
    struct Case {
        const char* xdg;
        const char* home;
        const char* dir;
    };
    // A trailing slash on either value is not doubled. An unset, empty or relative XDG value falls
    // back to .config under home.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/vellumar/"},
        {"/cfg/", "/home/u", "/cfg/vellumar/"},
        {nullptr, "/home/u", "/home/u/.config/vellumar/"},
        {"", "/home/u/", "/home/u/.config/vellumar/"},
        // Relative values are not to be used.
        {"relative/cfg", "/home/u", "/home/u/.config/vellumar/"},
    };
    for (const Case& c : cases) {
        const SettingsPlace place = SettingsPlaceFor(prefix.bin, c.xdg, c.home);
        EXPECT_TRUE(place.installed) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(place.dir, c.dir) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(place.ConfigPath(), std::string(c.dir) + "vellumar.cfg");
    }
}

TEST(SettingsPlace, WithoutHomeThePasswordDatabaseSaysWhereHomeIs) {
    InstalledPrefix prefix;
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // getpwuid returns storage that a later call may overwrite, so the folder is copied at once.
    std::string home = entry->pw_dir;
    if (home.back() != '/') home += '/';
    EXPECT_EQ(SettingsPlaceFor(prefix.bin, nullptr, nullptr).dir, home + ".config/vellumar/");
    // An empty home counts as a missing one.
    EXPECT_EQ(SettingsPlaceFor(prefix.bin, nullptr, "").dir, home + ".config/vellumar/");
}

TEST(SettingsPlace, DescriptionNamesTheFolderAndWhy) {
    EXPECT_EQ(DescribeSettingsPlace(SettingsPlace{false, "/opt/v/"}),
              "Settings and log: /opt/v/ (beside the executable)");
    EXPECT_EQ(DescribeSettingsPlace(SettingsPlace{true, "/home/u/.config/vellumar/"}),
              "Settings and log: /home/u/.config/vellumar/ (per user, installed program)");
}

TEST(CreateSettingsDirectory, MakesTheMissingLevelsPrivate) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // Three levels are missing here: home, .config and vellumar.
    const std::string target = dir / "home/.config/vellumar/";
    EXPECT_EQ(CreateSettingsDirectory(target), 0);
    EXPECT_TRUE(IsDirectory(target));
    EXPECT_EQ(ModeOf(dir / "home"), 0700u);
    EXPECT_EQ(ModeOf(dir / "home/.config"), 0700u);
    EXPECT_EQ(ModeOf(target), 0700u);
    // The levels that were there already keep their mode.
    EXPECT_EQ(ModeOf(dir.path()), 0755u);

    // Existing: nothing to do, nothing changed.
    ::chmod(target.c_str(), 0750);
    EXPECT_EQ(CreateSettingsDirectory(target), 0);
    EXPECT_EQ(ModeOf(target), 0750u);
    // The trailing slash is optional.
    EXPECT_EQ(CreateSettingsDirectory(dir / "home/.config/vellumar"), 0);
}

TEST(CreateSettingsDirectory, AFileInTheWayIsReported) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "x");
    // The result is an errno value, with 0 for success.
    EXPECT_EQ(CreateSettingsDirectory(dir / "file/vellumar/"), ENOTDIR);
    // Here the last level itself is a file; it must not pass for an existing folder, and the exact
    // error is left open.
    EXPECT_NE(CreateSettingsDirectory(dir / "file"), 0);
    EXPECT_FALSE(IsDirectory(dir / "file"));
}

}  // namespace
}  // namespace vellumar
