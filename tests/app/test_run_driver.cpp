#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "model/pass_observer.h"
#include "model/run_status.h"
#include "tests/support/run_driving.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

// The main window as the driver sees it; its calls go into the status view's
// event list, so that their order against the panel's is visible.
class RecordingWindow : public RunWindow {
  public:
    explicit RecordingWindow(TestRun& run) : run_(run) {}
    void ShowSettingsText(const TGallerySettings& s) override {
        shown.push_back(s);
        run_.status.events.push_back("window show");
    }
    void LockInputs() override {
        locked = true;
        run_.status.events.push_back("window lock");
    }
    void UnlockInputs() override {
        locked = false;
        ++unlocks;
        abortPendingAtUnlock = run_.state.AbortRequested;
        run_.status.events.push_back("window unlock");
    }
    void CloseMainWindow() override {
        ++closes;
        boxesBeforeClose = run_.boxes.shown.size();
        run_.status.events.push_back("window close");
    }

    bool locked = false;
    int unlocks = 0;
    int closes = 0;
    bool abortPendingAtUnlock = false;
    size_t boxesBeforeClose = 0;
    std::vector<TGallerySettings> shown;

  private:
    TestRun& run_;
};

class DriverTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        UseMarkerTemplates(run.settings);
    }

    void Click() { ConvertButtonClick(run.ctx, window); }

    // From the time the pictures are listed the footer is away, so that
    // completing the first page fails; BringBackFooter undoes it.
    void FooterGoesAwayDuringTheRun() {
        run.status.onProcessMessages = [this] {
            if (run.status.message == "Creating picture list" && FileExists(Foot()))
                MoveNoReplace(Foot(), Foot() + ".away");
        };
    }
    void BringBackFooter() {
        if (FileExists(Foot() + ".away")) MoveNoReplace(Foot() + ".away", Foot());
    }
    std::string Foot() const { return run.settings.FootFile; }
    std::string FooterErrorBox() const {
        return "ErrorBox: " + ErrorBoxText(InOutError("open", Foot(), ENOENT).what());
    }

    bool Has(const std::string& event) const {
        const auto& ev = run.status.events;
        return std::find(ev.begin(), ev.end(), event) != ev.end();
    }

    // The values a field was given, in order.
    std::vector<std::string> FieldHistory(StatusField field) const {
        std::vector<std::string> out;
        const std::string prefix = "field " + FieldName(field) + "=";
        for (const auto& e : run.status.events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }

    // A directory holding count pictures, given without its trailing "/".
    std::string DirWithPictures(int count, const std::string& prefix = "p") {
        const std::string d = NewDir();
        AddJpegs(d, Names(prefix, 1, count, ".jpg"));
        return d.substr(0, d.size() - 1);
    }

    RecordingWindow window{run};
};

TEST_F(DriverTest, SingleDirectoryRun) {
    const std::string picDir = DirWithPictures(3);
    run.settings.PicDir = picDir;
    run.state.PicturesDone = 5;  // left over from an earlier run
    Click();

    const std::string dir = picDir + "/";
    EXPECT_EQ(run.settings.PicDir, dir);
    ASSERT_FALSE(window.shown.empty());
    EXPECT_EQ(window.shown.back().PicDir, dir);
    EXPECT_TRUE(FileExists(dir + "page00001.html"));
    EXPECT_EQ(run.status.message, "Done, 1 new page(s) created.");
    EXPECT_EQ(FieldHistory(StatusField::SectionDisplay), std::vector<std::string>{"1"});
    EXPECT_EQ(FieldHistory(StatusField::CurDirDisp), std::vector<std::string>{ShortenDirName(dir)});
    EXPECT_EQ(run.status.fields[StatusField::TotalPics], "3");
    EXPECT_EQ(run.status.maximum[StatusBar::TotalBar], 3);
    EXPECT_EQ(run.state.PicturesDone, 3);
    EXPECT_FALSE(window.locked);
    EXPECT_EQ(window.unlocks, 1);
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(run.boxes.shown.empty());

    // The order of the run's steps.
    const auto& ev = run.status.events;
    auto at = [&](const std::string& e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
    EXPECT_LT(at("window lock"), at("process"));
    EXPECT_EQ(ev[at("window lock") + 1], "process");
    EXPECT_LT(at("window lock"), at("field PicCountDisplay=0"));
    EXPECT_LT(at("field PicCountDisplay=0"), at("message Counting Pictures"));
    EXPECT_EQ(ev[at("message Counting Pictures") + 1], "process");
    EXPECT_EQ(ev[at("max TotalBar=3") + 1], "process");
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[ev.size() - 2], "pos TotalBar=0");
    EXPECT_EQ(ev.back(), "window unlock");
}

