#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "base/text.h"
#include "gallery/directory_pass.h"
#include "gallery/name_record.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

class PassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
    }

    void Process() { ProcessDirectory(run.ctx, dir); }

    std::string Page(int n) const {
        const std::string digits = std::to_string(n);
        return Contents(dir + "page" + std::string(5 - digits.size(), '0') + digits + ".html");
    }

    // Sets AbortRequested at the message point right after the named picture is shown.
    void AbortWhenShown(const std::string& name) {
        run.status.onProcessMessages = [this, name] {
            const auto& ev = run.status.events;
            if (ev.size() >= 2 && ev[ev.size() - 2].rfind("field WorkPicDisplay=" + name + " (", 0) == 0)
                run.state.AbortRequested = true;
        };
    }

    std::string SizeKb(const std::string& name) const {
        return std::to_string(FileSizeOrMinusOne(dir + name) / 1024) + "k";
    }

    std::string dir;
};

// The default templates, byte for byte: seven pictures, five to a row.
TEST_F(PassTest, SevenPicturesMakeOnePageOfTwoRowsWithTheDefaultTemplates) {
    run.settings.PictureEdit = defaults::PictureEdit;
    run.settings.TextBoxEdit = defaults::TextBoxEdit;
    run.settings.PicEmptyEdit = defaults::PicEmptyEdit;
    run.settings.TextEmptyEdit = defaults::TextEmptyEdit;
    run.settings.BlockStart = defaults::BlockStart;
    run.settings.BlockSep = defaults::BlockSep;
    run.settings.BlockEnd = defaults::BlockEnd;
    run.settings.TextBoxCase = CaseCapitalFirst;

    const std::vector<std::string> names = Names("pic", 1, 7, ".jpg");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 2 == 0)
            AddJpeg(dir + names[i], 160, 120);
        else
            AddJpeg(dir + names[i], 200, 150);
    }
    Process();

    auto picBox = [](const std::string& n) {
        return "<TD ALIGN=Center VALIGN=Top Height=77 Width=100><A HREF=\"" + n +
               "\"><IMG Border=0 Height=75 Width=100 SRC=\"" + Stem(n) + "_tn.jpg\"></A></TD>";
    };
    auto textBox = [&](size_t i) {
        const std::string shown = "P" + names[i].substr(1);
        const std::string res = i % 2 == 0 ? "160x120" : "200x150";
        return "<TD ALIGN=Center VALIGN=Top Height=16 Width=100><FONT Size=1>" + shown + "<BR>" +
               SizeKb(names[i]) + "<BR>" + res + "</FONT></TD>";
    };
    const std::string emptyPic = "<TD Height=77 Width=100>&nbsp</TD>";
    const std::string emptyText = "<TD Height=16 Width=100><FONT Size=1>&nbsp</FONT></TD>";
    std::vector<std::string> row1{"<TR>"}, row2{"<TR>"};
    for (size_t i = 0; i < 5; ++i) row1.push_back(picBox(names[i]));
    row1.push_back("</TR><TR>");
    for (size_t i = 0; i < 5; ++i) row1.push_back(textBox(i));
    row1.push_back("</TR>");
    for (size_t i = 5; i < 7; ++i) row2.push_back(picBox(names[i]));
    for (int i = 0; i < 3; ++i) row2.push_back(emptyPic);
    row2.push_back("</TR><TR>");
    for (size_t i = 5; i < 7; ++i) row2.push_back(textBox(i));
    for (int i = 0; i < 3; ++i) row2.push_back(emptyText);
    row2.push_back("</TR>");

    EXPECT_EQ(Page(1), PageText(1, {row1, row2}));
    EXPECT_EQ(Page(2), "");
    for (const auto& n : names) EXPECT_TRUE(FileExists(dir + Stem(n) + "_tn.jpg")) << n;
    EXPECT_EQ(run.status.message, "Done, 1 new page(s) created.");
    EXPECT_EQ(run.state.PagesCreated, 1);
    EXPECT_EQ(run.state.PicturesDone, 7);
    EXPECT_EQ(run.status.position[StatusBar::ProgressBar], 0);
    EXPECT_EQ(run.status.fields[StatusField::PicCountDisplay], "7/7");
}

