// Album files, the tree walk and album indexes. A picture counts as shown
// when its thumbnail is there, so the trees here are pictures and thumbnails
// as files; the pass that makes them has tests of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gallery/album_file.h"
#include "gallery/album_index.h"
#include "gallery/album_tree.h"
#include "gallery/picture_index.h"
#include "model/settings.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The bytes are a C string, so a case's text ends at its first NUL. The expected values stand in
// the order skip, title, cover.
struct AlbumFileCase {
    const char* bytes;
    AlbumFile expected;
};

// Keys match in any case, blanks around key and value go while inner ones stay, and CR, LF or both
// end a line. A bare "SKIP" counts as yes, a 0x1A byte ends the file, and the last title wins. A
// cover that is ".." or holds a slash is dropped. Each byte that is not valid UTF-8 becomes its
// own U+FFFD, so FF C0 AF gives three, while control characters, C2 85 among them, vanish.
TEST(AlbumFile, ChoicesFromTheLines) {
    const std::vector<AlbumFileCase> cases = {
        {"", {}},
        {"title=Norway\r\ncover=IMG_1.jpg\r\n", {false, "Norway", "IMG_1.jpg"}},
        {"  TITLE =  Two  words  \rCover=a b.jpg\nSKIP\n", {true, "Two  words", "a b.jpg"}},
        {"# title=not this\n; cover=nor this\nskip=no\n", {false, "", ""}},
        {"skip=yes", {true, "", ""}},
        {"title=before\x1A\ntitle=after the end of the file\n", {false, "before", ""}},
        {"title=last\ntitle=wins\n", {false, "wins", ""}},
        {"cover=../up.jpg\n", {false, "", ""}},
        {"cover=sub/pic.jpg\n", {false, "", ""}},
        {"cover=..\n", {false, "", ""}},
        {"title\nmystery=1\ncover\n", {false, "", ""}},
        {"title=tab\there\x01\x7F ok\n", {false, "tabhere ok", ""}},
        {"title=caf\xC3\xA9 \xFF\xC0\xAF end\n",
         {false, "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end", ""}},
        {"title=\xC2\x85next line\n", {false, "next line", ""}},
    };
    for (const AlbumFileCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ParseAlbumFile(c.bytes), c.expected);
    }
}

TEST(AlbumFile, ALongTitleIsCutBetweenCharacters) {
    std::string title;
    while (title.size() < kAlbumTitleMaxBytes + 10) title += "\xC3\xA9";  // two bytes each
    // The leading "x" puts every two-byte character at an odd offset, so a plain cut at an even
    // limit would split one.
    const AlbumFile file = ParseAlbumFile("title=x" + title + "\n");
    ASSERT_LE(file.title.size(), kAlbumTitleMaxBytes);
    EXPECT_GE(file.title.size(), kAlbumTitleMaxBytes - 1);
    EXPECT_EQ(file.title.substr(1), title.substr(0, file.title.size() - 1));
    // One byte for "x" and two for each whole character always add up to an odd size: three
    // characters kept make 7 bytes, and half a character more would make 8.
    EXPECT_EQ(file.title.size() % 2, 1u) << "a character cut in half";
}

TEST(AlbumFile, NoMediaLeavesADirectoryOutAndNeitherFileIsAPicture) {
    TempDir dir;
    EXPECT_FALSE(ReadAlbumChoices(dir.path()).skip);
    // The file is empty: its presence alone leaves the directory out.
    WriteFile(dir / ".nomedia", "");
    EXPECT_TRUE(ReadAlbumChoices(dir.path()).skip);
    EXPECT_FALSE(PassesNameTests(kAlbumFileName));
    EXPECT_FALSE(PassesNameTests(kNoMediaFileName));
    // Holding the album file's name in the middle does not rule a picture out.
    EXPECT_TRUE(PassesNameTests("album.vellumar-album.jpg"));
}