// The count is left out of the run's time: RunStartTick moves past it.
TEST_F(DriverTest, CountingIsUntimed) {
    run.settings.PicDir = DirWithPictures(1);
    run.clock.now = 1000;
    run.status.onProcessMessages = [&] {
        if (run.status.message == "Counting Pictures" && run.clock.now == 1000) run.clock.now = 61000;
    };
    Click();
    EXPECT_EQ(run.state.RunStartTick, 61000u);
}

TEST_F(DriverTest, HeaderIsCheckedBeforeFooter) {
    const std::string present = run.settings.HeadFile;
    const std::string aDirectory = NewDir();
    struct Case {
        std::string head, foot, shown;
    };
    const std::vector<Case> cases = {
        {"", "", "Error: Header file not found."},
        {present + ".missing", present, "Error: Header file not found."},
        {aDirectory, present, "Error: Header file not found."},
        {present, "", "Error: Footer file not found."},
        {present, present + ".missing", "Error: Footer file not found."},
    };
    run.state.AutoMode = true;
    run.settings.PicDir = DirWithPictures(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head + " | " + c.foot);
        run.boxes.shown.clear();
        run.status.events.clear();
        run.settings.HeadFile = c.head;
        run.settings.FootFile = c.foot;
        Click();
        EXPECT_EQ(run.boxes.shown, std::vector<std::string>{c.shown});
        EXPECT_FALSE(Has("window lock"));
        EXPECT_EQ(window.closes, 0);
        EXPECT_TRUE(run.status.messages.empty());
    }
    EXPECT_FALSE(FileExists(run.settings.PicDir + "/page00001.html"));
}

// A clamp whose text is no number stops the run before anything is locked;
// the clamps before it stay applied and are shown.
TEST_F(DriverTest, ClampFailureStopsTheRunUnlocked) {
    struct Case {
        std::string TGallerySettings::*field;
        std::string text;
    };
    for (const Case& c : {Case{&TGallerySettings::ThumbLine, ""}, Case{&TGallerySettings::JQuality, "8o"}}) {
        SCOPED_TRACE(c.text);
        run.settings.PicDir = DirWithPictures(1);
        run.settings.ThumbWidth = "10";
        run.settings.*c.field = c.text;
        run.boxes.shown.clear();
        Click();
        EXPECT_EQ(run.boxes.shown,
                  std::vector<std::string>{"ErrorBox: '" + c.text + "' is not a valid integer value."});
        ASSERT_FALSE(window.shown.empty());
        EXPECT_EQ(window.shown.back().ThumbWidth, "32");
        EXPECT_EQ(run.settings.*c.field, c.text);
        EXPECT_FALSE(Has("window lock"));
        EXPECT_NE(run.settings.PicDir.back(), '/');
        EXPECT_FALSE(FileExists(run.settings.PicDir + "/p01_tn.jpg"));
        run.settings.*c.field = "5";
    }
}