TEST_F(PassTest, TwelvePicturesWithTwoRowsPerPageFillTwoPages) {
    run.settings.RowsPerPage = "2";
    const std::vector<std::string> names = Names("img", 1, 12, ".jpg");
    AddJpegs(dir, names);
    Process();

    EXPECT_EQ(Page(1), PageText(1, {MarkerRow(Part(names, 0, 5), 5), MarkerRow(Part(names, 5, 5), 5)}));
    EXPECT_EQ(Page(2), PageText(2, {MarkerRow(Part(names, 10, 2), 5)}));
    EXPECT_EQ(Page(3), "");
    EXPECT_EQ(run.status.message, "Done, 2 new page(s) created.");
    EXPECT_EQ(run.state.PagesCreated, 2);
}

// Broken pictures at the end of a directory, after a page was completed, begin
// no page: one of empty boxes would hold no picture. They are moved all the same.
TEST_F(PassTest, BrokenPicturesAfterACompletedPageMakeNoPage) {
    run.settings.RowsPerPage = "2";
    const std::vector<std::string> good = Names("a", 1, 10, ".jpg");
    AddJpegs(dir, good);
    AddCorrupt(dir + "z1.jpg");
    AddCorrupt(dir + "z2.jpg");
    Process();

    EXPECT_EQ(Page(1), PageText(1, {MarkerRow(Part(good, 0, 5), 5), MarkerRow(Part(good, 5, 5), 5)}));
    EXPECT_FALSE(FileExists(dir + "page00002.html"));
    EXPECT_EQ(run.status.message, "Done, 1 new page(s) created.");
    EXPECT_EQ(run.status.fields[StatusField::BreakCountDisplay], "2");
    EXPECT_TRUE(FileExists(dir + "broken/z1.jpg"));
    EXPECT_TRUE(FileExists(dir + "broken/z2.jpg"));
    EXPECT_EQ(run.state.PicturesDone, 12);
}

// Only broken pictures: they are moved, and no page is made; with Move Broken
// off they stay new, and no run makes a page for them either.
TEST_F(PassTest, AllBrokenMakesNoPage) {
    AddCorrupt(dir + "a.jpg");
    AddCorrupt(dir + "b.gif");
    AddCorrupt(dir + "c.jpeg");
    Process();

    EXPECT_FALSE(FileExists(dir + "page00001.html"));
    EXPECT_EQ(run.status.message, "Done, 0 new page(s) created.");
    EXPECT_EQ(run.status.fields[StatusField::BreakCountDisplay], "3");
    EXPECT_EQ(run.status.maximum[StatusBar::ProgressBar], 0);
    EXPECT_EQ(ListFilesRecursive(dir),
              (std::set<std::string>{"broken/a.jpg", "broken/b.gif", "broken/c.jpeg"}));

    const std::string kept = NewDir();
    run.settings.MoveBroken = false;
    run.settings.SaveBrokenThumbs = true;
    run.settings.BrokenThumbSize = "99999";  // every thumbnail too small: kept in broken/
    AddJpeg(kept + "d.jpg");
    for (int i = 0; i < 3; ++i) ProcessDirectory(run.ctx, kept);
    EXPECT_EQ(ListFilesRecursive(kept), (std::set<std::string>{"d.jpg", "broken/d_tn.jpg"}));
}

TEST_F(PassTest, NoCandidatesWritesNoPage) {
    AddFile(dir + "old_tn.jpg", "an earlier thumbnail");
    AddFile(dir + "page00001.html", "an earlier page");
    Process();

    EXPECT_EQ(run.status.message, "No new pictures found.");
    EXPECT_EQ(run.status.events.back(), "process");
    EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"old_tn.jpg", "page00001.html"}));
    for (const auto& e : run.status.events) EXPECT_EQ(e.find("ProgressBar"), std::string::npos) << e;
    EXPECT_EQ(run.state.PicturesDone, 0);
    EXPECT_EQ(run.state.PagesCreated, 0);
}

