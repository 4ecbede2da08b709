/*
 * Tests that a theme's templates text is parsed or refused with an exact message, that theme
 * folders are searched and listed in a fixed order, and that a theme is applied whole or not at
 * all. The parsing tests work on strings in memory, while most of the others build small folders
 * under a temporary directory of their own, so no test relies on another. Expected results are
 * often whole settings objects, so a stray change to an unrelated field fails too. The shipped
 * themes are tested from the folders found for the running executable, so that test needs the real
 * theme files within reach.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/file_system.h"
#include "base/text.h"
#include "config/theme.h"
#include "model/settings.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

// Turns a parse into a string that tables of cases can compare: the ThemeError's message, or ""
// when the text is accepted. An exception of another type is not caught here and fails the test.
std::string ThemeErrorText(std::string_view bytes) {
    try {
        ParseThemeTemplates(bytes, "t.txt");
    } catch (const ThemeError& e) {
        return e.what();
    }
    return "";
}

TEST(ParseThemeTemplates, ReadsSettingsSkipsCommentsAndKeepsTextsWhole) {
    // The line ends are mixed on purpose: CR LF, LF and a lone CR each end a line. The byte 0x1A
    // ends the text, so BlockEnd must not appear in the values. The literal is split after \x1a
    // because the B that follows is a hex digit and would be read as part of the escape.
    const ThemeTemplates t = ParseThemeTemplates(
        "; comment\r\n# comment\n\nPictureEdit=<a href=\"x=y\"> spaced </a> \rBlockSep=\r\n"
        "LinkToHTML=on\n\x1a"
        "BlockEnd=after the end of the file",
        "t.txt");
    // Only the first "=" divides name from value, so the one inside the link stays, as does the
    // trailing space. A name with nothing after "=" is kept as an empty value. LinkToHTML is not
    // among the values; it is reported through its own two fields.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PictureEdit", "<a href=\"x=y\"> spaced </a> "}, {"BlockSep", ""}};
    EXPECT_EQ(t.values, expected);
    EXPECT_TRUE(t.linkToHtmlGiven);
    EXPECT_TRUE(t.linkToHtml);

    // An explicit "off" and a missing line have to be told apart, which linkToHtml alone could not
    // do.
    const ThemeTemplates off = ParseThemeTemplates("LinkToHTML=off", "t.txt");
    EXPECT_TRUE(off.linkToHtmlGiven);
    EXPECT_FALSE(off.linkToHtml);
    EXPECT_FALSE(ParseThemeTemplates("", "t.txt").linkToHtmlGiven);
}

TEST(ParseThemeTemplates, BadLinesAreRefusedWithTheirPlace) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"PictureEdit", "t.txt line 1: no \"=\" after the setting's name"},
        {"\n\nHeadFile=/etc/passwd",
         "t.txt line 3: \"HeadFile\" is not a template or setting a theme can set"},
        {"pictureedit=x", "t.txt line 1: \"pictureedit\" is not a template or setting a theme can set"},
        {"BlockEnd=a\r\nBlockEnd=b", "t.txt line 2: BlockEnd is given twice"},
        {"LinkToHTML=yes", "t.txt line 1: LinkToHTML is \"on\" or \"off\""},
        {"BlockStart=" + std::string(256, 'x'), "t.txt line 1: BlockStart is longer than 255 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThemeErrorText(c.bytes), c.error) << c.bytes;
    // The limit is inclusive and counts the value alone: 255 bytes pass although the line with its
    // name is longer.
    EXPECT_EQ(ThemeErrorText("BlockStart=" + std::string(255, 'x')), "");
}

// A theme's picture settings are held to what their fields take; settings a
// theme may not give are refused by name.
TEST(ParseThemeTemplates, PictureSettingsAreTakenAsTheirFieldsTakeThem) {
    // Values stay as the text that was given, in the order of the lines: TextBoxCase is still the
    // word "Unchanged" here and becomes a setting's value only when the theme is applied.
    const ThemeTemplates t = ParseThemeTemplates(
        "ThumbWidth=240\nThumbHeight=180\nTextBoxCase=Unchanged\nIncludeRes=off\nRowsPerPage=3\n", "t.txt");
    const std::vector<std::pair<std::string, std::string>> expected = {{"ThumbWidth", "240"},
                                                                       {"ThumbHeight", "180"},
                                                                       {"TextBoxCase", "Unchanged"},
                                                                       {"IncludeRes", "off"},
                                                                       {"RowsPerPage", "3"}};
    EXPECT_EQ(t.values, expected);
    struct Case {
        const char* bytes;
        const char* error;
    };
    // 2400 is all digits, so its four bytes against a limit of three are what refuses it. JQuality
    // and Theme are real settings, yet get the same message as an unknown name.
    const Case cases[] = {
        {"ThumbWidth=abc",
         "t.txt line 1: ThumbWidth accepts 1 to 3 digits (below 32 it becomes 32), not \"abc\""},
        {"ThumbWidth=2400", "t.txt line 1: ThumbWidth is longer than 3 bytes"},
        {"TextBoxCase=Sideways",
         "t.txt line 1: TextBoxCase accepts 0 to 3 or an item: Unchanged, Lowercase, Uppercase, Capital "
         "first, "
         "not \"Sideways\""},
        {"IncludeSize=yes", "t.txt line 1: IncludeSize is \"on\" or \"off\""},
        {"JQuality=50", "t.txt line 1: \"JQuality\" is not a template or setting a theme can set"},
        {"Theme=other", "t.txt line 1: \"Theme\" is not a template or setting a theme can set"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThemeErrorText(c.bytes), c.error) << c.bytes;
}

// The smallest complete theme: header, footer and templates, without link-page files. root must
// stay declared before dir, since members are initialized in that order and dir is built from
// root. dir ends in "/" so that file names can be appended directly.
struct ThemeFolder {
    test::TempDir root;
    std::string dir = root / "mine/";
    ThemeFolder() {
        CreateDirectory(root / "mine");
        test::WriteFile(dir + "header.html", "<table>\r\n");
        test::WriteFile(dir + "footer.html", "</table>\r\n");
        test::WriteFile(dir + "templates.txt", "BlockStart=<tr class=row>\nLinkToHTML=on\n");
    }
};

TEST(ApplyTheme, SetsTheFilesAndTheGivenTemplatesOnly) {
    ThemeFolder theme;
    TGallerySettings settings;
    // BlockEnd is not in the theme's templates and PicDir is no theme matter, so both must
    // survive. HTMLFileHeader holds a leftover path that has to be cleared, or link pages would
    // mix two themes.
    settings.BlockEnd = "</tr><!-- mine -->";
    settings.HTMLFileHeader = "/old/link-header.html";
    settings.PicDir = "/pictures/";
    TGallerySettings expected = settings;
    expected.HeadFile = theme.dir + "header.html";
    expected.FootFile = theme.dir + "footer.html";
    expected.HTMLFileHeader = "";  // the theme has no link-page files
    expected.HTMLFileFooter = "";
    expected.BlockStart = "<tr class=row>";
    expected.LinkToHTML = true;
    ApplyTheme(theme.dir, settings);
    EXPECT_EQ(settings, expected);

    test::WriteFile(theme.dir + "link-header.html", "<p>\r\n");
    test::WriteFile(theme.dir + "link-footer.html", "</p>\r\n");
    ApplyTheme(theme.dir.substr(0, theme.dir.size() - 1), settings);  // without the "/"
    EXPECT_EQ(settings.HTMLFileHeader, theme.dir + "link-header.html");
    EXPECT_EQ(settings.HTMLFileFooter, theme.dir + "link-footer.html");
}

TEST(ApplyTheme, AFaultyThemeChangesNothing) {
    // Each round builds a fresh folder, so exactly one file is missing at a time. Comparing with
    // default settings shows that nothing was assigned before the error, even when the other files
    // were found.
    for (const char* missing : {"header.html", "footer.html", "templates.txt"}) {
        ThemeFolder theme;
        DeleteFile(theme.dir + missing);
        TGallerySettings settings;
        EXPECT_THROW(ApplyTheme(theme.dir, settings), ThemeError) << missing;
        EXPECT_EQ(settings, TGallerySettings{}) << missing;
    }
    ThemeFolder theme;
    // All the files are present here, so it is the parse that fails: the second BlockStart is
    // refused even though its value is the same, and the valid first line must not be applied
    // either.
    test::WriteFile(theme.dir + "templates.txt", "BlockStart=<tr>\nBlockStart=<tr>\n");
    TGallerySettings settings;
    EXPECT_THROW(ApplyTheme(theme.dir, settings), ThemeError);
    EXPECT_EQ(settings, TGallerySettings{});
    // The text is one long comment line, leaving its size, one byte over the limit, as the reason
    // for the error.
    test::WriteFile(theme.dir + "templates.txt", std::string(kThemeTemplatesMaxBytes + 1, ';'));
    EXPECT_THROW(ApplyTheme(theme.dir, settings), ThemeError);
}

TEST(FindTheme, NamesAreLookedUpInOrderAndFoldersTakenAsTheyAre) {
    test::TempDir root;
    // Parents come before their children in this list. The folders stay empty, which is enough
    // because FindTheme looks for the folder and not for the theme's files.
    for (const char* d : {"first", "second", "first/a", "second/a", "second/b"}) CreateDirectory(root / d);
    const std::vector<std::string> dirs = {root / "first/", root / "second/"};
    EXPECT_EQ(FindTheme("a", dirs), root / "first/a/");
    EXPECT_EQ(FindTheme("b", dirs), root / "second/b/");
    EXPECT_EQ(FindTheme(root / "second/a", dirs), root / "second/a/");
    try {
        FindTheme("c", dirs);
        ADD_FAILURE() << "no error";
    } catch (const ThemeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Theme \"c\" not found (looked in " + root / "first/" + ", " + root / "second/" + ")");
    }
    EXPECT_THROW(FindTheme(root / "none/", dirs), ThemeError);
    // A bare name is always a name, even with a folder of that name at hand.
    EXPECT_EQ(FindTheme("a", {root / "second/"}), root / "second/a/");
    // Joined to a search folder, an empty name would give that folder itself, which exists, so it
    // has to be refused.
    EXPECT_THROW(FindTheme("", dirs), ThemeError);
}

TEST(ThemeSearchDirs, InstalledThemesForAnInstalledProgramElseTheSourceTree) {
    test::TempDir root;
    CreateDirectory(root / "bin");
    // This call must come before share/vellumar is created below, as that folder's presence is
    // what switches the result. It alone decides: the themes folder inside it is never made, and
    // the path is still returned.
    const std::vector<std::string> uninstalled = ThemeSearchDirs(root / "bin/");
    ASSERT_EQ(uninstalled.size(), 1u);
    // The source tree's themes: the two that come with the program are there.
    EXPECT_TRUE(IsDirectory(uninstalled[0] + "classic"));
    EXPECT_TRUE(IsDirectory(uninstalled[0] + "modern"));
    CreateDirectory(root / "share");
    CreateDirectory(root / "share/vellumar");
    EXPECT_EQ(ThemeSearchDirs(root / "bin/"),
              std::vector<std::string>{root / "bin/../share/vellumar/themes/"});
}

TEST(ApplyTheme, PictureSettingsApplyAsTheirFieldsAndTheNameIsKept) {
    ThemeFolder theme;
    test::WriteFile(theme.dir + "templates.txt", "ThumbWidth=20\nTextBoxCase=1\nIncludeSize=off\n");
    TGallerySettings settings;
    ApplyTheme(theme.dir, settings);
    EXPECT_EQ(settings.ThumbWidth, "32");  // the field's lower bound, as when it is left
    EXPECT_EQ(settings.TextBoxCase, CaseLower);
    EXPECT_FALSE(settings.IncludeSize);
    EXPECT_EQ(settings.Theme, "") << "ApplyTheme sets the files and settings only";

    // By name the theme is remembered by its name, by folder by its whole path.
    TGallerySettings named;
    ApplyNamedTheme("mine", {theme.root / ""}, named);
    EXPECT_EQ(named.Theme, "mine");
    EXPECT_EQ(named.ThumbWidth, "32");
    TGallerySettings byFolder;
    // The empty search list shows that a path needs no lookup. The stored name gains the closing
    // "/" that the argument lacks.
    ApplyNamedTheme(theme.dir.substr(0, theme.dir.size() - 1), {}, byFolder);
    EXPECT_EQ(byFolder.Theme, theme.dir);
    TGallerySettings untouched;
    EXPECT_THROW(ApplyNamedTheme("other", {theme.root / ""}, untouched), ThemeError);
    EXPECT_EQ(untouched, TGallerySettings{});
}

// The user's themes come first, then the program's own, then the XDG data
// folders'; relative folders are passed over and none comes twice.
TEST(ThemeSearchPath, UserThenTheProgramsOwnThenDataFolders) {
    test::TempDir root;
    CreateDirectory(root / "bin");
    const std::string own = ThemeSearchDirs(root / "bin/").front();
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        const char* home;
        std::vector<std::string> dirs;
    };
    // Without a data home the user's folder comes from the home directory, and with neither usable
    // there is none. A null or empty list of data folders gives the two /usr defaults. "/opt/b/"
    // shows that a closing slash is not doubled.
    const Case cases[] = {
        {nullptr,
         nullptr,
         "/home/ana",
         {"/home/ana/.local/share/vellumar/themes/", own, "/usr/local/share/vellumar/themes/",
          "/usr/share/vellumar/themes/"}},
        {"/xdg/data",
         "/opt/a:relative:/opt/b/:/opt/a",
         "/home/ana",
         {"/xdg/data/vellumar/themes/", own, "/opt/a/vellumar/themes/", "/opt/b/vellumar/themes/"}},
        {"relative", "", nullptr, {own, "/usr/local/share/vellumar/themes/", "/usr/share/vellumar/themes/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThemeSearchPath(root / "bin/", c.dataHome, c.dataDirs, c.home), c.dirs);
}

// The themes to choose from: complete folders only, by name, the first of a
// name as FindTheme finds it.
TEST(ListThemes, CompleteThemesByNameFirstFolderFirst) {
    test::TempDir root;
    const std::string user = root / "user/";
    const std::string system = root / "system/";
    auto theme = [](const std::string& dir, bool complete) {
        CreateDirectory(dir);
        test::WriteFile(dir + "/header.html", "<p>\r\n");
        test::WriteFile(dir + "/footer.html", "</p>\r\n");
        if (complete) test::WriteFile(dir + "/templates.txt", "");
    };
    CreateDirectory(user);
    CreateDirectory(system);
    // The folders are made out of name order, so the sorted result is not an accident. An empty
    // templates.txt still makes a theme complete; a dot folder and a plain file are left out.
    theme(user + "zebra", true);
    theme(user + "modern", true);
    theme(user + "half", false);
    theme(user + ".hidden", true);
    theme(system + "modern", true);
    theme(system + "alpha", true);
    test::WriteFile(system + "file.txt", "");
    const std::vector<ThemeChoice> expected = {
        {"alpha", system + "alpha/"}, {"modern", user + "modern/"}, {"zebra", user + "zebra/"}};
    EXPECT_EQ(ListThemes({user, root / "missing/", system}), expected);
    EXPECT_EQ(FindTheme("modern", {user, system}), user + "modern/");
}

// The themes that come with the program load, and keep within what the
// configuration file can hold.
TEST(ApplyTheme, TheShippedThemesApply) {
    const std::vector<std::string> dirs = ThemeSearchDirs(ExecutableDir());
    for (const char* name : {"classic", "modern"}) {
        TGallerySettings settings;
        ASSERT_NO_THROW(ApplyTheme(FindTheme(name, dirs), settings)) << name;
        EXPECT_NE(settings.HeadFile, "") << name;
        // ApplyTheme empties this field when a theme lacks link-page files, so a value here proves
        // that the shipped theme has them.
        EXPECT_NE(settings.HTMLFileHeader, "") << name;
        // Every thumbnail has its alternative text, every link page its picture.
        EXPECT_NE(ToLowerAscii(settings.PictureEdit).find("alt=\"<picname>\""), std::string::npos) << name;
        EXPECT_NE(settings.HTMLImageLinkEdit.find("<PicLink>"), std::string::npos) << name;
    }
    // Their picture settings: modern's big boxes and names as they are,
    // classic's built-in look with a bigger caption.
    TGallerySettings modern;
    ApplyTheme(FindTheme("modern", dirs), modern);
    EXPECT_EQ(std::make_pair(modern.ThumbWidth, modern.ThumbHeight),
              std::make_pair(std::string("240"), std::string("180")));
    EXPECT_EQ(modern.TextBoxCase, CaseUnchanged);
    EXPECT_NE(modern.PictureEdit.find("--w:<ThumbBoxWidth>px;--h:<ThumbBoxHeight>px"), std::string::npos);
    TGallerySettings classic;
    ApplyTheme(FindTheme("classic", dirs), classic);
    const TGallerySettings defaults;
    EXPECT_EQ(classic.TextFontSize, "2");
    EXPECT_EQ(classic.TextBoxCase, CaseUnchanged);
    EXPECT_EQ(
        std::make_tuple(classic.ThumbWidth, classic.ThumbHeight, classic.ThumbLine, classic.TextBoxEdit),
        std::make_tuple(defaults.ThumbWidth, defaults.ThumbHeight, defaults.ThumbLine, defaults.TextBoxEdit));
    // Whole: over modern's settings, classic gives what it gives over the defaults.
    TGallerySettings over = modern;
    // ApplyTheme leaves settings that a theme does not give as they were, so classic has to give
    // each one that modern changes. For example, modern's width of 240 must return to the default.
    // A setting newly added to modern's templates needs a line in classic's too, or this
    // comparison fails.
    ApplyTheme(FindTheme("classic", dirs), over);
    EXPECT_EQ(over, classic);
}

}  // namespace
}  // namespace vellumar
