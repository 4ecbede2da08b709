// The window program and the batch program side by side: the same settings
// make the same files, a configuration the batch program saves loads in the
// window, and the window's start without a display, --help, --version and the
// exit status of an unattended run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config_file.h"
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every file under dir with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& f : ListFilesRecursive(dir)) files[f] = ReadFile(dir + f);
    return files;
}

void Restore(const std::string& dir, const std::map<std::string, std::string>& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) WriteFile(dir + name, bytes);
}

class WindowAndBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(bin);
        fs::copy_file(VELLUMAR_PROGRAM, bin + "vellumar");
        WriteFile(root / "head.html", "<HTML><HEAD><TITLE><page></TITLE></HEAD><BODY>\r\n<TABLE>\n");
        WriteFile(root / "foot.html", "</TABLE>\r\n</BODY></HTML>\r\n");
    }

    ChildOutcome Window(const std::vector<std::string>& args, std::vector<std::string> set = {},
                        std::vector<std::string> unset = {}) {
        ChildLaunch launch;
        launch.program = bin + "vellumar";
        launch.args = args;
        launch.cwd = root.path();
        launch.set = std::move(set);
        launch.unset = std::move(unset);
        return RunChild(launch);
    }

    ChildOutcome Batch(const std::vector<std::string>& args) {
        ChildLaunch launch;
        launch.program = VELLUMAR_BATCH_PROGRAM;
        launch.args = args;
        launch.cwd = root.path();
        return RunChild(launch);
    }

    TempDir root;
    std::string bin = root.path() + "bin/";
};

// One set of settings, one picture directory: the window's unattended run and
// the batch program leave the same files, byte for byte, and the same log.
TEST_F(WindowAndBatchTest, SameSettingsMakeTheSameFiles) {
    const std::string pics = root.path() + "pics/";
    fs::create_directory(pics);
    WriteJpeg(pics + "alpha.jpg", 640, 480);
    WriteJpeg(pics + "Beta.JPG", 300, 400, {.quality = 70, .progressive = true});
    WriteJpeg(pics + "gamma.jpeg", 200, 100, {.grayscale = true});
    for (int i = 1; i <= 5; ++i) WriteJpeg(pics + "more" + std::to_string(i) + ".jpg", 160 + 40 * i, 120);
    WriteFile(pics + "broken.jpg", std::string(4000, 'x'));
    WriteFile(pics + "notes.txt", "not a picture");
    const std::map<std::string, std::string> inputs = Snapshot(pics);

    TGallerySettings s;
    s.HeadFile = root / "head.html";
    s.FootFile = root / "foot.html";
    s.PicDir = pics;
    s.ThumbLine = "3";
    s.RowsPerPage = "2";
    s.ThumbWidth = "120";
    s.LinkToHTML = true;
    s.ThumbDir = "thumbs";
    s.SQuality = BestFloat;
    s.TextBoxCase = CaseUpper;
    ASSERT_TRUE(SaveConfig(root / "run.cfg", s));

    const ChildOutcome window = Window({"/CFG", root / "run.cfg", "/DEBUG", "/AUTO"});
    ASSERT_TRUE(window.exited) << window.err;
    ASSERT_EQ(window.status, 0) << window.err;
    const std::map<std::string, std::string> byWindow = Snapshot(pics);
    const std::string windowLog = ReadFile(bin + "vellumar.log");

    Restore(pics, inputs);
    const ChildOutcome batch = Batch({"-c", root / "run.cfg", "--log", root / "batch.log"});
    ASSERT_TRUE(batch.exited);
    EXPECT_EQ(batch.status, 1) << batch.err;  // broken.jpg moved to broken/
    const std::map<std::string, std::string> byBatch = Snapshot(pics);

    ASSERT_GT(byWindow.size(), inputs.size() + 8);  // thumbnails, link pages, pages were made
    EXPECT_TRUE(byWindow.count("thumbs/alpha_tn.jpg"));
    EXPECT_TRUE(byWindow.count("page00002.html"));
    EXPECT_TRUE(byWindow.count("broken/broken.jpg"));
    EXPECT_TRUE(byWindow.count("notes.txt"));  // not a picture: left where it is
    std::vector<std::string> windowNames;
    std::vector<std::string> batchNames;
    for (const auto& f : byWindow) windowNames.push_back(f.first);
    for (const auto& f : byBatch) batchNames.push_back(f.first);
    ASSERT_EQ(windowNames, batchNames);
    for (const auto& [name, bytes] : byWindow) EXPECT_TRUE(byBatch.at(name) == bytes) << name << " differs";
    EXPECT_FALSE(windowLog.empty());
    EXPECT_EQ(ReadFile(root / "batch.log"), windowLog);
}

