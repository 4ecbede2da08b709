/*
 * Checks how a directory's files become the list of pictures to page: which names may be
 * candidates, how they sort, what thumbnail and link-page names they get, and how the thumbnail
 * directory is made beforehand. The cases fill a TempDir with small text files, since names, file
 * types and sizes decide here and no picture is decoded. CountPictures gets settings alone and
 * IndexPictures a run's context, and where both are asked about one directory they must agree.
 * Status messages, clock, message boxes and log are read back from the TestRun that the call was
 * given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "gallery/picture_index.h"
#include "gallery/picture_names.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/stem_paths.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

// Reduces a list to its names in list order, for cases where selection and order matter but sizes
// do not.
std::vector<std::string> Names(const PictureList& list) {
    std::vector<std::string> names;
    for (const PictureEntry& e : list) names.push_back(e.Name);
    return names;
}

// base: what the thumbnail and link-page names are made of; empty for the
// names of the stem rule, which an entry does not hold.
PictureEntry Entry(const std::string& name, const std::string& size, const std::string& base = "") {
    PictureEntry e;
    e.Name = name;
    e.SizeText = size;
    // With base "README." the fields become "README._tn.jpg" and "README._tn.html". Without a base
    // they keep their defaults, so comparing entries also proves that the index stored no names
    // for a picture of the stem rule.
    if (!base.empty()) {
        e.ThumbFile = base + "_tn.jpg";
        e.LinkFile = base + "_tn.html";
    }
    return e;
}

// Gives an empty string when getcwd fails.
std::string CurrentDir() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

TEST(PictureNaming, StemsAndPlaces) {
    // The stem ends at the first dot, not the last, so "holiday.beach.jpg" gives "holiday". A name
    // without a dot, or with one in front, has an empty stem.
    const std::pair<const char*, const char*> stems[] = {{"sea.jpg", "sea"},
                                                         {"holiday.beach.jpg", "holiday"},
                                                         {"README", ""},
                                                         {".hidden.jpg", ""},
                                                         {"a.", "a"}};
    for (const auto& [name, stem] : stems) EXPECT_EQ(NameStem(name), stem) << name;

    TGallerySettings settings;
    // The stem keeps its case and the extension is dropped, so "sea.jpg" and "sea.gif" lead to the
    // same names; that is why pictures sharing a stem need names of their own. An empty stem
    // leaves just "_tn.jpg". ThumbDir moves the link page along with the thumbnail.
    EXPECT_EQ(ThumbnailPath(settings, "/p/", "Sea.Old.JPG"), "/p/Sea_tn.jpg");
    EXPECT_EQ(LinkPagePath(settings, "/p/", "Sea.Old.JPG"), "/p/Sea_tn.html");
    EXPECT_EQ(ThumbnailPath(settings, "/p/", "README"), "/p/_tn.jpg");
    settings.ThumbDir = "thumbs";
    EXPECT_EQ(ThumbnailPath(settings, "/p/", "sea.jpg"), "/p/thumbs/sea_tn.jpg");
    EXPECT_EQ(LinkPagePath(settings, "/p/", "sea.gif"), "/p/thumbs/sea_tn.html");
}

TEST(CandidateFilter, NameTests) {
    // "_tn." counts in lower case only, so a camera's "SEA_TN.JPG" stays a candidate. ".htm" and
    // "temp$$$.jpg" rule a name out in either case and also in the middle, as in "notes.html.txt",
    // while "temp$$$.jpeg" passes. The extension is not a test of its own: "readme.txt" and
    // "scan.bmp" go through.
    const std::pair<const char*, bool> cases[] = {
        {"Sea_TN.jpg", true},
        {"SEA_TN.JPG", true},
        {"sea_tn.jpg", false},
        {"x_tn.backup", false},
        {"a_tn.", false},
        {"Page00001.HTML", false},
        {"index.htm", false},
        {"notes.html.txt", false},
        {"a.HtMl", false},
        {"readme.txt", true},
        {"scan.bmp", true},
        {"Thumbs.db", true},
        {"README", true},
        {".hidden", true},
        {"temp$$$.jpg", false},
        {"TEMP$$$.JPG", false},
        {"old.temp$$$.jpg.bak", false},
        {"temp$$$.jpeg", true},
        {"temp$$$$", true},
        {"htm", true},
        {"x.ht", true},
    };
    for (const auto& [name, candidate] : cases) EXPECT_EQ(PassesNameTests(name), candidate) << name;
}

TEST(CandidateFilter, ExistingThumbnailKeepsThePictureOut) {
    struct Case {
        const char* thumbDir;
        const char* existing;  // thumbnail file made before the test
        bool overwrite;
        bool candidate;
    };
    // The thumbnail is looked for at the exact path formed from the picture's name and ThumbDir.
    // The "Sea_tn.jpg" row relies on a file system that tells upper from lower case.
    const Case cases[] = {
        {"", "sea_tn.jpg", false, false},
        {"", "sea_tn.jpg", true, true},
        {"", "Sea_tn.jpg", false, true},  // not the name formed from "sea.jpg"
        {"thumbs", "thumbs/sea_tn.jpg", false, false},
        {"thumbs", "thumbs/sea_tn.jpg", true, true},
        {"thumbs", "sea_tn.jpg", false, true},  // beside the picture, not in ThumbDir
        {"", "other_tn.jpg", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thumbDir) + " " + c.existing + (c.overwrite ? " overwrite" : ""));
        test::TempDir dir;
        // Made in the rows without a ThumbDir too; a directory is not counted, so the expected
        // number stays 0 or 1.
        ASSERT_EQ(CreateDirectory(dir / "thumbs"), 0);
        test::WriteFile(dir / "sea.jpg", "picture");
        test::WriteFile(dir / c.existing, "thumb");
        TGallerySettings settings;
        settings.ThumbDir = c.thumbDir;
        settings.OWriteExisting = c.overwrite;
        // The thumbnail file cannot raise the count itself, because "_tn." in its name fails the
        // name tests.
        EXPECT_EQ(CountPictures(settings, dir.path()), c.candidate ? 1 : 0);
        test::TestRun run;
        run.settings = settings;
        EXPECT_EQ(IndexPictures(run.ctx, dir.path()).size(), c.candidate ? 1u : 0u);
    }
}

// The picture stays a candidate here, and the directory is not counted either. That the name is
// blocked comes out later, when the pass reports the picture as left out.
TEST(CandidateFilter, ADirectoryInTheThumbnailsPlaceIsNoThumbnail) {
    test::TempDir dir;
    test::WriteFile(dir / "sea.jpg", "picture");
    ASSERT_EQ(CreateDirectory(dir / "sea_tn.jpg"), 0);
    TGallerySettings settings;
    EXPECT_EQ(CountPictures(settings, dir.path()), 1);
}

TEST(PictureNameLess, CaseInsensitiveThenExactBytes) {
    struct Case {
        std::vector<std::string> given, sorted;
    };
    // Names are compared in lower case, which puts '_' (0x5F) before "A" (as 'a', 0x61). Digits go
    // byte by byte, so "img10.jpg" precedes "IMG2.jpg". Bytes above 0x7F count as unsigned and
    // sort after ASCII. Exact bytes decide only between names equal but for case: "AB", "Ab",
    // "ab".
    const Case cases[] = {
        {{"b.jpg", "A.jpg", "c.jpg"}, {"A.jpg", "b.jpg", "c.jpg"}},
        {{"a.jpg", "A.jpg"}, {"A.jpg", "a.jpg"}},
        {{"ab", "a", "A", "AB", "Ab"}, {"A", "a", "AB", "Ab", "ab"}},
        {{"img10.jpg", "IMG2.jpg", "img1.jpg"}, {"img1.jpg", "img10.jpg", "IMG2.jpg"}},
        {{"\xC3\xA9t\xC3\xA9.jpg", "Zoo.jpg", "apple.jpg"},
         {"apple.jpg", "Zoo.jpg", "\xC3\xA9t\xC3\xA9.jpg"}},
        {{".b", "_a", "A"}, {".b", "_a", "A"}},
    };
    for (const Case& c : cases) {
        // std::sort needs a strict order; a comparison that called a name less than itself would
        // make the sort undefined.
        for (const std::string& n : c.given) EXPECT_FALSE(PictureNameLess(n, n)) << n;
        std::vector<std::string> names = c.given;
        std::sort(names.begin(), names.end(), PictureNameLess);
        EXPECT_EQ(names, c.sorted);
        // Starting from the opposite order must give the same result: std::sort is not stable, so
        // a tie between different names could come out either way.
        std::reverse(names.begin(), names.end());
        std::sort(names.begin(), names.end(), PictureNameLess);
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(IndexPictures, ListsPlainFilesInNameOrderWithTheirSizes) {
    test::TempDir dir;
    // Sizes are cut down to whole units of 1024 bytes: 2047 gives "1k", 1023 gives "0k" and 3000
    // gives "2k".
    test::WriteFile(dir / "b.jpg", std::string(2047, 'b'));
    test::WriteFile(dir / "A.jpg", std::string(1024, 'a'));
    test::WriteFile(dir / "c.jpg", std::string(1023, 'c'));
    test::WriteFile(dir / "README", "");
    test::WriteFile(dir / ".hidden.jpg", std::string(3000, 'h'));
    test::WriteFile(dir / "b_tn.jpg", "thumb of b");
    test::WriteFile(dir / "page00001.html", "page");
    test::WriteFile(dir / "temp$$$.jpg", "work file");
    // From here on come entries whose names pass but whose type decides. The directory, the link
    // to it, the dangling link and the pipe are not listed, nor is the file inside the directory.
    // The link to A.jpg is listed, with the "1k" of its target.
    ASSERT_EQ(CreateDirectory(dir / "sub.jpg"), 0);
    test::WriteFile(dir / "sub.jpg/inner.jpg", "not listed");
    ASSERT_EQ(::symlink((dir / "sub.jpg").c_str(), (dir / "dirlink.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "A.jpg").c_str(), (dir / "filelink.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone.jpg").c_str(), (dir / "dangling.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0666), 0);

    test::TestRun run;
    run.settings.OWriteExisting = true;  // b.jpg is listed although b_tn.jpg exists
    const std::string before = CurrentDir();
    const PictureList list = IndexPictures(run.ctx, dir.path());
    // The working directory belongs to the whole process, so listing another directory must leave
    // it alone.
    EXPECT_EQ(CurrentDir(), before);
    // ".hidden.jpg" and "README" share the empty stem, so both are named from their whole names.
    const PictureList expected = {Entry(".hidden.jpg", "2k", ".hidden.jpg"),
                                  Entry("A.jpg", "1k"),
                                  Entry("b.jpg", "1k"),
                                  Entry("c.jpg", "0k"),
                                  Entry("filelink.jpg", "1k"),
                                  Entry("README", "0k", "README.")};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(CountPictures(run.settings, dir.path()), static_cast<int32_t>(expected.size()));

    // Now b_tn.jpg counts, and b.jpg is the one picture that drops out.
    run.settings.OWriteExisting = false;
    EXPECT_EQ(CountPictures(run.settings, dir.path()), static_cast<int32_t>(expected.size()) - 1);
    EXPECT_EQ(Names(IndexPictures(run.ctx, dir.path())),
              (std::vector<std::string>{".hidden.jpg", "A.jpg", "c.jpg", "filelink.jpg", "README"}));
}

// A thumbnail of the stem rule that a run without a record left belongs to
// one of the pictures of that stem (the first in name order, when their
// status change times cannot tell); the others get names of their own and
// are paged.
TEST(IndexPictures, PicturesSharingAStemGetNamesOfTheirOwn) {
    test::TempDir dir;
    // Three pictures share the stem "sea"; in name order sea.gif comes first, so the one existing
    // thumbnail goes to it.
    for (const char* name : {"sea.jpg", "sea.gif", "sea.old.jpg", "lake.jpg"})
        test::WriteFile(dir / name, "x");
    test::WriteFile(dir / "sea_tn.jpg", "thumb");
    test::TestRun run;
    NameRecordKeeper keep;
    const PictureList list = IndexPictures(run.ctx, dir.path(), &keep);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"lake.jpg", "sea.jpg", "sea.old.jpg"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(ThumbFileName(list[0]), "lake_tn.jpg");
    EXPECT_EQ(ThumbFileName(list[1]), "sea.jpg_tn.jpg");
    EXPECT_EQ(LinkFileName(list[2]), "sea.old.jpg_tn.html");
    // sea.gif has the stem rule's names, which the record holds as none of its own.
    EXPECT_EQ(keep.Kept(), (NameRecord{{"sea.gif", PictureNames{}}}));
    // The count must settle the shared stem the same way, though it is given no keeper.
    EXPECT_EQ(CountPictures(run.settings, dir.path()), 3);
    // With overwriting on, sea.gif is listed again despite its thumbnail.
    run.settings.OWriteExisting = true;
    EXPECT_EQ(Names(IndexPictures(run.ctx, dir.path())),
              (std::vector<std::string>{"lake.jpg", "sea.gif", "sea.jpg", "sea.old.jpg"}));
    EXPECT_EQ(CountPictures(run.settings, dir.path()), 4);
}

TEST(IndexPictures, NothingToListGivesAnEmptyList) {
    test::TempDir onlyOwnFiles;
    test::WriteFile(onlyOwnFiles / "a_tn.jpg", "t");
    test::WriteFile(onlyOwnFiles / "a_tn.html", "l");
    test::WriteFile(onlyOwnFiles / "page00001.html", "p");
    ASSERT_EQ(CreateDirectory(onlyOwnFiles / "broken"), 0);
    test::TempDir empty;
    // A directory holding just the gallery's own output, an empty one and a missing one must look
    // alike, down to messages and log. The trailing slash in "missing/" matters because file names
    // are appended directly to the path.
    for (const std::string& dir : {onlyOwnFiles.path(), empty.path(), empty / "missing/"}) {
        SCOPED_TRACE(dir);
        test::TestRun run;
        run.state.DebugMode = true;
        EXPECT_EQ(CountPictures(run.settings, dir), 0);
        EXPECT_TRUE(IndexPictures(run.ctx, dir).empty());
        EXPECT_EQ(run.status.messages,
                  (std::vector<std::string>{"Creating picture list", "0 pictures found, indexing."}));
        EXPECT_EQ(test::ReadFile(run.logPath), "\r\nIndexing, Dir:[" + dir + "] Pictures:[0]\r\n");
    }
}

TEST(IndexPictures, StatusLogAndUntimedStretch) {
    test::TempDir dir;
    for (const char* name : {"x.jpg", "y.gif", "z.bmp"}) test::WriteFile(dir / name, "x");
    test::TestRun run;
    run.state.DebugMode = true;
    run.state.RunStartTick = 400;
    run.clock.now = 1000;
    // The listing takes 250 ms while the window repaints.
    run.status.onProcessMessages = [&run] { run.clock.now += 250; };
    const PictureList list = IndexPictures(run.ctx, dir.path());
    EXPECT_EQ(list.size(), 3u);
    // The window is repainted between the two messages, so the first is visible while the listing
    // runs.
    EXPECT_EQ(run.status.events, (std::vector<std::string>{"message Creating picture list", "process",
                                                           "message 3 pictures found, indexing."}));
    // The pause starts at 1000 and ends at 1250, and the run's start moves by the same 250, from
    // 400 to 650. Elapsed time is therefore 600 before and after (1000 - 400, 1250 - 650), and the
    // listing does not count as running time.
    EXPECT_EQ(run.state.PauseStartTick, 1000u);
    EXPECT_EQ(run.state.RunStartTick, 650u);
    EXPECT_EQ(test::ReadFile(run.logPath), "\r\nIndexing, Dir:[" + dir.path() + "] Pictures:[3]\r\n");
    EXPECT_TRUE(run.boxes.shown.empty());

    // Without debug mode nothing is logged.
    test::TestRun quiet;
    IndexPictures(quiet.ctx, dir.path());
    EXPECT_FALSE(test::FileExists(quiet.logPath));
}

TEST(EnsureThumbDir, CreatesTheSubDirectoryOnce) {
    test::TempDir dir;
    test::TestRun run;
    const std::string before = CurrentDir();
    EnsureThumbDir(run.ctx, dir.path());  // ThumbDir empty: nothing to do
    EXPECT_TRUE(test::ListFilesRecursive(dir.path()).empty());
    EXPECT_FALSE(IsDirectory(dir / "thumbs"));

    run.settings.ThumbDir = "thumbs";
    EnsureThumbDir(run.ctx, dir.path());
    EXPECT_TRUE(IsDirectory(dir / "thumbs"));
    // This file would be lost if the second call replaced the existing directory instead of
    // keeping it.
    test::WriteFile(dir / "thumbs/keep_tn.jpg", "t");
    EnsureThumbDir(run.ctx, dir.path());
    EXPECT_TRUE(test::FileExists(dir / "thumbs/keep_tn.jpg"));
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_EQ(CurrentDir(), before);
}

TEST(EnsureThumbDir, FailureIsShownAndThePassGoesOn) {
    struct Case {
        const char* thumbDir;
        const char* what;
    };
    // In the second row the parent "no" does not exist, so creating "no/deeper" fails.
    const Case cases[] = {{"taken", "a file holds the name"}, {"no/deeper", "only one level is created"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::WriteFile(dir / "taken", "a file");
        test::WriteFile(dir / "sea.jpg", "x");
        test::TestRun run;
        run.settings.ThumbDir = c.thumbDir;
        EnsureThumbDir(run.ctx, dir.path());
        EXPECT_EQ(run.boxes.shown,
                  std::vector<std::string>{"Error: Unable to create \"" + dir.path() + c.thumbDir + "\"."});
        // The failure does not stop the listing. The file "taken" is itself a candidate, since its
        // name passes the tests and no extension is required.
        EXPECT_EQ(Names(IndexPictures(run.ctx, dir.path())), (std::vector<std::string>{"sea.jpg", "taken"}));
    }
}

}  // namespace
}  // namespace vellumar