// Without the external converter, a file that claims to be a picture (by its
// extension or its bytes) and cannot be read is broken; any other file is not
// a picture and stays where it is, with only the extension's log line.
TEST_F(PassTest, OnlyFilesThatClaimToBePicturesAreMovedToBroken) {
    run.state.DebugMode = true;
    AddJpeg(dir + "good.jpg");
    struct Case {
        const char* name;
        std::string bytes;
        bool broken;
    };
    const std::vector<Case> cases = {
        {"scan.bmp", std::string(5000, 'b'), true},
        {"SHOT.Dng", std::string(5000, 'd'), true},
        {"cut.data", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true},
        {"old.jpg.bak", std::string(3000, 'j'), true},
        {"readme.txt", "read me\r\n", false},
        {"README", "no extension", false},
        {"IMG_1.CR2.xmp", "<x:xmpmeta/>", false},
        {"IMG_1.AAE", "<plist/>", false},
        {"clip.mp4", std::string(3000, 'v'), false},
    };
    for (const Case& c : cases) AddFile(dir + c.name, c.bytes);
    Process();

    const std::string log = ReadFile(run.logPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(dir + "broken/" + c.name), c.broken);
        EXPECT_EQ(FileExists(dir + c.name), !c.broken);
        EXPECT_EQ(
            log.find(std::string("(Error) Thumbnail [") + c.name + "] corrupted\r\n") != std::string::npos,
            c.broken);
    }
    EXPECT_EQ(Page(1), PageText(1, {MarkerRow({"good.jpg"}, 5)}));
    for (const char* line : {"Unknown file extension [.bmp]\r\n", "Unknown file extension [.txt]\r\n",
                             "Unknown file extension []\r\n", "Unknown file extension [.xmp]\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("(External)"), std::string::npos);
    // Only the broken ones are counted as bad pictures.
    int broken = 0;
    for (const Case& c : cases) broken += c.broken ? 1 : 0;
    std::string lastCount;
    for (const std::string& e : run.status.events)
        if (e.rfind("field BreakCountDisplay=", 0) == 0) lastCount = e;
    EXPECT_EQ(lastCount, "field BreakCountDisplay=" + std::to_string(broken));
}

// A run again over files that are not pictures leaves them alone again and
// makes no page of none.
TEST_F(PassTest, FilesThatAreNotPicturesMakeNoPage) {
    AddFile(dir + "notes.txt", "words");
    AddFile(dir + "clip.mov", std::string(100, 'm'));
    for (int run_ = 0; run_ < 2; ++run_) {
        Process();
        EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"clip.mov", "notes.txt"}));
    }
}

// A ThumbDir that cannot be created: the thumbnails cannot be stored, the
// pictures still reach the page. The file in the way is a candidate that is
// not a picture, so it stays where it is.
TEST_F(PassTest, MissingThumbDirLosesThumbnailsButNotPictures) {
    run.settings.ThumbDir = "thumbs";
    AddFile(dir + "thumbs", "a file where the directory should be");
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    Process();

    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_EQ(run.boxes.shown[0], "Error: Unable to create \"" + dir + "thumbs\".");
    EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"a.jpg", "b.jpg", "thumbs", "page00001.html"}));
    const std::string page = Page(1);
    EXPECT_NE(page.find("P a.jpg thumbs/a_tn.jpg"), std::string::npos);
    EXPECT_NE(page.find("P b.jpg thumbs/b_tn.jpg"), std::string::npos);
}

TEST_F(PassTest, ThumbnailsGoIntoThumbDir) {
    run.settings.ThumbDir = "thumbs";
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    Process();
    EXPECT_EQ(ListFilesRecursive(dir),
              (std::set<std::string>{"a.jpg", "b.jpg", "page00001.html", "thumbs/a_tn.jpg", "thumbs/b_tn.jpg",
                                     "thumbs/vellumar-names_tn.txt"}));
}