// The batch program saves the effective settings; the window loads them into
// its three windows and, saving them again, gives back every field unchanged.
TEST_F(WindowAndBatchTest, SavedConfigurationLoadsInTheWindowWithEveryFieldEqual) {
    fs::create_directory(root / "empty");
    WriteFile(root / "dirs.txt", root / "empty\r\n");
    const ChildOutcome r =
        Batch({"--no-config",
               "--header",
               root / "head.html",
               "--footer",
               root / "foot.html",
               "--dir-list",
               root / "dirs.txt",
               "--set=PicDir=/srv/pictures/2024",
               "--set=ThumbWidth=150",
               "--set=ThumbHeight=120",
               "--set=TextBoxHeight=20",
               "--set=TextFontSize=2",
               "--set=ThumbLine=4",
               "--set=RowsPerPage=3",
               "--set=JQuality=90",
               "--set=SQuality=Best (float)",
               "--set=TextBoxCase=2",
               "--set=IncludeRes=off",
               "--set=IncludeSize=no",
               "--set=PJPEG=on",
               "--set=OWriteExisting=true",
               "--set=InsertPage=off",
               "--set=MoveBroken=0",
               "--set=LinkToHTML=on",
               "--set=PictureEdit=<TD><A HREF=\"<DisplayLink>\"><IMG SRC=\"<ThumbName>\"></A></TD>",
               "--set=TextBoxEdit=<TD>\xC3\xA9t\xC3\xA9 <PicName></TD>",
               "--set=PicEmptyEdit=<TD></TD>",
               "--set=TextEmptyEdit=<TD>-</TD>",
               "--set=PicRezEdit=<BR><PicWidth> x <PicHeight>",
               "--set=PicSizeEdit=",
               "--set=BlockStart=<TR class=row>",
               "--set=BlockSep=</TR><TR class=text>",
               "--set=BlockEnd=</TR><!-- end -->",
               "--set=HTMLImageLinkEdit=<IMG SRC=\"<PicLink>\">",
               "--set=HTMLBaseName=galerie",
               "--set=HTMLDigits=3",
               "--set=ThumbDir=vignettes",
               "--set=HTMLFileHeader=<HTML><BODY>",
               "--set=HTMLFileFooter=</BODY></HTML>",
               "--set=ExtEnabled=on",
               "--set=SaveBrokenThumbs=on",
               "--set=VisConv=on",
               "--set=SEQuality=d",
               "--set=JEQuality=50",
               "--set=BrokenThumbSize=300",
               "--save-config",
               root / "saved.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;

    TGallerySettings expected;
    expected.HeadFile = root / "head.html";
    expected.FootFile = root / "foot.html";
    expected.DirFile = root / "dirs.txt";
    expected.PicDir = "/srv/pictures/2024";
    expected.ThumbWidth = "150";
    expected.ThumbHeight = "120";
    expected.TextBoxHeight = "20";
    expected.TextFontSize = "2";
    expected.ThumbLine = "4";
    expected.RowsPerPage = "3";
    expected.JQuality = "90";
    expected.SQuality = BestFloat;
    expected.TextBoxCase = CaseUpper;
    expected.IncludeRes = false;
    expected.IncludeSize = false;
    expected.PJPEG = true;
    expected.OWriteExisting = true;
    expected.InsertPage = false;
    expected.UseDirList = true;
    expected.MoveBroken = false;
    expected.LinkToHTML = true;
    expected.PictureEdit = "<TD><A HREF=\"<DisplayLink>\"><IMG SRC=\"<ThumbName>\"></A></TD>";
    expected.TextBoxEdit = "<TD>\xC3\xA9t\xC3\xA9 <PicName></TD>";
    expected.PicEmptyEdit = "<TD></TD>";
    expected.TextEmptyEdit = "<TD>-</TD>";
    expected.PicRezEdit = "<BR><PicWidth> x <PicHeight>";
    expected.PicSizeEdit = "";
    expected.BlockStart = "<TR class=row>";
    expected.BlockSep = "</TR><TR class=text>";
    expected.BlockEnd = "</TR><!-- end -->";
    expected.HTMLImageLinkEdit = "<IMG SRC=\"<PicLink>\">";
    expected.HTMLBaseName = "galerie";
    expected.HTMLDigits = "3";
    expected.ThumbDir = "vignettes";
    expected.HTMLFileHeader = "<HTML><BODY>";
    expected.HTMLFileFooter = "</BODY></HTML>";
    expected.ExtEnabled = true;
    expected.SaveBrokenThumbs = true;
    expected.VisConv = true;
    expected.SEQuality = 3;
    expected.JEQuality = "50";
    expected.BrokenThumbSize = "300";

    FakeMessageBoxes boxes;
    TGallerySettings direct;
    ASSERT_EQ(LoadConfig(root / "saved.cfg", direct, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(direct, expected);

    // Through the window's controls: loaded into all three windows, saved again.
    VellumarShell shell({}, SettingsPlace{false, root.path()});
    shell.MainForm().LoadConfiguration(root / "saved.cfg");
    ASSERT_TRUE(shell.MainForm().SaveConfiguration(root / "again.cfg"));
    TGallerySettings throughWindow;
    ASSERT_EQ(LoadConfig(root / "again.cfg", throughWindow, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(throughWindow, expected);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ReadFile(root / "again.cfg"), ReadFile(root / "saved.cfg"));
}

// --help and --version print without a window (and without a display); with
// no display at all the program says in one line what to use instead.
TEST_F(WindowAndBatchTest, WindowProgramStartWithoutADisplay) {
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    ChildOutcome r = Window({"--help"}, {}, noDisplay);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Usage: vellumar [/CFG FILE]... [/DEBUG] [/AUTO]")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nSettings and log: " + bin + " (beside the executable)\n")) << r.out;
    r = Window({"--version"}, {}, noDisplay);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vellumar 1.30\n");

    const std::string pics = root.path() + "pics/";
    fs::create_directory(pics);
    WriteJpeg(pics + "a.jpg", 160, 120);
    TGallerySettings s;
    s.HeadFile = root / "head.html";
    s.FootFile = root / "foot.html";
    s.PicDir = pics;
    ASSERT_TRUE(SaveConfig(root / "run.cfg", s));
    r = Window({"/CFG", root / "run.cfg", "/AUTO"}, {}, noDisplay);
    ASSERT_TRUE(r.exited);  // not a core dump
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "vellumar: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; "
              "vellumar-batch makes the same galleries without one\n");
    EXPECT_FALSE(FileExists(pics + "page00001.html"));
    // An empty value is no display either; a chosen platform is.
    r = Window({"-platform", "offscreen", "/CFG", root / "run.cfg", "/AUTO"}, {"DISPLAY="}, noDisplay);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(pics + "page00001.html"));
}

// An unattended run in the window: no box is shown (one would be answered
// here, were it shown), its text goes to standard error, and the program's
// exit status tells what happened: 2 for a run that never started, 3 for one
// that stopped on an error.
TEST_F(WindowAndBatchTest, UnattendedRunsThatShowedAnErrorExitNonZero) {
    const std::string pics = root.path() + "pics/";
    fs::create_directory(pics);
    WriteJpeg(pics + "a.jpg", 160, 120);
    struct Case {
        const char* what;
        bool headMissing;
        const char* log;  // the debug log: a device that is always full stops the run
        int status;
        const char* text;
    };
    for (const Case& c : {Case{"completed", false, nullptr, 0, nullptr},
                          Case{"no header", true, nullptr, 2, "Header file not found."},
                          Case{"stopped", false, "/dev/full", 3, "No space left on device"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(pics);
        fs::create_directory(pics);
        WriteJpeg(pics + "a.jpg", 160, 120);
        TGallerySettings s;
        s.HeadFile = root / (c.headMissing ? "nothere.html" : "head.html");
        s.FootFile = root / "foot.html";
        s.PicDir = pics;
        ASSERT_TRUE(SaveConfig(root / "run.cfg", s));
        std::vector<std::string> args{"/CFG", root / "run.cfg", "/AUTO"};
        if (c.log != nullptr) {
            fs::remove(bin + "vellumar.log");
            fs::create_symlink(c.log, bin + "vellumar.log");
            args.push_back("/DEBUG");
        }

        // In this process, so that the box can be answered.
        ::testing::internal::CaptureStderr();
        int boxes = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->accept();
            }
        });
        answer.start(20);
        bool closed = false;
        {
            VellumarShell shell(args, SettingsPlace{false, bin});
            QObject::connect(&shell.MainForm(), &TMainForm::closed, [&] { closed = true; });
            shell.Show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
            EXPECT_EQ(shell.ExitStatus(), c.status);
        }
        answer.stop();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(boxes, 0);
        if (c.text != nullptr) {
            EXPECT_TRUE(Contains(
                err, std::string("vellumar: ") + (c.headMissing ? c.text : "Cannot write to the log file")))
                << err;
            EXPECT_TRUE(Contains(err, c.text)) << err;
        }
        EXPECT_EQ(FileExists(pics + "page00001.html"), c.status == 0);
        fs::remove(bin + "vellumar.log");
    }
}