TEST_F(DriverTest, EmptyPicDirEndsAtOnceWithoutAMessage) {
    run.settings.PicDir = "";
    run.state.AutoMode = true;
    Click();
    EXPECT_TRUE(Has("window lock"));
    EXPECT_EQ(window.unlocks, 1);
    EXPECT_TRUE(run.status.messages.empty());
    EXPECT_EQ(run.status.message, "Welcome to Vellumar.");
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_TRUE(FieldHistory(StatusField::SectionDisplay).empty());
    EXPECT_EQ(window.closes, 1);
}

// The list: empty lines and ";" lines are skipped, a lone LF ends a line too,
// a leading blank is part of the directory, "/" is added where missing.
TEST_F(DriverTest, ListFileRun) {
    const std::string a = DirWithPictures(2, "a");
    const std::string b = DirWithPictures(1, "b");
    const std::string c = DirWithPictures(3, "c");
    // A directory whose name starts with a blank, reached relative to the working directory.
    const std::string base = NewDir();
    ASSERT_EQ(CreateDirectory(base + " d"), 0);
    AddJpeg(base + " d/d1.jpg");
    char oldCwd[4096];
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);

    const std::string listDir = NewDir();
    AddFile(listDir + "dirs.txt", a + "\r\n\r\n;" + b + "\r\n" + c + "/\n d\r\n;last comment");
    run.settings.UseDirList = true;
    run.settings.DirFile = listDir + "dirs.txt";
    Click();
    ASSERT_EQ(chdir(oldCwd), 0);

    EXPECT_TRUE(FileExists(a + "/page00001.html"));
    EXPECT_FALSE(FileExists(b + "/page00001.html"));
    EXPECT_FALSE(FileExists(b + "/b01_tn.jpg"));
    EXPECT_TRUE(FileExists(c + "/page00001.html"));
    EXPECT_TRUE(FileExists(base + " d/page00001.html"));
    EXPECT_EQ(FieldHistory(StatusField::SectionDisplay),
              (std::vector<std::string>{"3", "1/3", "2/3", "3/3"}));
    EXPECT_EQ(
        FieldHistory(StatusField::CurDirDisp),
        (std::vector<std::string>{ShortenDirName(a + "/"), ShortenDirName(c + "/"), ShortenDirName(" d/")}));
    EXPECT_EQ(run.status.maximum[StatusBar::TotalBar], 6);
    EXPECT_EQ(run.status.fields[StatusField::TotalPics], "6");
    EXPECT_EQ(run.status.message, "Done, 3 new page(s) created.");
    EXPECT_EQ(run.state.PicturesDone, 6);
    EXPECT_EQ(window.unlocks, 1);
}

// A NUL byte in a list line would cut the directory's name short where the
// system reads it: the run stops at that line with a clear error, the
// directories before it done, and nothing written in the cut-short one.
TEST_F(DriverTest, ANulByteInAListLineStopsTheRunWithAnError) {
    const std::string a = DirWithPictures(1, "a");
    const std::string b = DirWithPictures(1, "b");
    const std::string listDir = NewDir();
    AddFile(listDir + "dirs.txt", a + "\r\n" + b + std::string("\0/../a", 6) + "\r\n");
    run.settings.UseDirList = true;
    run.settings.DirFile = listDir + "dirs.txt";
    Click();

    EXPECT_TRUE(FileExists(a + "/page00001.html"));
    EXPECT_FALSE(FileExists(b + "/page00001.html"));
    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_EQ(run.boxes.shown[0], "ErrorBox: The directory name \"" + b + "\\0/../a/\" holds a NUL byte.");
    EXPECT_EQ(window.unlocks, 1);
}

TEST_F(DriverTest, ListOfCommentsOnly) {
    const std::string listDir = NewDir();
    AddFile(listDir + "dirs.txt", ";one\r\n\r\n;two\r\n");
    run.settings.UseDirList = true;
    run.settings.DirFile = listDir + "dirs.txt";
    Click();
    EXPECT_EQ(run.status.message, "Done, 0 new page(s) created.");
    EXPECT_EQ(run.status.maximum[StatusBar::TotalBar], 0);
    EXPECT_EQ(FieldHistory(StatusField::SectionDisplay), std::vector<std::string>{"0"});
}