// A run over the same directory adds pages for its new pictures only.
TEST_F(PassTest, SecondRunAddsPagesForNewPicturesOnly) {
    AddJpegs(dir, {"b.jpg", "d.jpg"});
    Process();
    const std::string first = Page(1);
    const std::string thumbB = ReadFile(dir + "b_tn.jpg");
    ASSERT_EQ(first, PageText(1, {MarkerRow({"b.jpg", "d.jpg"}, 5)}));

    AddJpegs(dir, {"a.jpg", "c.jpg", "e.jpg"});
    Process();
    EXPECT_EQ(Page(1), first);
    EXPECT_EQ(Page(2), PageText(2, {MarkerRow({"a.jpg", "c.jpg", "e.jpg"}, 5)}));
    EXPECT_EQ(ReadFile(dir + "b_tn.jpg"), thumbB);
    EXPECT_EQ(run.status.message, "Done, 1 new page(s) created.");

    Process();
    EXPECT_EQ(run.status.message, "No new pictures found.");
    EXPECT_EQ(Page(3), "");
}

// With OWriteExisting on every picture is laid out again after the earlier
// pages, and its thumbnail is made anew.
TEST_F(PassTest, OWriteExistingLaysEverythingOutAgain) {
    UseMarkerTemplates(run.settings);
    run.settings.PictureEdit = "P <PicName> <ThumbWidth>x<ThumbHeight>";
    AddJpegs(dir, {"a.jpg", "b.jpg", "c.jpg"});
    Process();
    const std::string first = Page(1);
    ASSERT_NE(first.find("P a.jpg 100x75"), std::string::npos);

    run.settings.OWriteExisting = true;
    run.settings.ThumbWidth = "60";
    run.settings.ThumbHeight = "45";
    Process();
    EXPECT_EQ(Page(1), first);
    std::vector<std::string> row{"BS",  "P a.jpg 60x45", "P b.jpg 60x45", "P c.jpg 60x45", "PE", "PE",
                                 "SEP", "T a.jpg",       "T b.jpg",       "T c.jpg",       "TE", "TE",
                                 "BE"};
    EXPECT_EQ(Page(2), PageText(2, {row}));
    // The remade thumbnail replaced the first one.
    const std::string bytes = ReadFile(dir + "a_tn.jpg");
    const std::string again = NewDir();
    AddJpeg(again + "a.jpg");
    ProcessDirectory(run.ctx, again);
    EXPECT_EQ(bytes, ReadFile(again + "a_tn.jpg"));
}

// An abort is acted on at the row decision of the picture being handled: its
// row is written and filled with empty boxes, and its page completed.
TEST_F(PassTest, AbortEndsTheRowAndPageOfThePictureBeingHandled) {
    struct Case {
        std::string abortAt;
        std::vector<std::vector<std::string>> rows;  // names per row of page 1
        int done;
    };
    const std::vector<std::string> names = Names("p", 1, 9, ".jpg");
    const std::vector<Case> cases = {
        {"p03.jpg", {Part(names, 0, 3)}, 3},
        {"p07.jpg", {Part(names, 0, 5), Part(names, 5, 2)}, 7},
        {"p05.jpg", {Part(names, 0, 5)}, 5},  // the abort meets a full row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortAt);
        dir = NewDir();
        AddJpegs(dir, names);
        run.state = TRunState{};
        AbortWhenShown(c.abortAt);
        Process();

        std::vector<std::vector<std::string>> rows;
        for (const auto& r : c.rows) rows.push_back(MarkerRow(r, 5));
        EXPECT_EQ(Page(1), PageText(1, rows));
        EXPECT_EQ(Page(2), "");
        EXPECT_EQ(run.state.PicturesDone, c.done);
        EXPECT_TRUE(run.state.AbortRequested);
        EXPECT_EQ(run.status.message, "Done, 1 new page(s) created.");
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(FileExists(dir + Stem(names[i]) + "_tn.jpg"), static_cast<int>(i) < c.done) << names[i];
    }
}

