/*
 * Runs WriteLinkPages on temporary directories and compares the HTML link pages it leaves there,
 * by name and byte for byte. Each table case adjusts the settings through its setup function
 * before the single call, and a recursive listing afterwards reveals missing pages and unexpected
 * ones alike. The header and footer templates lie in a second temporary directory, so they do not
 * turn up in that listing. Two further tests cover the replacing of an existing page and the lines
 * written to the log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "gallery/link_pages.h"
#include "tests/support/fakes.h"
#include "tests/support/link_pages_at_once.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::FileExists;
using test::ListFilesRecursive;
using test::ReadFile;
using test::TempDir;
using test::TestRun;
using test::WriteFile;

// Only the entry is built and no picture file is created, as link pages are made from the entry's
// fields alone.
PictureEntry Picture(const std::string& name, int w, int h) {
    PictureEntry p;
    p.Name = name;
    p.SizeText = "120k";
    p.PictureWidth = w;
    p.PictureHeight = h;
    p.ThumbnailWidth = 100;
    p.ThumbnailHeight = 75;
    return p;
}

// The last line gets its CRLF too, so expected pages end with a line break, and an empty list
// gives an empty text.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Each case writes the link pages of one row on page00002.html and lists
// every file then found under the picture directory with its content.
struct LinkCase {
    const char* what;
    // Receives the directory holding head.txt and foot.txt as a text that file names can be
    // appended to directly.
    std::function<void(TGallerySettings&, const std::string& frames)> setup;
    std::vector<PictureEntry> row;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, exact content
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

void Defaults(TGallerySettings&, const std::string&) {}

void WithFrames(TGallerySettings& s, const std::string& frames) {
    s.HTMLFileHeader = frames + "head.txt";
    s.HTMLFileFooter = frames + "foot.txt";
}

// Stands before the table because objects in one source file are initialised in order of
// definition, and the table copies it.
const PictureEntry kSea = Picture("sea.jpg", 1600, 1200);

const LinkCase kLinkCases[] = {
    {"default template beside the picture",
     Defaults,
     {kSea},
     {{"sea_tn.html", Lines({"<IMG WIDTH=1600 HEIGHT=1200 ALT=\"1600x1200\" SRC=\"sea.jpg\">"})}}},
    {"ThumbDir: one level down, links lead back up",
     [](TGallerySettings& s, const std::string& frames) {
         WithFrames(s, frames);
         // The page then lies in thumbs/, so the links to the index page and to the picture both
         // gain "../", while the shown name stays Sea.jpg.
         s.ThumbDir = "thumbs";
     },
     {kSea},
     {{"thumbs/sea_tn.html",
       Lines({"<HTML><TITLE>Sea.jpg</TITLE>", "<A HREF=\"../page00002.html\">back</A><BR>1600x1200",
              "<IMG WIDTH=1600 HEIGHT=1200 ALT=\"1600x1200\" SRC=\"../sea.jpg\">",
              "<P><BR>120k ../sea.jpg</P>", "</HTML>"})}}},
    {"Uppercase shows the changed name, links and file keep the listed one",
     [](TGallerySettings& s, const std::string& frames) {
         WithFrames(s, frames);
         s.TextBoxCase = CaseUpper;
         // Empties <PicRezBlock>, so the header's second line ends at </A> without the
         // <BR>1600x1200 seen in the case above.
         s.IncludeRes = false;
         s.HTMLImageLinkEdit = "<IMG SRC=\"<PicLink>\" ALT=\"<PicName>\"> <DisplayLink> <ThumbName>";
     },
     {kSea},
     {{"sea_tn.html", Lines({"<HTML><TITLE>SEA.JPG</TITLE>", "<A HREF=\"page00002.html\">back</A>",
                             "<IMG SRC=\"sea.jpg\" ALT=\"SEA.JPG\"> sea_tn.html sea_tn.jpg",
                             "<P><BR>120k sea.jpg</P>", "</HTML>"})}}},
    {"hash and markup characters: file named as listed, links escaped",
     [](TGallerySettings& s, const std::string&) { s.HTMLImageLinkEdit = "<PicLink>|<PicName>"; },
     {Picture("a#b.jpg", 1, 1), Picture("x&\"y'.jpg", 1, 1)},
     {{"a#b_tn.html", Lines({"a%23b.jpg|A%23b.jpg"})},
      {"x&\"y'_tn.html", Lines({"x&amp;&quot;y&#39;.jpg|X&amp;&quot;y&#39;.jpg"})}}},
    {"two pictures with one stem: the later page remains",
     [](TGallerySettings& s, const std::string&) { s.HTMLImageLinkEdit = "<PicLink> <PicWidth>"; },
     {kSea, Picture("sea.gif", 320, 200)},
     {{"sea_tn.html", Lines({"sea.gif 320"})}}},
    {"header and footer that cannot be opened are passed over",
     [](TGallerySettings& s, const std::string& frames) {
         // Neither path can be read as a file, so the page consists of the expanded image link
         // line alone.
         s.HTMLFileHeader = frames + "missing.txt";
         s.HTMLFileFooter = frames;  // a directory
         s.HTMLImageLinkEdit = "<PicName>";
     },
     {kSea},
     {{"sea_tn.html", Lines({"Sea.jpg"})}}},
    {"missing ThumbDir: no link page and no error",
     [](TGallerySettings& s, const std::string&) { s.ThumbDir = "nothumbs"; },
     {kSea},
     {}},
};

class LinkPages : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkPages, AreWrittenByteForByte) {
    const LinkCase& c = GetParam();
    TempDir dir, frames;
    // Made for every case, whether used or not. The listing names files only, so an empty
    // directory does not disturb the comparison.
    ASSERT_EQ(CreateDirectory(dir / "thumbs"), 0);
    // Mixes a bare LF with a closing bare CR, and the expected pages have CRLF in both places, so
    // line ends are rewritten and not copied.
    WriteFile(frames / "head.txt",
              "<HTML><TITLE><PicName></TITLE>\n<A HREF=\"<PageLink>\">back</A><PicRezBlock>\r");
    // The 0x1A byte ends the template, and what follows it must not reach the page. The hex escape
    // stops at "<" because that is no hex digit.
    WriteFile(frames / "foot.txt", "<P><PicSizeBlock> <PicLink></P>\r\n</HTML>\x1A<ignored>");
    TestRun run;
    run.settings.LinkToHTML = true;
    c.setup(run.settings, frames.path());

    WriteLinkPages(run.ctx, dir.path(), c.row, "page00002.html");

    std::set<std::string> expectedNames;
    for (const auto& [name, content] : c.files) {
        expectedNames.insert(name);
        EXPECT_EQ(ReadFile(dir / name), content) << name;
    }
    std::set<std::string> found = ListFilesRecursive(dir.path());
    // Comparing the whole sets catches files nobody expected, which the loop over the expected
    // names cannot see.
    EXPECT_EQ(found, expectedNames);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkPages, ::testing::ValuesIn(kLinkCases));

TEST(LinkPageFile, AnExistingPageOfThatNameIsReplaced) {
    TempDir dir;
    // The old content is 36 bytes and the new page 9, so a write that did not truncate the file
    // would leave a visible tail.
    WriteFile(dir / "sea_tn.html", "an older and much longer link page\r\n");
    TestRun run;
    run.settings.LinkToHTML = true;
    run.settings.HTMLImageLinkEdit = "<PicLink>";
    WriteLinkPages(run.ctx, dir.path(), {kSea}, "page00001.html");
    EXPECT_EQ(ReadFile(dir / "sea_tn.html"), "sea.jpg\r\n");
}

TEST(LinkPageFile, TheLogNamesThePictureAsListed) {
    TempDir dir;
    TestRun run;
    run.state.DebugMode = true;
    run.settings.LinkToHTML = true;
    run.settings.ThumbDir = "nothumbs";  // no page can be created; the line is written before trying
    // Would show as SEA.JPG if the log used the displayed name. Boat.GIF has mixed case, so a
    // change to lower case would be noticed as well.
    run.settings.TextBoxCase = CaseUpper;
    WriteLinkPages(run.ctx, dir.path(), {kSea, Picture("Boat.GIF", 1, 1)}, "page00001.html");
    EXPECT_EQ(ReadFile(run.logPath),
              Lines({"Creating HTML Link File for [sea.jpg]", "Creating HTML Link File for [Boat.GIF]"}));
    EXPECT_TRUE(ListFilesRecursive(dir.path()).empty());
}

}  // namespace
}  // namespace vellumar