TEST_F(DriverTest, UnopenableListEndsAtOnce) {
    run.settings.UseDirList = true;
    for (const std::string& file : {std::string(), NewDir() + "missing.txt", NewDir()}) {
        SCOPED_TRACE(file);
        run.settings.DirFile = file;
        Click();
        EXPECT_TRUE(run.status.messages.empty());
        EXPECT_TRUE(run.boxes.shown.empty());
        EXPECT_FALSE(window.locked);
    }
}

// Abort during the second of three directories: that one ends early, the third
// is not started. The next run starts afresh and processes everything left.
TEST_F(DriverTest, AbortDuringSecondOfThreeDirectories) {
    const std::string a = DirWithPictures(2, "a");
    const std::string b = DirWithPictures(7, "b");
    const std::string c = DirWithPictures(2, "c");
    const std::string listDir = NewDir();
    AddFile(listDir + "dirs.txt", a + "\r\n" + b + "\r\n" + c + "\r\n");
    run.settings.UseDirList = true;
    run.settings.DirFile = listDir + "dirs.txt";
    run.status.onProcessMessages = [&] {
        const auto& ev = run.status.events;
        if (ev.size() >= 2 && ev[ev.size() - 2].rfind("field WorkPicDisplay=b02.jpg", 0) == 0)
            AbortButtonClick(run.ctx);
    };
    Click();

    EXPECT_TRUE(FileExists(a + "/page00001.html"));
    EXPECT_TRUE(FileExists(b + "/b02_tn.jpg"));
    EXPECT_FALSE(FileExists(b + "/b03_tn.jpg"));
    EXPECT_TRUE(FileExists(b + "/page00001.html"));
    EXPECT_FALSE(FileExists(c + "/page00001.html"));
    EXPECT_EQ(FieldHistory(StatusField::SectionDisplay), (std::vector<std::string>{"3", "1/3", "2/3"}));
    EXPECT_TRUE(Has("message Aborting"));
    EXPECT_EQ(run.status.message, "Done, 2 new page(s) created.");
    EXPECT_FALSE(run.state.AbortRequested);
    EXPECT_EQ(window.unlocks, 1);

    run.status.onProcessMessages = nullptr;
    Click();
    EXPECT_TRUE(FileExists(b + "/page00002.html"));
    EXPECT_TRUE(FileExists(b + "/b07_tn.jpg"));
    EXPECT_TRUE(FileExists(c + "/page00001.html"));
    EXPECT_EQ(run.status.message, "Done, 2 new page(s) created.");
    EXPECT_EQ(run.state.PicturesDone, 7);
}

TEST_F(DriverTest, AbortButtonClick) {
    AbortButtonClick(run.ctx);
    EXPECT_TRUE(run.state.AbortRequested);
    EXPECT_EQ(run.status.events, (std::vector<std::string>{"message Aborting", "process"}));
}

// An error inside the run is reported once the window is back at rest; the
// abort flag is cleared too.
TEST_F(DriverTest, ErrorDuringTheRunIsReportedAndTheWindowUnlocked) {
    run.settings.PicDir = DirWithPictures(2);
    FooterGoesAwayDuringTheRun();
    run.status.onProcessMessages = [&, away = run.status.onProcessMessages] {
        away();
        run.state.AbortRequested = true;
    };
    Click();
    BringBackFooter();

    EXPECT_EQ(run.boxes.shown, std::vector<std::string>{FooterErrorBox()});
    EXPECT_EQ(window.unlocks, 1);
    EXPECT_FALSE(window.locked);
    EXPECT_FALSE(run.state.AbortRequested);
    EXPECT_EQ(run.status.position[StatusBar::TotalBar], 0);
}