// The pass's log lines, in debug mode, for a directory with one good picture,
// one broken one and one that is not a picture (only the extension's line).
TEST_F(PassTest, LogLinesFollowThePictures) {
    run.state.DebugMode = true;
    AddJpeg(dir + "a.jpg");
    AddCorrupt(dir + "b.jpg");
    AddFile(dir + "c.txt", "text");
    Process();

    const std::vector<std::string> expected = {
        "",
        "Indexing, Dir:[" + dir + "] Pictures:[3]",
        "Creating HTML Page File [" + dir + "page00001.html]",
        "",
        "(Internal) [a.jpg] - Thumbnailing . . .",
        "(Internal) [a.jpg] - Thumbnail created, resolution [160x120]",
        "(Internal) [b.jpg] - Thumbnailing . . .",
        "(Error) Thumbnail [b.jpg] corrupted",
        "Unknown file extension [.txt]",
        "",
        "Attempting to create row, 1 images in buffer.",
        "Row Created.",
        "",
        "Page Complete, 1 rows created.",
        "",
        "Completed, Dir:[" + dir + "] Thumbs:[1]",
        "",
    };
    EXPECT_EQ(ReadFile(run.logPath), JoinCrLf(expected));
}

// The status panel through one directory: the bar's maximum follows the list
// as broken pictures leave it, the position stays on a broken picture.
TEST_F(PassTest, StatusFollowsThePictures) {
    AddJpeg(dir + "a.jpg");
    AddCorrupt(dir + "b.jpg");
    AddJpeg(dir + "c.jpg");
    Process();

    std::vector<std::string> picked;
    const auto& ev = run.status.events;
    for (size_t i = 0; i < ev.size(); ++i) {
        const std::string& e = ev[i];
        if (e.rfind("field WorkPicDisplay=", 0) == 0) {
            ASSERT_LT(i + 1, ev.size());
            EXPECT_EQ(ev[i + 1], "process") << e;
        }
        for (const char* kind : {"field WorkPicDisplay", "field BreakCountDisplay", "field PicCountDisplay",
                                 "max ProgressBar", "pos ProgressBar", "message"})
            if (e.rfind(kind, 0) == 0) picked.push_back(e);
    }
    const std::vector<std::string> expected = {
        "field BreakCountDisplay=0",
        "message Creating picture list",
        "message 3 pictures found, indexing.",
        "max ProgressBar=3",
        "pos ProgressBar=0",
        "field WorkPicDisplay=a.jpg (" + SizeKb("a.jpg") + "b)",
        "pos ProgressBar=1",
        "field PicCountDisplay=1/3",
        "field WorkPicDisplay=b.jpg (" + SizeKb("broken/b.jpg") + "b)",
        "field BreakCountDisplay=1",
        "max ProgressBar=2",
        "pos ProgressBar=1",
        "field PicCountDisplay=1/2",
        "field WorkPicDisplay=c.jpg (" + SizeKb("c.jpg") + "b)",
        "pos ProgressBar=2",
        "field PicCountDisplay=2/2",
        "pos ProgressBar=0",
        "message Done, 1 new page(s) created.",
    };
    EXPECT_EQ(picked, expected);
    EXPECT_EQ(ev.back(), "process");
    EXPECT_EQ(run.state.PicturesDone, 3);
}

// Failures outside the handled places end the pass with the project's errors.
TEST_F(PassTest, UnhandledFailuresPropagate) {
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    // The footer vanishes once the pass has begun: completing the page fails.
    const std::string foot = run.settings.FootFile;
    run.status.onProcessMessages = [&] {
        if (run.status.message == "Creating picture list") MoveNoReplace(foot, foot + ".away");
    };
    EXPECT_THROW(Process(), InOutError);
    MoveNoReplace(foot + ".away", foot);

    run.status.onProcessMessages = nullptr;
    run.settings.RowsPerPage = "many";
    const std::string d = NewDir();
    AddJpeg(d + "a.jpg");
    EXPECT_THROW(ProcessDirectory(run.ctx, d), ConversionError);
}

