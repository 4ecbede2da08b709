// The window's first five minutes: a first start with no settings at all
// makes the same gallery as "vellumar-batch --theme modern", and the Theme
// drop-down applies a theme exactly as --theme does.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "config/config_file.h"
#include "config/theme.h"
#include "model/settings.h"
#include "model/settings_place.h"
#include "tests/support/child_process.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"
#include "ui/main_form.h"
#include "ui/qt_shell.h"

namespace vellumar::test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& f : ListFilesRecursive(dir)) files[f] = ReadFile(dir + f);
    return files;
}

class ThemeChoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::copy_file(VELLUMAR_PROGRAM, bin + "vellumar");
    }

    ChildOutcome Run(const std::string& program, const std::vector<std::string>& args,
                     std::vector<std::string> set = {}) {
        ChildLaunch launch;
        launch.program = program;
        launch.args = args;
        launch.cwd = root.path();
        launch.set = std::move(set);
        return RunChild(launch);
    }

    // Settings saved by the batch program with args, then read back.
    std::string BatchSaved(std::vector<std::string> args, const std::string& name) {
        args.insert(args.end(), {"--save-config", root / name});
        const ChildOutcome r = Run(VELLUMAR_BATCH_PROGRAM, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadFile(root / name);
    }

    TempDir root;
    std::string bin = root / "bin/";
    std::string home = root / "home/";
};

// A new user: no configuration beside the program, a fresh home with a
// pictures folder. The window starts with the modern theme and that folder,
// and its first (unattended) Begin makes the gallery vellumar-batch --theme
// modern makes; the settings it saves are those --theme modern saves.
TEST_F(ThemeChoiceTest, AFirstStartMakesTheGalleryOfTheModernTheme) {
    const std::string pictures = home + "Pictures/";
    const std::string copy = root / "batch-pictures/";
    for (const std::string& dir : {pictures, copy}) {
        fs::create_directories(dir);
        WriteJpeg(dir + "Canon_40D.jpg", 320, 240);
        WriteJpeg(dir + "beach.jpg", 200, 300);
    }
    const ChildOutcome window = Run(bin + "vellumar", {"/AUTO"},
                                    {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config",
                                     "XDG_DATA_HOME=" + home + ".local/share", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(window.status, 0) << window.err;
    const ChildOutcome batch = Run(VELLUMAR_BATCH_PROGRAM, {"--no-config", "--theme", "modern", "-q", copy});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::map<std::string, std::string> made = Snapshot(pictures);
    EXPECT_EQ(made, Snapshot(copy));
    ASSERT_TRUE(made.count("page00001.html"));
    // Names as they are, in 240x180 boxes.
    EXPECT_NE(made.at("page00001.html").find("alt=\"Canon_40D.jpg\""), std::string::npos);
    EXPECT_NE(made.at("page00001.html").find("<figure style=\"--w:240px;"), std::string::npos);

    EXPECT_EQ(ReadFile(bin + "vellumar.cfg"),
              BatchSaved({"--no-config", "--theme", "modern", "--set", "PicDir=" + pictures}, "modern.cfg"));
}

// A saved configuration wins over the first start, and a home without a
// pictures folder leaves the picture directory empty.
TEST_F(ThemeChoiceTest, ASavedConfigurationWinsOverTheFirstStart) {
    fs::create_directories(home);
    TGallerySettings own;
    own.ThumbWidth = "123";
    ASSERT_TRUE(SaveConfig(bin + "vellumar.cfg", own));
    VellumarShell shell({}, SettingsPlace{false, bin});
    shell.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.MainForm()));
    TGallerySettings shown;
    shell.MainForm().GatherMainSettings(shown);
    EXPECT_EQ(shown.ThumbWidth, "123");
    EXPECT_EQ(shown.HeadFile, "");
    EXPECT_EQ(shell.MainForm().findChild<QComboBox*>("Theme")->currentText().toStdString(), "(none)");
}

// Choosing a theme in the drop-down and saving gives the file --theme gives
// from the same settings; the drop-down lists the user's own themes too.
TEST_F(ThemeChoiceTest, ChoosingAThemeEqualsTheThemeOption) {
    const std::string user = home + ".local/share/vellumar/themes/";
    fs::create_directories(user + "mine");
    WriteFile(user + "mine/header.html", "<ul>\r\n");
    WriteFile(user + "mine/footer.html", "</ul>\r\n");
    WriteFile(user + "mine/templates.txt", "PictureEdit=<li><PicName></li>\nThumbLine=3\n");

    VellumarShell shell({}, SettingsPlace{false, bin});
    TMainForm& form = shell.MainForm();
    std::vector<std::string> path = ThemeSearchDirs(ExecutableDir());
    path.insert(path.begin(), user);
    form.SetThemeSearchPath(path);
    auto* combo = form.findChild<QComboBox*>("Theme");
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"(none)", "classic", "mine", "modern"}));
    auto choose = [combo](const char* name) {
        const int index = combo->findText(name);
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };

    // From the defaults to classic, then to modern over it, as -c then --theme.
    choose("classic");
    ASSERT_TRUE(form.SaveConfiguration(root / "window-classic.cfg"));
    const std::string classic = BatchSaved({"--no-config", "--theme", "classic"}, "classic.cfg");
    EXPECT_EQ(ReadFile(root / "window-classic.cfg"), classic);
    choose("modern");
    ASSERT_TRUE(form.SaveConfiguration(root / "window-modern.cfg"));
    EXPECT_EQ(ReadFile(root / "window-modern.cfg"),
              BatchSaved({"-c", root / "classic.cfg", "--theme", "modern"}, "modern.cfg"));

    // The user's theme, by name; and "(none)" keeps the files, forgetting the theme.
    choose("mine");
    TGallerySettings mine;
    form.GatherMainSettings(mine);
    EXPECT_EQ(mine.HeadFile, user + "mine/header.html");
    EXPECT_EQ(mine.ThumbLine, "3");
    choose("(none)");
    ASSERT_TRUE(form.SaveConfiguration(root / "none.cfg"));
    FakeMessageBoxes boxes;
    TGallerySettings none;
    ASSERT_EQ(LoadConfig(root / "none.cfg", none, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(none.Theme, "");
    EXPECT_EQ(none.HeadFile, user + "mine/header.html");

    // A loaded file that names a theme shows it chosen.
    form.LoadConfiguration(root / "classic.cfg");
    EXPECT_EQ(combo->currentText().toStdString(), "classic");
}

}  // namespace
}  // namespace vellumar::test