// Unattended runs close the program at their end, after an unexpected error
// too (once it is reported), but not when the header is missing.
TEST_F(DriverTest, AutoModeCloses) {
    struct Case {
        const char* what;
        bool headMissing;
        bool failing;
        int closes;
    };
    run.state.AutoMode = true;
    const std::string head = run.settings.HeadFile;
    for (const Case& c : {Case{"normal", false, false, 1}, Case{"no header", true, false, 0},
                          Case{"error", false, true, 1}}) {
        SCOPED_TRACE(c.what);
        RecordingWindow w{run};
        run.boxes.shown.clear();
        run.settings.PicDir = DirWithPictures(1);
        run.settings.HeadFile = c.headMissing ? head + ".missing" : head;
        run.status.onProcessMessages = nullptr;
        if (c.failing) FooterGoesAwayDuringTheRun();
        ConvertButtonClick(run.ctx, w);
        BringBackFooter();
        EXPECT_EQ(w.closes, c.closes);
        EXPECT_EQ(w.unlocks, c.headMissing ? 0 : 1);
        if (c.failing) {
            EXPECT_EQ(run.boxes.shown, std::vector<std::string>{FooterErrorBox()});
            EXPECT_EQ(w.boxesBeforeClose, 1u);
        }
        if (c.headMissing) {
            EXPECT_EQ(run.boxes.shown, std::vector<std::string>{"Error: Header file not found."});
        }
    }
}

// What the driver returns tells how the run ended.
TEST_F(DriverTest, RunEndTellsHowTheRunEnded) {
    struct Case {
        const char* what;
        bool headMissing;
        const char* thumbWidth;
        const char* htmlDigits;
        bool abort;
        bool footerAway;
        RunEnd end;
    };
    const std::string head = run.settings.HeadFile;
    // A number of the plan that does not convert stops the run before it
    // begins, as a clamp's does; an error in the run makes it Failed.
    for (const Case& c : {Case{"completed", false, "100", "5", false, false, RunEnd::Completed},
                          Case{"no header", true, "100", "5", false, false, RunEnd::NotStarted},
                          Case{"bad number", false, "1x", "5", false, false, RunEnd::NotStarted},
                          Case{"bad plan", false, "100", "", false, false, RunEnd::NotStarted},
                          Case{"error", false, "100", "5", false, true, RunEnd::Failed},
                          Case{"aborted", false, "100", "5", true, false, RunEnd::Aborted}}) {
        SCOPED_TRACE(c.what);
        run.settings.PicDir = DirWithPictures(3);
        run.settings.HeadFile = c.headMissing ? head + ".missing" : head;
        run.settings.ThumbWidth = c.thumbWidth;
        run.settings.HTMLDigits = c.htmlDigits;
        FooterGoesAwayDuringTheRun();
        run.status.onProcessMessages = [&, away = run.status.onProcessMessages] {
            if (c.footerAway) away();
            if (c.abort && run.status.message == "3 pictures found, indexing.") AbortButtonClick(run.ctx);
        };
        const size_t passes = run.status.messages.size();
        EXPECT_EQ(ConvertButtonClick(run.ctx, window), c.end);
        BringBackFooter();
        // No pass starts on a bad plan: nothing of the run is shown.
        if (c.end == RunEnd::NotStarted) EXPECT_EQ(run.status.messages.size(), passes);
        EXPECT_FALSE(run.state.AbortRequested);
    }
}

