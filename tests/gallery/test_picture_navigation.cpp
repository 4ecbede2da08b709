/*
 * Checks the links that lead from one picture's page to the next, first in the string functions
 * that expand the tags, renew the next link and find the last link line, then in whole directory
 * passes. Prev and Next spell out the expected markup, so both kinds of test compare against the
 * same text. The passes run ProcessDirectory on a temporary directory and read the pages back from
 * disk. A second run on the same directory shows that a page written earlier gains its next link.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "gallery/picture_navigation.h"
#include "tests/support/run_fixture.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::RunFixture;

// With an empty link the two comment markers stay with nothing between them, which keeps the place
// where a link can go later. The link is inserted as given, so a caller passes it already escaped.
std::string Prev(const std::string& link) {
    return "<!--PrevLink-->" +
           (link.empty()
                ? ""
                : "<a href=\"" + link + "\" rel=\"prev\" class=\"picture-prev\">Previous picture</a>") +
           "<!--/PrevLink-->";
}

std::string Next(const std::string& link, const std::string& picture) {
    return "<!--NextLink-->" +
           (link.empty() ? ""
                         : "<a href=\"" + link + "\" rel=\"next\" class=\"picture-next\" data-picture=\"" +
                               picture + "\">Next picture</a>") +
           "<!--/NextLink-->";
}

TEST(PictureNavigation, TagsLeadToTheNeighboursAndAreEmptyAtTheEnds) {
    // In the link the ampersand is escaped and the # becomes %23, since a bare # would start a
    // fragment. In the data-picture attribute the # stays as it is.
    const LinkTarget a{"a_tn.html", "a.jpg"}, odd{"x&y #1_tn.html", "../x&y #1.jpg"};
    struct Case {
        PictureNeighbours around;
        std::string expected;
    } cases[] = {
        {{a, odd}, Prev("a_tn.html") + "|" + Next("x&amp;y %231_tn.html", "../x&amp;y #1.jpg")},
        {{std::nullopt, a}, Prev("") + "|" + Next("a_tn.html", "a.jpg")},
        {{a, std::nullopt}, Prev("a_tn.html") + "|" + Next("", "")},
    };
    // The capitals in the second tag show that tag names match whatever their case.
    for (const Case& c : cases)
        EXPECT_EQ(ExpandPictureTags("<PrevLink>|<NEXTLINK>", c.around, "p"), c.expected);
    EXPECT_EQ(ExpandPictureTags("<IndexLink> <PageLink>", {}, "../page00002.html"),
              "<a href=\"../page00002.html\" rel=\"up\" class=\"picture-index\">Index page</a> <PageLink>");
    EXPECT_TRUE(UsesPictureTags("x<indexlink>"));
    EXPECT_FALSE(UsesPictureTags("<PicLink> <PageLink> <Prev Link>"));
}

TEST(PictureNavigation, OnlyTheNextLinkIsMadeAnew) {
    const std::string written =
        "<nav>" +
        ExpandPictureTags("<PrevLink> <NextLink>", {LinkTarget{"a_tn.html", "a.jpg"}, std::nullopt}, "p") +
        "</nav>\r\n";
    const std::string now = RenavigateNextLink(written, LinkTarget{"c_tn.html", "c.jpg"});
    EXPECT_EQ(now, "<nav>" + Prev("a_tn.html") + " " + Next("c_tn.html", "c.jpg") + "</nav>\r\n");
    // Renewing with the same target changes nothing, and a page that holds the bare tag but no
    // markers comes back as it was.
    EXPECT_EQ(RenavigateNextLink(now, LinkTarget{"c_tn.html", "c.jpg"}), now);
    EXPECT_EQ(RenavigateNextLink("<p><NextLink></p>", LinkTarget{"c_tn.html", "c.jpg"}), "<p><NextLink></p>");
}

TEST(PictureNavigation, TheLastLinkLineKeepsAnyName) {
    // The second name holds the characters that end an HTML comment, so written plainly it would
    // cut the line short.
    for (const std::string name : {"a_tn.html", "odd --> name_tn.html", "é_tn.html"}) {
        const std::string page = "<html>\r\n" + LastLinkLine(name) + "\r\n<!-- end -->\r\n";
        EXPECT_EQ(FindLastLink(page), name);
    }
    // In turn: no tag, an unclosed comment, an odd number of digits, letters that are not hex, no
    // digits, and 2f, the code of a slash.
    for (const std::string page : {"<html>", "<!--LastLink 61-", "<!--LastLink 6-->", "<!--LastLink zz-->",
                                   "<!--LastLink -->", "<!--LastLink 2f-->"})
        EXPECT_EQ(FindLastLink(page), std::nullopt) << page;
}

class PictureNavigationPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        test::UseMarkerTemplates(run.settings);
        run.settings.LinkToHTML = true;
        // Two thumbnails a line and one line a page make two pictures a page.
        run.settings.ThumbLine = "2";
        run.settings.RowsPerPage = "1";
        run.settings.HTMLImageLinkEdit = "<PrevLink>|<NextLink>|<IndexLink>";
    }
    void Process() { ProcessDirectory(run.ctx, dir); }

    std::string dir;
};

TEST_F(PictureNavigationPassTest, LinkPagesLeadOnAcrossPagesAndRuns) {
    for (const std::string thumbDir : {"", "thumbs"}) {
        dir = NewDir();
        run.settings.ThumbDir = thumbDir;
        if (!thumbDir.empty()) CreateDirectory(dir + thumbDir);
        const std::string place = dir + (thumbDir.empty() ? "" : thumbDir + "/");
        // Link pages lie beside each other, so links between them need no prefix; pictures and
        // index pages are one level up when there is a thumbnail directory.
        const std::string up = thumbDir.empty() ? "" : "../";
        // Pages 1 (a, b) and 2 (c); a later run adds d to a new page 3 and e.
        AddJpegs(dir, {"a.jpg", "b.jpg", "c.jpg"});
        Process();
        EXPECT_EQ(ReadFile(place + "c_tn.html").find(Next("", "")) != std::string::npos, true)
            << "the last picture leads nowhere yet";
        // The first run left c's link page with an empty next link, which this run has to fill
        // with d.
        AddJpegs(dir, {"d.jpg", "e.jpg"});
        Process();
        const std::vector<std::string> order = {"a", "b", "c", "d", "e"};
        const std::vector<std::string> page = {"page00001.html", "page00001.html", "page00002.html",
                                               "page00003.html", "page00003.html"};
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string prev = i == 0 ? "" : order[i - 1] + "_tn.html";
            const std::string next = i + 1 == order.size() ? "" : order[i + 1] + "_tn.html";
            const std::string picture = i + 1 == order.size() ? "" : up + order[i + 1] + ".jpg";
            EXPECT_EQ(ReadFile(place + order[i] + "_tn.html"),
                      Prev(prev) + "|" + Next(next, picture) + "|<a href=\"" + up + page[i] +
                          "\" rel=\"up\" class=\"picture-index\">Index page</a>\r\n")
                << thumbDir << " " << order[i];
        }
    }
}

TEST_F(PictureNavigationPassTest, TemplatesWithoutTheTagsKeepTheirLinkPages) {
    // No previous, next or index tag is used here, so the index page gets no LastLink line either.
    run.settings.HTMLImageLinkEdit = "<IMG SRC=\"<PicLink>\"><A HREF=\"<PageLink>\">up</A>";
    AddJpegs(dir, {"a.jpg", "b.jpg", "c.jpg"});
    Process();
    EXPECT_EQ(ReadFile(dir + "b_tn.html"), "<IMG SRC=\"b.jpg\"><A HREF=\"page00001.html\">up</A>\r\n");
    EXPECT_EQ(ReadFile(dir + "page00001.html").find("LastLink"), std::string::npos);
}

}  // namespace
}  // namespace vellumar