// The window program run unattended never waits on a box, whichever box a
// run meets: a configuration file of an old version or holding refused values
// (warnings), one cut short (an error box), a missing header (an error), a
// run stopped on an error (an error box). Each text goes to standard error,
// and the program ends by itself with the batch program's status.
TEST_F(WindowAndBatchTest, UnattendedRunsNeverWaitOnABox) {
    const std::string pics = root.path() + "pics/";
    fs::create_directory(pics);
    TGallerySettings good;
    good.HeadFile = root / "head.html";
    good.FootFile = root / "foot.html";
    good.PicDir = pics;
    ASSERT_TRUE(SaveConfig(root / "good.cfg", good));
    std::string old = ReadFile(root / "good.cfg");
    old[0] = static_cast<char>(old[0] + 1);
    WriteFile(root / "old.cfg", old);
    WriteFile(root / "short.cfg", ReadFile(root / "good.cfg").substr(0, 100));
    TGallerySettings refused = good;
    refused.ThumbWidth = "-5";  // saved as a number, refused as a field's text
    ASSERT_TRUE(SaveConfig(root / "refused.cfg", refused));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"/CFG", root / "old.cfg", "/AUTO"},
         2,
         {"vellumar: warning: Old configuration file, it is ignored.\n",
          "vellumar: Header file not found.\n"}},
        {{"/CFG", root / "short.cfg", "/AUTO"},
         2,
         {"vellumar: Read beyond end of file.\n", "vellumar: Header file not found.\n"}},
        {{"/CFG", root / "refused.cfg", "/AUTO"},
         0,
         {"vellumar: warning: The configuration file holds values that the fields do not take; these "
          "settings keep the values they had: ThumbWidth.\n"}},
        {{"/CFG", root / "good.cfg", "/DEBUG", "/AUTO"}, 3, {"vellumar: Cannot write to the log file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        fs::remove_all(pics);
        fs::create_directory(pics);
        WriteJpeg(pics + "a.jpg", 160, 120);
        fs::remove(bin + "vellumar.log");
        if (c.status == 3) fs::create_symlink("/dev/full", bin + "vellumar.log");
        ChildLaunch launch;
        launch.program = bin + "vellumar";
        launch.args = c.args;
        launch.cwd = root.path();
        launch.set = {"QT_QPA_PLATFORM=offscreen"};
        const ChildOutcome r = RunChild(launch, std::chrono::seconds(20));
        EXPECT_FALSE(r.timedOut) << "waited on a box: " << r.err;
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(Contains(r.err, line)) << r.err;
        EXPECT_EQ(FileExists(pics + "page00001.html"), c.status == 0);
    }
    fs::remove(bin + "vellumar.log");
}

}  // namespace
}  // namespace vellumar::test