// The observer hears of every directory of a list, and of the missing ones
// before their (empty) pass.
TEST_F(DriverTest, ObserverHearsEveryListedDirectory) {
    struct Recorder : PassObserver {
        void DirectoryStarted(const std::string& d) override { calls.push_back("start " + d); }
        void DirectoryMissing(const std::string& d) override { calls.push_back("missing " + d); }
        void PageCreated(const std::string& d, const std::string& page) override {
            calls.push_back("page " + d + page);
        }
        void DirectoryFinished(const std::string& d) override { calls.push_back("finish " + d); }
        std::vector<std::string> calls;
    } recorder;
    run.ctx.observer = &recorder;
    const std::string a = DirWithPictures(1, "a") + "/";
    const std::string gone = NewDir() + "gone/";
    const std::string listDir = NewDir();
    AddFile(listDir + "dirs.txt", a + "\r\n" + gone + "\r\n");
    run.settings.UseDirList = true;
    run.settings.DirFile = listDir + "dirs.txt";
    EXPECT_EQ(ConvertButtonClick(run.ctx, window), RunEnd::Completed);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"start " + a, "page " + a + "page00001.html", "finish " + a,
                                        "missing " + gone, "start " + gone, "finish " + gone}));
}

// A list given to the run takes the place of PicDir and the list file, in its
// own order, run as a list.
TEST_F(DriverTest, GivenDirectoriesAreRunAsAList) {
    const std::string a = DirWithPictures(1, "a");
    const std::string b = DirWithPictures(2, "b");
    const std::string unused = DirWithPictures(1, "u");
    run.settings.PicDir = unused;
    const std::vector<std::string> given{b, a + "/"};
    EXPECT_EQ(ConvertButtonClick(run.ctx, window, &given), RunEnd::Completed);
    EXPECT_TRUE(FileExists(a + "/page00001.html"));
    EXPECT_TRUE(FileExists(b + "/page00001.html"));
    EXPECT_FALSE(FileExists(unused + "/page00001.html"));
    EXPECT_EQ(FieldHistory(StatusField::SectionDisplay), (std::vector<std::string>{"2", "1/2", "2/2"}));
    EXPECT_EQ(FieldHistory(StatusField::CurDirDisp),
              (std::vector<std::string>{ShortenDirName(b + "/"), ShortenDirName(a + "/")}));
    EXPECT_EQ(run.status.fields[StatusField::TotalPics], "3");
    EXPECT_EQ(run.status.message, "Done, 2 new page(s) created.");
}

// A directory name of blanks is a missing directory: the directory of that
// name under the working directory is never run, given in a list or as PicDir.
TEST_F(DriverTest, BlankDirectoryNamesAreMissingNotRun) {
    struct Recorder : PassObserver {
        void DirectoryMissing(const std::string& d) override { missing.push_back(d); }
        std::vector<std::string> missing;
    } recorder;
    run.ctx.observer = &recorder;
    const std::string cwd = NewDir();
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    for (const std::string blank : {" ", "\t", " \t "}) {
        ASSERT_EQ(CreateDirectory(cwd + blank), 0);
        AddCorrupt(cwd + blank + "/bad.jpg");
        AddJpeg(cwd + blank + "/good.jpg");
    }
    struct Case {
        std::vector<std::string> given;  // empty: PicDir
        std::string picDir;
    };
    const Case cases[] = {{{" ", "\t"}, ""}, {{" \t "}, ""}, {{}, " "}, {{}, " \t "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.empty() ? "PicDir \"" + c.picDir + "\"" : "given \"" + c.given[0] + "\"");
        recorder.missing.clear();
        run.settings.PicDir = c.picDir;
        const RunEnd end = c.given.empty() ? ConvertButtonClick(run.ctx, window)
                                           : ConvertButtonClick(run.ctx, window, &c.given);
        EXPECT_EQ(end, RunEnd::Completed);
        EXPECT_EQ(recorder.missing.size(), c.given.empty() ? 1 : c.given.size());
        EXPECT_TRUE(run.boxes.shown.empty());
    }
    for (const std::string blank : {" ", "\t", " \t "})
        EXPECT_EQ(ListFilesRecursive(cwd + blank + "/"), (std::set<std::string>{"bad.jpg", "good.jpg"}))
            << "\"" << blank << "\"";
    ASSERT_EQ(::chdir(previous), 0);
}

}  // namespace
}  // namespace vellumar::test