// A picture and its thumbnail, as a finished run leaves them.
void Shown(const std::string& dir, const std::string& stem) {
    // Neither file holds a real image, which is enough where only the presence of a thumbnail
    // counts. The directory must end in a slash, because the stem is appended directly.
    WriteFile(dir + stem + ".jpg", "picture");
    WriteFile(dir + stem + "_tn.jpg", "thumbnail");
}

// mkdir makes one level only, so callers list parents before their children. A failed ASSERT
// leaves just this helper, not the test that called it.
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(AlbumTree, EntersOnlyTheDirectoriesOfTheGallery) {
    TempDir root;
    for (const char* d : {"b", "A", "A/deep", "A/deep/deeper", ".hidden", ".vellumar", "broken", "thumbs",
                          "skipped", "skipped/inside", "quiet", "c"})
        MakeDir(root / d);
    // Skipping covers the whole subtree: "skipped/inside" has no album file of its own and still
    // must not appear.
    WriteFile(root / "skipped/.vellumar-album", "skip\n");
    WriteFile(root / "quiet/.nomedia", "");
    // Both links lead back up the tree, this one to A and the next to the root. A walk that
    // followed them would list directories again or never end.
    ASSERT_EQ(::symlink("..", (root / "A/deep/loop").c_str()), 0);
    ASSERT_EQ(::symlink(root.path().c_str(), (root / "c/to-top").c_str()), 0);
    WriteFile(root / "c/file", "not a directory");
    TGallerySettings s;
    s.ThumbDir = "thumbs";
    // A directory comes before its sub-directories, and siblings are in byte order, so "A" stands
    // before "b". Each path ends in a slash, even where the root was given without one.
    const std::vector<std::string> expected = {
        root.path(), root / "A/", root / "A/deep/", root / "A/deep/deeper/", root / "b/", root / "c/"};
    EXPECT_EQ(AlbumTreeDirectories(s, {root.path()}), expected);
    // A root named twice, or once more through a sub-directory, is walked once.
    EXPECT_EQ(AlbumTreeDirectories(s, {root.path(), root.path() + "A"}), expected);
    // A root that its album file skips is still walked: it was named on purpose.
    EXPECT_EQ(AlbumTreeDirectories(s, {root / "skipped"}),
              (std::vector<std::string>{root / "skipped/", root / "skipped/inside/"}));
}

