/*
 * Checks the exact text that templates expand to, mostly for one sample picture and the default
 * settings. Two tables drive the bulk of it: a row's setup changes the settings or the picture, a
 * TagContext is built from both, and the expanded template is compared with the row's text. The
 * second table pins the order in which tags are replaced, by putting tags inside the values.
 * Separate tests then cover escaping, the shown name, thumbnail loading, number conversion and
 * long text, and at the end the replacement and letter-case helpers are called directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/errors.h"
#include "gallery/tags.h"
#include "model/settings.h"

namespace vellumar {
namespace {

// The numbers come back in the expected texts: "1600x1200" is the picture and "100" by "75" the
// thumbnail. The box height of 77 does not come from here but from the ThumbHeight setting.
PictureEntry Sea() {
    PictureEntry p;
    p.Name = "sea.jpg";
    p.SizeText = "120k";
    p.PictureWidth = 1600;
    p.PictureHeight = 1200;
    p.ThumbnailWidth = 100;
    p.ThumbnailHeight = 75;
    return p;
}

struct TemplateCase {
    const char* what;
    std::function<void(TGallerySettings&, PictureEntry&)> setup;  // on top of the defaults and sea.jpg
    std::string templ;
    // When false, the resolution and size block tags stay in the text as written, while plain tags
    // such as <PicSize> are still replaced.
    bool withBlocks;
    std::string expected;
};

// Rows without changes need a real function, since calling an empty std::function throws.
void NoChange(TGallerySettings&, PictureEntry&) {}

const TemplateCase kTemplateCases[] = {
    {"no tags", NoChange, "<TD>plain &nbsp; text</TD>", true, "<TD>plain &nbsp; text</TD>"},
    {"empty template", NoChange, "", true, ""},
    {"tag in any case, every occurrence", NoChange, "<thumbwidth>|<ThumbWidth>|<THUMBWIDTH>", true,
     "100|100|100"},
    {"box height is the setting plus 2, box width as entered",
     [](TGallerySettings& s, PictureEntry&) {
         // The height is read as a number, so "075" gives 75 + 2 = 77. The width is copied as text
         // and keeps its leading zero.
         s.ThumbHeight = "075";
         s.ThumbWidth = "0100";
     },
     "<ThumbBoxHeight>x<ThumbBoxWidth>", true, "77x0100"},
    {"text box settings as entered",
     [](TGallerySettings& s, PictureEntry&) {
         s.TextBoxHeight = "08";
         s.TextFontSize = "3";
     },
     "<TextBoxHeight>/<FontSize>", true, "08/3"},
    {"default picture box", NoChange, defaults::PictureEdit, true,
     "<TD ALIGN=Center VALIGN=Top Height=77 Width=100><A HREF=\"sea.jpg\">"
     "<IMG Border=0 Height=75 Width=100 SRC=\"sea_tn.jpg\"></A></TD>"},
    {"default picture box linking to the link page",
     [](TGallerySettings& s, PictureEntry&) { s.LinkToHTML = true; }, defaults::PictureEdit, true,
     "<TD ALIGN=Center VALIGN=Top Height=77 Width=100><A HREF=\"sea_tn.html\">"
     "<IMG Border=0 Height=75 Width=100 SRC=\"sea_tn.jpg\"></A></TD>"},
    {"default text box", NoChange, defaults::TextBoxEdit, true,
     "<TD ALIGN=Center VALIGN=Top Height=16 Width=100><FONT Size=1>sea.jpg<BR>120k<BR>1600x1200</FONT></TD>"},
    {"hash escaped in name, stem and link",
     [](TGallerySettings& s, PictureEntry& p) {
         s.LinkToHTML = true;
         // A raw "#" in a link would start the fragment and cut the file name short, so it becomes
         // %23, in the shown name as well.
         p.Name = "a#b.jpg";
     },
     "<PicName> <ThumbName> <DisplayLink> <PicLink>", true, "a%23b.jpg a%23b_tn.jpg a%23b_tn.html a%23b.jpg"},
    {"stem ends at the first dot", [](TGallerySettings&, PictureEntry& p) { p.Name = "holiday.beach.jpg"; },
     "<ThumbName>", true, "holiday_tn.jpg"},
    {"ThumbDir with link pages",
     [](TGallerySettings& s, PictureEntry&) {
         // The link page lies in the thumbnail directory, so its links to the picture and the
         // index page climb with "../". Without link pages the picture is linked from the index
         // page and <PicLink> stays "sea.jpg", as a row below shows.
         s.ThumbDir = "thumbs";
         s.LinkToHTML = true;
     },
     "<DisplayLink> <ThumbName> <PicLink> <PageLink>", true,
     "thumbs/sea_tn.html thumbs/sea_tn.jpg ../sea.jpg ../page00003.html"},
    {"no ThumbDir with link pages", [](TGallerySettings& s, PictureEntry&) { s.LinkToHTML = true; },
     "<DisplayLink> <ThumbName> <PicLink> <PageLink>", true, "sea_tn.html sea_tn.jpg sea.jpg page00003.html"},
    {"ThumbDir without link pages", [](TGallerySettings& s, PictureEntry&) { s.ThumbDir = "thumbs"; },
     "<DisplayLink> <ThumbName> <PicLink> <PageLink>", true,
     "sea.jpg thumbs/sea_tn.jpg sea.jpg ../page00003.html"},
    {"resolution block off removes every occurrence",
     [](TGallerySettings& s, PictureEntry&) { s.IncludeRes = false; }, "a<PicRezBlock>b<picrezblock>c", true,
     "abc"},
    {"size block off", [](TGallerySettings& s, PictureEntry&) { s.IncludeSize = false; },
     "<PicSizeBlock>|<PicRezBlock>", true, "|<BR>1600x1200"},
    {"blocks stay when not expanded", NoChange, "<PicRezBlock><PicSizeBlock><PicSize>", false,
     "<PicRezBlock><PicSizeBlock>120k"},
    {"external thumbnail has no dimensions",
     [](TGallerySettings&, PictureEntry& p) {
         // Zero dimensions are written as 0, and the resolution block still appears, as "<BR>0x0".
         p.PictureWidth = p.PictureHeight = p.ThumbnailWidth = p.ThumbnailHeight = 0;
     },
     "<PicWidth> <PicHeight> <ThumbWidth> <ThumbHeight> <PicRezBlock>", true, "0 0 0 0 <BR>0x0"},
    {"name without a dot has an empty stem", [](TGallerySettings&, PictureEntry& p) { p.Name = "README"; },
     "<ThumbName>", true, "_tn.jpg"},
    {"tags next to each other and inside brackets", NoChange, "<<picname>><PicSize><PicSize>", true,
     "<sea.jpg>120k120k"},
};

// GoogleTest finds this through the namespace of the type, so the two must stay together. Without
// it a failing row would be printed as raw bytes.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.what; }

class TemplateTable : public ::testing::TestWithParam<TemplateCase> {};

// Setup runs before the context is built, because the changed name is also handed over as the
// shown name. The page name is what the <PageLink> rows expect after any "../".
TEST_P(TemplateTable, ExpandsExactly) {
    const TemplateCase& c = GetParam();
    TGallerySettings s;
    PictureEntry p = Sea();
    c.setup(s, p);
    const TagContext ctx{s, p, p.Name, "page00003.html"};
    EXPECT_EQ(ExpandTags(c.templ, c.withBlocks, ctx), c.expected) << c.what;
}

// Tests are named by the row's index, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Tags, TemplateTable, ::testing::ValuesIn(kTemplateCases));

// Values that hold tags: the tag they replace is never searched again, while
// tags later in the order still see them.
struct HostileCase {
    const char* what;
    std::function<void(TGallerySettings&, PictureEntry&)> setup;
    std::string templ;
    std::string expected;
};

// Tags are replaced one kind after another in a fixed order, and these rows depend on it: the
// resolution block comes before the size block, <ThumbBoxWidth> before <PicName>, and <ThumbWidth>
// before <FontSize>. A value holding a later tag is therefore expanded further, while its own tag
// or an earlier one stays as text.
const HostileCase kHostileCases[] = {
    {"resolution template holding its own block",
     [](TGallerySettings& s, PictureEntry&) { s.PicRezEdit = "[<PicRezBlock>]"; },
     "<PicRezBlock>-<PicRezBlock>", "[<PicRezBlock>]-[<PicRezBlock>]"},
    {"size template holding its own block",
     [](TGallerySettings& s, PictureEntry&) { s.PicSizeEdit = "(<picsizeblock><PicSize>)"; },
     "<PicSizeBlock>", "(<picsizeblock>120k)"},
    {"size block inside the resolution template is expanded",
     [](TGallerySettings& s, PictureEntry&) {
         // "<PicRezBlock>" becomes "[<PicSizeBlock>]", then "[(<PicSize>)]", then "[(120k)]", each
         // step leaving a tag whose turn is still to come.
         s.PicRezEdit = "[<PicSizeBlock>]";
         s.PicSizeEdit = "(<PicSize>)";
     },
     "<PicRezBlock>", "[(120k)]"},
    {"resolution block inside the size template stays",
     [](TGallerySettings& s, PictureEntry&) {
         // The resolution step finds nothing in "<PicSizeBlock>". By the time the size step puts
         // in "<PicRezBlock>", that turn has passed, so this setting is never used.
         s.PicRezEdit = "[<PicWidth>]";
         s.PicSizeEdit = "(<PicRezBlock>)";
     },
     "<PicSizeBlock>", "(<PicRezBlock>)"},
    {"setting holding its own tag",
     [](TGallerySettings& s, PictureEntry&) { s.ThumbWidth = "<ThumbBoxWidth>"; },
     "<ThumbBoxWidth>|<ThumbBoxWidth>", "<ThumbBoxWidth>|<ThumbBoxWidth>"},
    {"setting holding a later tag", [](TGallerySettings& s, PictureEntry&) { s.ThumbWidth = "<PicName>"; },
     "<ThumbBoxWidth>", "sea.jpg"},
    {"setting holding an earlier tag",
     [](TGallerySettings& s, PictureEntry&) { s.TextFontSize = "<ThumbWidth>"; }, "<FontSize>",
     "<ThumbWidth>"},
    {"size text holding its own tag", [](TGallerySettings&, PictureEntry& p) { p.SizeText = "<PicSize>"; },
     "<PicSize><PicSize>", "<PicSize><PicSize>"},
    {"name holding tags is shown as text",
     [](TGallerySettings&, PictureEntry& p) { p.Name = "<PicName><PicSize>.jpg"; }, "<PicName>",
     "&lt;PicName&gt;&lt;PicSize&gt;.jpg"},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class HostileTable : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTable, EndsWithEveryWrittenTagReplaced) {
    const HostileCase& c = GetParam();
    TGallerySettings s;
    PictureEntry p = Sea();
    c.setup(s, p);
    const TagContext ctx{s, p, p.Name, "page00001.html"};
    EXPECT_EQ(ExpandTags(c.templ, true, ctx), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Tags, HostileTable, ::testing::ValuesIn(kHostileCases));

TEST(TagEscaping, NameCharactersThatBreakMarkupBecomeReferences) {
    TGallerySettings s;
    s.LinkToHTML = true;
    s.ThumbDir = "t";
    PictureEntry p = Sea();
    p.Name = "x\"><script>&'#.jpg";
    const TagContext ctx{s, p, p.Name, "page00001.html"};
    // The part shared by the four results, without the extension because each tag adds its own
    // ending. The ampersand is escaped once only; those of the new references are not escaped
    // again.
    const std::string esc = "x&quot;&gt;&lt;script&gt;&amp;&#39;%23";
    EXPECT_EQ(ExpandTags("<PicName>", true, ctx), esc + ".jpg");
    EXPECT_EQ(ExpandTags("<PicLink>", true, ctx), "../" + esc + ".jpg");
    EXPECT_EQ(ExpandTags("<DisplayLink>", true, ctx), "t/" + esc + "_tn.html");
    EXPECT_EQ(ExpandTags("<ThumbName>", true, ctx), "t/" + esc + "_tn.jpg");
    // Bytes outside the five characters, UTF-8 among them, pass unchanged.
    p.Name = "\xC3\xA9t\xC3\xA9 %41.jpg";
    // The percent sign is not escaped, so a name that really holds "%41" keeps it as it is.
    const TagContext utf8{s, p, p.Name, "page00001.html"};
    EXPECT_EQ(ExpandTags("<PicName>", true, utf8), "\xC3\xA9t\xC3\xA9 %41.jpg");
}

TEST(TagCase, ShownNameChangesWhileLinksKeepTheListedName) {
    TGallerySettings s;
    s.LinkToHTML = true;
    PictureEntry p = Sea();
    // The third value is only the name to show. Links are built from the picture's own name, since
    // "SEA.JPG" would miss "sea.jpg" where file names are case-sensitive.
    const TagContext ctx{s, p, "SEA.JPG", "page00001.html"};
    EXPECT_EQ(ExpandTags("<PicName> <PicLink> <DisplayLink> <ThumbName>", true, ctx),
              "SEA.JPG sea.jpg sea_tn.html sea_tn.jpg");
    // The context refers to these settings, so this change reaches it without building a new one,
    // and <DisplayLink> turns from the link page to the picture.
    s.LinkToHTML = false;
    EXPECT_EQ(ExpandTags("<PicName> <PicLink> <DisplayLink>", true, ctx), "SEA.JPG sea.jpg sea.jpg");
}

TEST(TagLoading, OnlyTheFirstRowLoadsAtOnceAndEveryThumbnailKeepsItsBox) {
    TGallerySettings s;
    PictureEntry p = Sea();
    // Deliberately unlike the default 100 by 75 box: <ThumbSize> has to give the size of this
    // thumbnail, not the settings.
    p.ThumbnailWidth = 240;
    p.ThumbnailHeight = 135;
    const std::string templ = "<img <ThumbSize> <thumbloading>>";
    // Row 0 is the only one loaded eagerly; 1 is the first past that boundary and 7 stands for
    // rows further down.
    for (int row : {0, 1, 7}) {
        const TagContext ctx{s, p, p.Name, "page00001.html", row};
        EXPECT_EQ(ExpandTags(templ, true, ctx), std::string("<img width=\"240\" height=\"135\" loading=\"") +
                                                    (row == 0 ? "eager" : "lazy") + "\" decoding=\"async\">")
            << row;
    }
}

// "7a" is not a number, but it is converted only when a template asks for the box height, so the
// same context still expands the box width.
TEST(TagConversion, BoxHeightNeedsANumberOnlyWhenUsed) {
    TGallerySettings s;
    s.ThumbHeight = "7a";
    const PictureEntry p = Sea();
    const TagContext ctx{s, p, p.Name, "page00001.html"};
    EXPECT_THROW(ExpandTags("<TD Height=<thumbboxheight>>", true, ctx), ConversionError);
    EXPECT_EQ(ExpandTags("<ThumbBoxWidth>", true, ctx), "100");
}

TEST(TagScale, LongTextWithManyTagsExpandsEveryOne) {
    TGallerySettings s;
    const PictureEntry p = Sea();
    const TagContext ctx{s, p, p.Name, "page00001.html"};
    std::string templ, expected;
    // Makes 40000 tags in about 480000 bytes. Searching again from the start or moving the whole
    // tail for each tag would grow with the square of the length and show as a very slow run,
    // though no time is asserted.
    for (int i = 0; i < 20000; ++i) {
        templ += "<PicName>|<picrezblock>|";
        expected += "sea.jpg|<BR>1600x1200|";
    }
    EXPECT_EQ(ExpandTags(templ, true, ctx), expected);
}

TEST(ReplaceTag, ReplacesOnlyTheFirstOccurrenceInAnyCase) {
    struct Case {
        std::string text, tag, value, expected;
    };
    // An empty value deletes the tag, and a tag cut off at the end of the text is left alone. Text
    // without the tag comes back unchanged.
    const Case cases[] = {
        {"a<PAGE>b<page>c", "<page>", "Page 3", "aPage 3b<page>c"},
        {"<Page>", "<page>", "", ""},
        {"no tag here", "<page>", "x", "no tag here"},
        {"<pag", "<page>", "x", "<pag"},
        {"end <PicName>", "<picname>", "<PicName>", "end <PicName>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceTag(c.text, c.tag, c.value), c.expected) << c.text;
}

TEST(ReplaceEveryTag, ReplacesWhatTheTextHeldAndNothingItPutIn) {
    // The value holds the tag itself, so searching again inside what was put in would never end.
    EXPECT_EQ(ReplaceEveryTag("<page>-<PAGE>-<Page>", "<page>", "<page>!"), "<page>!-<page>!-<page>!");
    // The "<pa" in front is a match that breaks off; the search must still find the whole tag that
    // starts right after it.
    EXPECT_EQ(ReplaceEveryTag("<pa<page>ge>", "<page>", "x"), "<paxge>");
    EXPECT_EQ(ReplaceEveryTag("none", "<page>", "x"), "none");
}

TEST(ApplyTextBoxCase, EveryItem) {
    struct Case {
        int32_t item;
        std::string name, expected;
    };
    // Only ASCII letters change, so the UTF-8 bytes around the "T" stay whole. Capital-first looks
    // at the first byte alone: "1SEA.JPG" becomes "1sea.jpg", with no capital moved to the first
    // letter. An empty name stays empty, and the unknown item -1 leaves the name as it is.
    const Case cases[] = {
        {CaseUnchanged, "SeA.Jpg", "SeA.Jpg"},
        {CaseLower, "SeA.JPG", "sea.jpg"},
        {CaseUpper, "sea.jpg", "SEA.JPG"},
        {CaseCapitalFirst, "SEA.JPG", "Sea.jpg"},
        {CaseCapitalFirst, "", ""},
        {CaseCapitalFirst, "1SEA.JPG", "1sea.jpg"},
        {CaseUpper, "\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9T\xC3\xA9.JPG"},
        {-1, "SeA.jpg", "SeA.jpg"},
    };
    TGallerySettings s;
    for (const Case& c : cases) {
        s.TextBoxCase = c.item;
        EXPECT_EQ(ApplyTextBoxCase(s, c.name), c.expected) << c.item << " " << c.name;
    }
}

}  // namespace
}  // namespace vellumar