// Names that would lead out of the picture directory, or be cut short, stop
// the pass before it writes anything.
TEST_F(PassTest, NamesThatLeadOutOfTheDirectoryAreRefused) {
    struct Case {
        std::string thumbDir, baseName, dirSuffix, message;
    };
    const Case cases[] = {
        {"../x", "page", "", "The thumbnail directory \"../x\" must be a plain name"},
        {"a/b", "page", "", "The thumbnail directory \"a/b\" must be a plain name"},
        {"..", "page", "", "The thumbnail directory \"..\" must be a plain name"},
        {"", "../x", "", "The page name \"../x\" must be a plain name"},
        {"", "page", std::string("\0", 1), "holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string base = NewDir();
        const std::string d = base + "pics/";
        ASSERT_EQ(CreateDirectory(d), 0);
        AddJpeg(d + "a.jpg");
        run.settings.ThumbDir = c.thumbDir;
        run.settings.HTMLBaseName = c.baseName;
        try {
            ProcessDirectory(run.ctx, d + c.dirSuffix);
            ADD_FAILURE() << "no error";
        } catch (const VellumarError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(ListFilesRecursive(base), std::set<std::string>{"pics/a.jpg"});
        EXPECT_FALSE(IsDirectory(base + "x"));
    }
}

// The external converter, played by the stand-in program put first on PATH
// under the converter's name.
class ExternalPassTest : public PassTest {
  protected:
    void SetUp() override {
        PassTest::SetUp();
        tools = NewDir();
        ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        record = tools + "record.txt";
        ::setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
        ::setenv("FAKE_ALCH_RECORD", record.c_str(), 1);
        ::unsetenv("FAKE_ALCH_MODE");
        run.settings.ExtEnabled = true;
        run.state.DebugMode = true;
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("FAKE_ALCH_RECORD");
        ::unsetenv("FAKE_ALCH_MODE");
        PassTest::TearDown();
    }

    std::string tools, oldPath, record;
};

TEST_F(ExternalPassTest, ConverterMakesTheThumbnailAndThePictureKeepsItsName) {
    AddFile(dir + "scan.bmp", std::string(4321, 'b'));
    AddJpeg(dir + "sea.jpg");
    Process();

    EXPECT_TRUE(FileExists(dir + "scan_tn.jpg"));
    EXPECT_TRUE(FileExists(dir + "sea_tn.jpg"));
    EXPECT_EQ(Page(1), PageText(1, {MarkerRow({"scan.bmp", "sea.jpg"}, 5)}));
    const std::string log = ReadFile(run.logPath);
    EXPECT_NE(log.find("Unknown file extension [.bmp]\r\n"
                       "(External) [scan.bmp] - Thumbnailing.\r\n"
                       "(Internal) [scan.bmp] - Thumbnail created, resolution [0x0]\r\n"),
              std::string::npos);
    // Started once, for the bitmap only, with a copy of the picture under the
    // work name in the run's work directory.
    const std::string seen = ReadFile(record);
    const size_t work = seen.find("arg\t" + dir + ".vellumar/work-");
    ASSERT_NE(work, std::string::npos) << seen;
    const size_t workEnd = seen.find('/', work + 5 + dir.size() + 16);
    const std::string workDir = seen.substr(work + 4, workEnd + 1 - (work + 4));
    EXPECT_NE(seen.find("arg\t" + workDir + "temp$$$$\narg\t" + workDir + "temp$$$\n"), std::string::npos)
        << seen;
    EXPECT_FALSE(IsDirectory(workDir));
    EXPECT_NE(seen.find("source\t4321\n"), std::string::npos);
    EXPECT_NE(seen.find("shape\tok\n"), std::string::npos);
    EXPECT_EQ(seen.find("end\n"), seen.rfind("end\n"));
}

// What the converter leaves decides, as for every thumbnail: nothing, too
// little or no JPEG makes the picture broken; so does a converter that fails
// or hangs past the time limit, whatever it wrote.
TEST_F(ExternalPassTest, ConverterFailuresMakeBrokenPictures) {
    run.state.ConverterTimeoutSeconds = 1;
    for (const char* mode : {"none", "small", "garbage", "failing", "hang"}) {
        SCOPED_TRACE(mode);
        dir = NewDir();
        AddFile(dir + "scan.tif", std::string(2000, 't'));
        ::setenv("FAKE_ALCH_MODE", mode, 1);
        Process();
        EXPECT_TRUE(FileExists(dir + "broken/scan.tif"));
        EXPECT_FALSE(FileExists(dir + "scan_tn.jpg"));
        EXPECT_FALSE(FileExists(dir + "page00001.html"));
    }
    EXPECT_TRUE(run.boxes.shown.empty());
}

// Abort while the converter runs ends it with its process group at once:
// the picture it was converting stays where it is, new for a later run, and
// the pass goes on to close its page.
TEST_F(ExternalPassTest, AStopRequestEndsTheConverterAndLeavesItsPictureInPlace) {
    run.state.ConverterTimeoutSeconds = 30;
    AddFile(dir + "scan.tif", std::string(2000, 't'));
    AddJpeg(dir + "a.jpg");
    ::setenv("FAKE_ALCH_MODE", "hang", 1);
    std::stop_source abort;
    run.ctx.stop = abort.get_token();
    const auto started = std::chrono::steady_clock::now();
    std::jthread stopper([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort.request_stop();
    });
    Process();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    run.ctx.stop = {};
    EXPECT_EQ(ListFilesRecursive(dir),
              (std::set<std::string>{"a.jpg", "a_tn.jpg", "scan.tif", "page00001.html", kNameRecordFile}));
    EXPECT_EQ(Page(1), PageText(1, {MarkerRow({"a.jpg"}, 5)}));
    EXPECT_EQ(run.status.fields[StatusField::BreakCountDisplay], "0");
    EXPECT_TRUE(run.boxes.shown.empty());
}

// A converter that cannot be started is said once per run; its pictures stay
// where they are, new for a later run, and the others make their page.
TEST_F(ExternalPassTest, AConverterThatCannotBeStartedLeavesItsPicturesInPlace) {
    ::setenv("PATH", NewDir().c_str(), 1);
    AddFile(dir + "a.tif", std::string(2000, 't'));
    AddFile(dir + "b.tif", std::string(2000, 't'));
    AddJpeg(dir + "c.jpg");
    Process();
    EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"a.tif", "b.tif", "c.jpg", "c_tn.jpg",
                                                              "page00001.html", kNameRecordFile}));
    EXPECT_EQ(Page(1), PageText(1, {MarkerRow({"c.jpg"}, 5)}));
    ASSERT_EQ(run.boxes.shown.size(), 1u);
    EXPECT_NE(run.boxes.shown[0].find("cannot be started"), std::string::npos) << run.boxes.shown[0];
    EXPECT_EQ(run.status.fields[StatusField::BreakCountDisplay], "0");
    // A later run that finds only those pictures new leaves no page behind,
    // not even an empty one.
    run.state.ConverterNotStartedShown = false;
    Process();
    EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"a.tif", "b.tif", "c.jpg", "c_tn.jpg",
                                                              "page00001.html", kNameRecordFile}));
    EXPECT_EQ(run.boxes.shown.size(), 2u);
}

// A converter that writes into the file it is given harms only the copy.
TEST_F(ExternalPassTest, AConverterWritingIntoItsInputHarmsOnlyTheCopy) {
    ::setenv("FAKE_ALCH_MODE", "scribble", 1);
    AddFile(dir + "scan.tif", std::string(2000, 't'));
    Process();
    EXPECT_EQ(ReadFile(dir + "scan.tif"), std::string(2000, 't'));
    EXPECT_TRUE(FileExists(dir + "scan_tn.jpg"));
}

}  // namespace
}  // namespace vellumar::test