// Every address of a page (href and src) as a path relative to its directory.
std::vector<std::string> Addresses(const std::string& page) {
    std::vector<std::string> out;
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote. Addresses are returned as written, with nothing unescaped.
    const std::regex attr(R"re((?:href|src|HREF|SRC)="([^"]*)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), attr); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Nanoseconds rather than seconds, so that a rewrite within the same second still shows. The
// result is -1 when stat fails.
time_t ModificationTime(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec : -1;
}

// SetUp builds the tree below; a test then changes the files or the settings and calls Run, as
// often as it needs.
class AlbumIndexes : public ::testing::Test {
  protected:
    // trip/            own pictures p1, p2 and the sub-albums below
    //   day 1/         pictures d1a, d1b; cover chosen: d1b
    //   day 2/         sub-album only: evening/ with e1
    //   empty/         nothing shown: no album
    void SetUp() override {
        top = root / "trip/";
        MakeDir(top);
        for (const char* d : {"day 1", "day 2", "day 2/evening", "empty"}) MakeDir(top + d);
        Shown(top, "p1");
        Shown(top, "p2");
        Shown(top + "day 1/", "d1a");
        Shown(top + "day 1/", "d1b");
        // The title carries angle brackets so that the index has to escape them, and the cover is
        // not the first picture, so a default choice would be noticed.
        WriteFile(top + "day 1/.vellumar-album", "title=First <day>\ncover=d1b.jpg\n");
        Shown(top + "day 2/evening/", "e1");
        WriteFile(top + "empty/notes.txt", "no thumbnail: not shown");
    }

    // The templates are built from the settings anew on every call, so a test must change s before
    // it calls Run.
    AlbumIndexOutcome Run() { return WriteAlbumIndexes(s, BuiltInAlbumTemplates(s), {top}); }

    TempDir root;
    std::string top;
    TGallerySettings s;
};

TEST_F(AlbumIndexes, EveryDirectoryWithSubAlbumsGetsAnIndexWhoseLinksResolve) {
    const AlbumIndexOutcome outcome = Run();
    // The index of a sub-album is reported before that of the album above it. "evening" is a leaf
    // and gets none.
    EXPECT_EQ(outcome.written, (std::vector<std::string>{top + "day 2/index.html", top + "index.html"}));
    // p1, p2, d1a, d1b and e1: pictures at every depth count once.
    EXPECT_EQ(outcome.pictures, 5);
    EXPECT_FALSE(FileExists(top + "day 1/index.html")) << "a leaf album is entered by its first page";
    EXPECT_FALSE(FileExists(top + "empty/index.html"));

    const std::string index = ReadFile(top + "index.html");
    EXPECT_NE(index.find("<TITLE>trip</TITLE>"), std::string::npos);
    EXPECT_NE(index.find("First &lt;day&gt;<BR>2</TD>"), std::string::npos) << index;
    EXPECT_NE(index.find("SRC=\"day 1/d1b_tn.jpg\""), std::string::npos) << "the chosen cover";
    EXPECT_NE(index.find("SRC=\"day 2/evening/e1_tn.jpg\""), std::string::npos)
        << "the first sub-album's cover";
    // A leaf album is linked by its first page, one with sub-albums by its index.
    EXPECT_NE(index.find("HREF=\"day 1/page00001.html\""), std::string::npos);
    EXPECT_NE(index.find("HREF=\"day 2/index.html\""), std::string::npos);
    EXPECT_NE(index.find("HREF=\"page00001.html\">2 pictures</A>"), std::string::npos) << "own pictures";
    EXPECT_EQ(index.find("empty"), std::string::npos);
    // The mark must be the last thing in the file; the 2 taken off is the CRLF after it.
    EXPECT_EQ(index.substr(index.size() - std::string(kAlbumIndexMark).size() - 2),
              std::string(kAlbumIndexMark) + "\r\n");

    const std::string day2 = ReadFile(top + "day 2/index.html");
    EXPECT_NE(
        day2.find("<a href=\"../index.html\">trip</a> &rsaquo; <span aria-current=\"page\">day 2</span>"),
        std::string::npos)
        << day2;
    EXPECT_EQ(day2.find("pictures</A>"), std::string::npos) << "no own pictures, no pictures link";

    // The pages the indexes lead to are the run's; here they are made up so
    // that every address can be checked.
    WriteFile(top + "page00001.html", "");
    WriteFile(top + "day 1/page00001.html", "");
    WriteFile(top + "day 2/evening/page00001.html", "");
    for (const std::string& page : {top + "index.html", top + "day 2/index.html"}) {
        // The slash is kept, so "../index.html" in day 2 resolves through the file system to the
        // index of trip.
        const std::string dir = page.substr(0, page.rfind('/') + 1);
        for (const std::string& address : Addresses(ReadFile(page)))
            EXPECT_TRUE(FileExists(dir + address)) << page << ": " << address;
    }
}

TEST_F(AlbumIndexes, ARunWithNothingNewWritesNothingAndANewPictureRewritesOnlyTheIndexesAboveIt) {
    Run();
    const time_t topTime = ModificationTime(top + "index.html");
    const time_t day2Time = ModificationTime(top + "day 2/index.html");
    const std::string day2Before = ReadFile(top + "day 2/index.html");
    const AlbumIndexOutcome again = Run();
    // Both indexes must be reported as unchanged, and the time below shows that the file was not
    // even rewritten with equal bytes.
    EXPECT_TRUE(again.written.empty());
    EXPECT_EQ(again.unchanged.size(), 2u);
    EXPECT_EQ(ModificationTime(top + "index.html"), topTime);

    Shown(top + "day 1/", "d1c");  // day 1 counts 3: the top index changes, day 2's does not
    const AlbumIndexOutcome after = Run();
    EXPECT_EQ(after.written, std::vector<std::string>{top + "index.html"});
    EXPECT_EQ(ModificationTime(top + "day 2/index.html"), day2Time);
    EXPECT_EQ(ReadFile(top + "day 2/index.html"), day2Before);
    EXPECT_NE(ReadFile(top + "index.html").find("First &lt;day&gt;<BR>3</TD>"), std::string::npos);
}

TEST_F(AlbumIndexes, AFileOfTheIndexNameThatIsNotOneIsNeverReplaced) {
    // This page does not end in kAlbumIndexMark as a written index does.
    WriteFile(top + "index.html", "<html>the photographer's own start page</html>");
    const std::string outside = root / "outside.html";
    WriteFile(outside, "outside");
    // Here the name is taken by a link. The last check reads its target, which would have changed
    // had the run written through the link.
    ASSERT_EQ(::symlink(outside.c_str(), (top + "day 2/index.html").c_str()), 0);
    const AlbumIndexOutcome outcome = Run();
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_EQ(outcome.refused, (std::vector<std::string>{top + "day 2/index.html", top + "index.html"}));
    EXPECT_EQ(ReadFile(top + "index.html"), "<html>the photographer's own start page</html>");
    EXPECT_EQ(ReadFile(outside), "outside");
}

TEST_F(AlbumIndexes, ACoverGivesItsSizeFromTheThumbnail) {
    // A real JPEG replaces the placeholder text, so there is a size to read.
    test::WriteJpeg(top + "day 1/d1b_tn.jpg", 100, 67);
    s.AlbumCellEdit = "[<AlbumName> <CoverWidth>x<CoverHeight>]";
    Run();
    const std::string index = ReadFile(top + "index.html");
    EXPECT_NE(index.find("[First &lt;day&gt; 100x67]"), std::string::npos) << index;
    // The thumbnail of e1 is still plain text, so both numbers stay empty and only the "x" of the
    // template remains.
    EXPECT_NE(index.find("[day 2 x]"), std::string::npos) << "a cover that is no JPEG gives no size";
}

TEST_F(AlbumIndexes, ThumbnailsInTheirSubDirectoryAndTheRowsOfTheSettings) {
    s.ThumbDir = "tn";
    s.ThumbLine = "1";
    // The top directory gets no "tn", so the thumbnails of p1 and p2 stay beside their pictures,
    // where this setting does not look.
    for (const char* d : {"day 1/tn", "day 2/evening/tn"}) MakeDir(top + d);
    for (const char* t : {"day 1/d1a_tn.jpg", "day 1/d1b_tn.jpg", "day 2/evening/e1_tn.jpg"}) {
        const std::string from = top + t;
        // The slash is left off the first part and kept on the last: "day 1/d1a_tn.jpg" becomes
        // "day 1/tn/d1a_tn.jpg".
        const std::string to = from.substr(0, from.rfind('/')) + "/tn" + from.substr(from.rfind('/'));
        ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0);
    }
    Run();
    const std::string index = ReadFile(top + "index.html");
    EXPECT_NE(index.find("SRC=\"day 1/tn/d1b_tn.jpg\""), std::string::npos) << index;
    // Its own pictures' thumbnails are not in tn/ here, so it shows none of its own.
    EXPECT_EQ(index.find("pictures</A>"), std::string::npos);
    // One cell a row: the rows' texts of the index pages between the cells.
    EXPECT_NE(index.find("</TD>\r\n</TR><TR>\r\n<TD"), std::string::npos) << index;
}

}  // namespace
}  // namespace vellumar
