// The settings as people read them: --list-settings, the answer to a wrong
// --set name, and the settings sections of the README and the manual page,
// each held to the settings schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/run_report.h"
#include "cli/settings_listing.h"
#include "model/setting_names.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

// The text between two marker lines of a file.
std::string Between(const std::string& path, const std::string& begin, const std::string& end) {
    const std::string text = ReadFile(path);
    const size_t a = text.find(begin + "\n");
    const size_t b = text.find(end, a);
    EXPECT_NE(a, std::string::npos) << path;
    EXPECT_NE(b, std::string::npos) << path;
    if (a == std::string::npos || b == std::string::npos) return {};
    return text.substr(a + begin.size() + 1, b - a - begin.size() - 1);
}

// Every setting of the schema is listed, in its order, with its kind, what
// it accepts, its default and the value the options give; nothing else is
// listed and nothing is run.
TEST_F(BatchTest, ListSettingsGivesEveryRowOfTheSchema) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    const ChildOutcome r = Batch(
        {"--list-settings", "--set", "thumbwidth=150", "--set", "Theme=mine", "--set", "SQuality=0", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListFilesRecursive(dir), (std::set<std::string>{"p01.jpg"}));

    TGallerySettings current;
    current.HeadFile = header;
    current.FootFile = footer;
    current.ThumbWidth = "150";
    current.Theme = "mine";
    current.SQuality = 0;
    std::vector<std::string> blocks;  // the listing's paragraphs after the opening one
    for (size_t at = r.out.find("\n\n"); at != std::string::npos;) {
        const size_t next = r.out.find("\n\n", at + 2);
        blocks.push_back(r.out.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    ASSERT_EQ(blocks.size(), SettingNames().size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const SettingName& s = SettingNames()[i];
        SCOPED_TRACE(s.name);
        const std::string where =
            s.store == SettingStore::Layout ? "configuration file layout" : "settings block";
        EXPECT_EQ(blocks[i], std::string(s.name) + "\n  about:    " + s.about + "\n  kind:     " +
                                 KindName(s) + " (" + where + (s.themeMaySet ? "; a theme may set it" : "") +
                                 ")\n  accepts:  " + AcceptedValues(s) + "\n  default:  \"" +
                                 SettingValue(TGallerySettings{}, s) + "\"\n  current:  \"" +
                                 SettingValue(current, s) + "\"\n");
    }
    EXPECT_NE(
        r.out.find("ThumbWidth\n  about:    Thumbnail box width in pixels\n  kind:     number text "
                   "(configuration file layout; a theme may set it)\n  accepts:  1 to 3 digits (below 32 "
                   "it becomes 32)\n  default:  \"100\"\n  current:  \"150\"\n"),
        std::string::npos);
}

// A name that is no setting ends the program with the closest names, or with
// only the pointer to the list when none is close.
TEST_F(BatchTest, AWrongSetNameGetsTheClosestNames) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    const std::pair<const char*, const char*> cases[] = {
        {"ThumWidth=120",
         "vellumar-batch: --set: there is no setting named \"ThumWidth\"; the closest names are ThumbWidth, "
         "ThumbDir (vellumar-batch --list-settings lists every setting)\n"},
        {"Colour=blue",
         "vellumar-batch: --set: there is no setting named \"Colour\" (vellumar-batch --list-settings lists "
         "every setting)\n"},
    };
    for (const auto& [set, message] : cases) {
        const ChildOutcome r = Batch({"--set", set, dir});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message);
    }
}

// The README's table and the manual page's SETTINGS entries are the schema's,
// as scripts/update-settings-docs.sh writes them.
TEST(SettingsDocs, TheReadmeAndTheManualPageHoldTheSchema) {
    const std::string root = std::string(VELLUMAR_DOCS_DIR) + "/../";
    EXPECT_EQ(
        Between(root + "README.md", "<!-- settings table: scripts/update-settings-docs.sh writes it -->",
                "<!-- end of the settings table -->"),
        SettingsReadmeTable())
        << "run scripts/update-settings-docs.sh";
    EXPECT_EQ(
        Between(root + "docs/vellumar-batch.1", ".\\\" settings: scripts/update-settings-docs.sh writes them",
                ".\\\" end of the settings"),
        SettingsManualEntries())
        << "run scripts/update-settings-docs.sh";
    for (const SettingName& s : SettingNames()) {
        EXPECT_NE(SettingsReadmeTable().find("| `" + std::string(s.name) + "` |"), std::string::npos)
            << s.name;
        EXPECT_NE(SettingsManualEntries().find(".B " + std::string(s.name) + "\n"), std::string::npos)
            << s.name;
    }
}

// The summary's first line and the report say where the settings came from
// and which theme they name: a theme given now, or one a saved file names.
TEST_F(BatchTest, TheSummaryAndTheReportSayWhereTheSettingsCameFrom) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    const ChildOutcome saved =
        Batch({"--no-config", "--theme", "classic", "--save-config", "classic.cfg"}, false);
    ASSERT_EQ(saved.status, 0) << saved.err;
    struct Case {
        std::vector<std::string> args;
        std::string origin;  // the summary's second line, under the totals
        nlohmann::json settings;
    };
    const Case cases[] = {
        {{"--no-config", "--theme", "modern"},
         "  settings: built-in defaults (--no-config), theme modern\n",
         {{"from", "defaults"}, {"path", nullptr}, {"theme", "modern"}}},
        {{"-c", "classic.cfg", "--set", "OWriteExisting=on"},
         "  settings: -c classic.cfg, theme classic\n",
         {{"from", "config_file"}, {"path", "classic.cfg"}, {"theme", "classic"}}},
        {{"--no-config", "--header", header, "--footer", footer},
         "  settings: built-in defaults (--no-config), no theme\n",
         {{"from", "defaults"}, {"path", nullptr}, {"theme", nullptr}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* more : {"--report", "run.json", "--progress", "never"}) args.push_back(more);
        args.push_back(dir);
        const ChildOutcome r = Batch(args, false);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
        const size_t line = r.err.find('\n');
        EXPECT_EQ(r.err.substr(0, line + 1).rfind("1 directory, ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find(c.origin), line + 1) << r.err;
        EXPECT_EQ(nlohmann::json::parse(ReadFile(work.path() + "run.json"))["settings"], c.settings);
    }
    SettingsOrigin window{SettingsOrigin::From::WindowSettings, "/home/ana/.config/vellumar/vellumar.cfg"};
    EXPECT_EQ(SettingsOriginText(window),
              "settings: the window's saved settings /home/ana/.config/vellumar/vellumar.cfg, no theme");
    window.from = SettingsOrigin::From::Defaults;
    window.theme = "/srv/themes/mine/";
    EXPECT_EQ(SettingsOriginText(window),
              "settings: built-in defaults (no saved settings), theme /srv/themes/mine/");
}

}  // namespace
}  // namespace vellumar::test
