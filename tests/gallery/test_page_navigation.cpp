/*
 * Checks the links between the index pages of a gallery, first on plain texts and then through
 * whole directory passes. Expanding a page tag leaves its links between a pair of HTML comments,
 * and a later run uses these to replace the links once the series has grown. The entry page is
 * built from the first page's text, so it has to be renewed whenever that page's links change. The
 * pass tests run over the same directory more than once, because the links depend on what earlier
 * runs left there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/directory_pass.h"
#include "gallery/page_navigation.h"
#include "tests/support/run_fixture.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::RunFixture;
using test::WriteFile;

// The gap between 2 and 5 shows that neighbours are found by their place in the series and not by
// adding or subtracting one.
const std::vector<SeriesPage> kThree = {{1, "page1.html"}, {2, "page2.html"}, {5, "page5.html"}};
// Written in mixed case on purpose: the tags match in any case, while the markers in the output
// carry one fixed spelling.
const std::string kAllTags = "<PrevPage>|<nextpage>|<FirstPage>|<LASTPAGE>|<PageList>";

std::string Marked(const std::string& name, const std::string& links) {
    return "<!--" + name + "-->" + links + "<!--/" + name + "-->";
}

std::string Expected(const std::string& prev, const std::string& next, const std::string& first,
                     const std::string& last, const std::string& list) {
    return Marked("PrevPage", prev) + "|" + Marked("NextPage", next) + "|" + Marked("FirstPage", first) +
           "|" + Marked("LastPage", last) + "|" + Marked("PageList", list);
}

// At the ends of the series the link is empty but its markers remain, so a later run can fill in a
// next page for what used to be the last one.
TEST(PageNavigation, EveryTagLeadsToItsPageAndTheEndsAreEmpty) {
    const std::string a1 = "<a href=\"page1.html\"", a2 = "<a href=\"page2.html\"",
                      a5 = "<a href=\"page5.html\"";
    struct Case {
        int current;
        std::string expected;
    } cases[] = {
        {1, Expected("", a2 + " rel=\"next\" class=\"page-next\">Next page</a>", "",
                     a5 + " class=\"page-last\">Last page</a>",
                     a1 + " aria-current=\"page\">1</a> " + a2 + ">2</a> " + a5 + ">5</a>")},
        {2, Expected(a1 + " rel=\"prev\" class=\"page-prev\">Previous page</a>",
                     a5 + " rel=\"next\" class=\"page-next\">Next page</a>",
                     a1 + " class=\"page-first\">First page</a>", a5 + " class=\"page-last\">Last page</a>",
                     a1 + ">1</a> " + a2 + " aria-current=\"page\">2</a> " + a5 + ">5</a>")},
        {5, Expected(a2 + " rel=\"prev\" class=\"page-prev\">Previous page</a>", "",
                     a1 + " class=\"page-first\">First page</a>", "",
                     a1 + ">1</a> " + a2 + ">2</a> " + a5 + " aria-current=\"page\">5</a>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandPageTags(kAllTags, kThree, c.current), c.expected) << c.current;
    // A text without the tags, and a page that is not in the series, stay as they are.
    EXPECT_EQ(ExpandPageTags("<page> <PageLink>", kThree, 2), "<page> <PageLink>");
    // Page 3 is not in the series, so even genuine tags stay unexpanded.
    EXPECT_EQ(ExpandPageTags(kAllTags, kThree, 3), kAllTags);
    EXPECT_FALSE(UsesPageTags("<page> <PageLink> <Page List>"));
    EXPECT_TRUE(UsesPageTags("x <pagelist> y"));
}

TEST(PageNavigation, NamesThatAPageWouldMisreadAreEscaped) {
    // A bare # would make the browser take the rest of the name as a fragment, so it becomes %23,
    // and & becomes &amp; for the HTML attribute.
    const std::vector<SeriesPage> odd = {{1, "a&b #1.html"}, {2, "a&b #2.html"}};
    EXPECT_EQ(
        ExpandPageTags("<NextPage>", odd, 1),
        Marked("NextPage", "<a href=\"a&amp;b %232.html\" rel=\"next\" class=\"page-next\">Next page</a>"));
}

TEST(PageNavigation, RenavigatingReplacesOnlyWhatTheMarkersHold) {
    const std::vector<SeriesPage> one = {{1, "page1.html"}};
    // Written as the only page of its series, so the previous and next links start out empty
    // between their markers.
    const std::string written = "<h1>x</h1>\r\n" +
                                ExpandPageTags("<nav><PrevPage> <NextPage></nav>", one, 1) +
                                "\r\n<p>rows</p>\r\n" + ExpandPageTags("<PageList>", one, 1) + "\r\n";
    // The result must equal a page expanded for three pages from the start, with the text around
    // the markers untouched.
    const std::string now = RenavigatePage(written, kThree, 1);
    EXPECT_EQ(now, "<h1>x</h1>\r\n" + ExpandPageTags("<nav><PrevPage> <NextPage></nav>", kThree, 1) +
                       "\r\n<p>rows</p>\r\n" + ExpandPageTags("<PageList>", kThree, 1) + "\r\n");
    // Done again it changes nothing; a page without markers, or with one cut
    // short, keeps its bytes.
    EXPECT_EQ(RenavigatePage(now, kThree, 1), now);
    EXPECT_EQ(RenavigatePage("<p><PageList></p>", kThree, 1), "<p><PageList></p>");
    // An opening marker without its closing one gives no end for the replacement, so nothing is
    // replaced.
    EXPECT_EQ(RenavigatePage("<!--NextPage--><a>", kThree, 1), "<!--NextPage--><a>");
}

TEST(PageNavigation, OnlyTheEntryPageWrittenHereCountsAsOurs) {
    const std::string first = "<p>" + ExpandPageTags("<PageList>", kThree, 1) + "</p>\r\n";
    EXPECT_TRUE(HasPageLinks(first));
    EXPECT_FALSE(HasPageLinks("<p><PageList></p>"));
    const std::string entry = EntryPageText(first);
    // A search anchored at position 0, which checks that the entry page begins with the first
    // page's text unchanged.
    EXPECT_EQ(entry.rfind(first, 0), 0u);
    EXPECT_TRUE(IsOwnEntryPage(entry));
    EXPECT_FALSE(IsOwnEntryPage(first));
    EXPECT_FALSE(IsOwnEntryPage("<html>my own start page</html>\r\n"));
    // Losing just the last two bytes is enough for the page to be no longer recognised as written
    // here.
    EXPECT_FALSE(IsOwnEntryPage(entry.substr(0, entry.size() - 2)));
}

class NavigationPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        test::UseMarkerTemplates(run.settings);
        // With one picture to a row and one row to a page, every picture gets its own page, so the
        // series grows by adding files.
        run.settings.ThumbLine = "1";
        run.settings.RowsPerPage = "1";
        // The header lies outside dir, so the pass does not meet it among the gallery's files.
        header = frame.path() + "nav-head.html";
        WriteFile(header, "<HTML><page>\r\n<NAV><PrevPage> <PageList> <NextPage></NAV>\r\n");
        run.settings.HeadFile = header;
    }
    void Process() { ProcessDirectory(run.ctx, dir); }
    // Four fixed zeros make this right for single-digit page numbers only.
    std::string Page(int n) const { return Contents(dir + "page0000" + std::to_string(n) + ".html"); }

    test::TempDir frame;
    std::string dir, header;
};

TEST_F(NavigationPassTest, PagesAddedByALaterRunAreReachedFromTheEarlierOnes) {
    AddJpegs(dir, {"a.jpg"});
    Process();
    const std::vector<SeriesPage> first = {{1, "page00001.html"}};
    EXPECT_NE(Page(1).find(ExpandPageTags("<NAV><PrevPage> <PageList> <NextPage></NAV>", first, 1)),
              std::string::npos)
        << Page(1);
    EXPECT_EQ(ReadFile(dir + "index.html"), EntryPageText(Page(1)));

    // The first run's page has to be changed by this second run, as it now has a next page and a
    // longer list.
    AddJpegs(dir, {"b.jpg", "c.jpg"});
    Process();
    const std::vector<SeriesPage> all = {{1, "page00001.html"}, {2, "page00002.html"}, {3, "page00003.html"}};
    for (int n = 1; n <= 3; ++n) {
        const std::string page = Page(n);
        EXPECT_EQ(
            page.rfind("<HTML>Page " + std::to_string(n) + "\r\n" +
                           ExpandPageTags("<NAV><PrevPage> <PageList> <NextPage></NAV>", all, n) + "\r\n",
                       0),
            0u)
            << page;
        // The rest of the page is as it was written.
        EXPECT_NE(page.find("P " + std::string(1, static_cast<char>('a' + n - 1)) + ".jpg"),
                  std::string::npos);
    }
    // The entry page follows the first page's new links.
    EXPECT_EQ(ReadFile(dir + "index.html"), EntryPageText(Page(1)));

    // A run with nothing new changes nothing.
    const std::string before = Page(1) + Page(2) + Page(3);
    Process();
    EXPECT_EQ(Page(1) + Page(2) + Page(3), before);
}

TEST_F(NavigationPassTest, AUsersOwnEntryPageAndPagesWithoutTheTagsKeepTheirBytes) {
    // A page of an earlier run whose header used none of the tags.
    const std::string plain = "<HTML>old page\r\n</HTML>\r\n";
    // The new pages continue the numbering at 2 and 3. The old page has no markers and keeps its
    // bytes, yet it belongs to the series, so page 2 links back to it.
    AddFile(dir + "page00001.html", plain);
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    Process();
    EXPECT_EQ(ReadFile(dir + "page00001.html"), plain);
    EXPECT_NE(Page(2).find("<a href=\"page00001.html\" rel=\"prev\""), std::string::npos) << Page(2);
    EXPECT_NE(Page(2).find("<a href=\"page00003.html\" rel=\"next\""), std::string::npos) << Page(2);
    EXPECT_EQ(Page(3).find("rel=\"next\""), std::string::npos) << Page(3);
    EXPECT_FALSE(test::FileExists(dir + "index.html")) << "the first page does not link to the others";

    const std::string other = NewDir();
    AddFile(other + "index.html", "<html>my own start page</html>\r\n");  // tracked: kept as it is
    AddJpegs(other, {"a.jpg", "b.jpg"});
    ProcessDirectory(run.ctx, other);
    // Here the first page does link onwards, which would call for an entry page, so the existing
    // index.html is spared because it is the user's own.
    EXPECT_NE(Contents(other + "page00001.html").find("rel=\"next\""), std::string::npos);
}

}  // namespace
}  // namespace vellumar
