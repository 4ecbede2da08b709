// The settings block after the configuration file's layout: where each
// setting of the schema is kept, what a file with and without a block loads,
// and what a damaged block does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings_block.h"
#include "model/setting_names.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::FakeMessageBoxes;
using Bytes = std::vector<uint8_t>;
using S = TGallerySettings;

// A value of the setting other than its default, that the setting takes.
std::string OtherValue(const SettingName& n) {
    const S defaults;
    switch (n.kind) {
        case SettingKind::Flag:
            return defaults.*n.flag ? "off" : "on";
        case SettingKind::Choice:
            return std::to_string((defaults.*n.choice + 1) % static_cast<int32_t>(n.itemCount));
        case SettingKind::Number:
            return std::to_string(defaults.*n.number == n.maximum ? n.minimum : n.maximum);
        case SettingKind::Text:
            break;
    }
    if (n.clamp != nullptr) return std::string(n.limit, '9');
    return n.keyPress == nullptr || n.keyPress == HTMLBaseNameKeyPress ? "x" : "9";
}

void PutLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A block of the given version around entries, its length as given (or the entries' own).
Bytes Block(const std::vector<std::string>& entries, uint32_t version = 1, int64_t length = -1) {
    Bytes body;
    for (const std::string& e : entries) {
        body.push_back(static_cast<uint8_t>(e.size() & 0xFF));
        body.push_back(static_cast<uint8_t>(e.size() >> 8));
        body.insert(body.end(), e.begin(), e.end());
    }
    Bytes b = {'V', 'S', 'E', 'T'};
    PutLe32(b, version);
    PutLe32(b, length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes WithBlock(const S& layoutOf, const Bytes& block) {
    Bytes file = EncodeConfig(layoutOf);
    file.resize(kConfigFileSize);
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// Every setting lives where its schema row says: a change of a layout setting
// changes the layout and writes no block, a change of a block setting leaves
// the layout's bytes as they were and writes a block; both come back.
TEST(SettingsBlock, EachSettingIsStoredWhereItsRowSays) {
    const Bytes defaults = EncodeConfig(S{});
    ASSERT_EQ(defaults.size(), kConfigFileSize);
    size_t blockRows = 0;
    for (const SettingName& n : SettingNames()) {
        SCOPED_TRACE(n.name);
        S s;
        ASSERT_EQ(SetSetting(s, n, OtherValue(n)), std::nullopt);
        const Bytes file = EncodeConfig(s);
        const Bytes layout(file.begin(), file.begin() + kConfigFileSize);
        if (n.store == SettingStore::Layout) {
            EXPECT_EQ(file.size(), kConfigFileSize);
            EXPECT_NE(layout, defaults);
        } else {
            ++blockRows;
            EXPECT_EQ(layout, defaults);
            EXPECT_EQ(file, WithBlock(S{}, Block({std::string(n.name) + "=" + StoredSettingValue(s, n)})));
        }
        FakeMessageBoxes boxes;
        S loaded;
        ASSERT_EQ(ParseConfig(file.data(), file.size(), loaded, boxes), ConfigLoad::Loaded);
        EXPECT_EQ(loaded, s);
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_GE(blockRows, 1u);
}

// A file with a block keeps its layout for a reader of the layout alone; a
// file without one sets every block setting to its default, whatever the
// settings held; entries of settings this program lacks are written back.
TEST(SettingsBlock, OldFilesNewFilesAndOtherProgramsEntries) {
    S themed;
    themed.ThumbWidth = "240";
    themed.Theme = "modern";
    themed.OtherBlockEntries = {{"FutureSize", "2x"}, {"Empty", ""}};
    const Bytes file = EncodeConfig(themed);
    S layoutOnly = themed;
    layoutOnly.Theme.clear();
    layoutOnly.OtherBlockEntries.clear();
    EXPECT_EQ(Bytes(file.begin(), file.begin() + kConfigFileSize), EncodeConfig(layoutOnly));
    EXPECT_EQ(Bytes(file.begin() + kConfigFileSize, file.end()),
              Block({"Theme=modern", "FutureSize=2x", "Empty="}));

    FakeMessageBoxes boxes;
    S loaded;
    ASSERT_EQ(ParseConfig(file.data(), file.size(), loaded, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(loaded, themed);
    EXPECT_EQ(EncodeConfig(loaded), file);

    // The layout alone, as an older program wrote it, over settings that had a theme.
    S over = themed;
    ASSERT_EQ(ParseConfig(file.data(), kConfigFileSize, over, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(over, layoutOnly);
    EXPECT_TRUE(boxes.shown.empty());

    // Through a real file, with bytes after the block.
    test::TempDir dir;
    const std::string path = dir / "vellumar.cfg";
    ASSERT_TRUE(SaveConfig(path, themed));
    EXPECT_EQ(test::ReadFile(path), std::string(file.begin(), file.end()));
    Bytes longer = file;
    longer.insert(longer.end(), 100, 0xEE);
    test::WriteFile(path, longer);
    S fromFile;
    ASSERT_EQ(LoadConfig(path, fromFile, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(fromFile, themed);
    EXPECT_TRUE(boxes.shown.empty());
}

// A block that cannot be framed gives nothing but a warning that says why;
// an entry the setting refuses, or that names a setting of the layout, is
// named in a warning and the rest is taken. The layout loads in every case.
TEST(SettingsBlock, DamagedBlocksAndRefusedEntries) {
    const std::string damaged = "Warning: The configuration file's settings block is not read (";
    const std::string refused =
        "Warning: The configuration file's settings block holds values that the settings do not take; "
        "these settings are at their defaults: ";
    S changed;
    changed.RowsPerPage = "7";
    struct Case {
        const char* what;
        Bytes block;
        std::string theme;    // Theme afterwards
        std::string warning;  // the one warning shown, "" for none
    };
    Bytes cutHeader = Block({"Theme=a"});
    cutHeader.resize(9);
    Bytes cutEntry = Block({"Theme=abc"});
    cutEntry.pop_back();
    const Case cases[] = {
        {"well formed", Block({"Theme=a"}), "a", ""},
        {"no magic: ignored as an older reader does", Bytes{'V', 'S', 'E', 'X', 1, 0, 0, 0}, "", ""},
        {"magic alone", Bytes{'V', 'S', 'E', 'T'}, "",
         damaged + "its header is cut short); the settings "
                   "it holds are at their defaults."},
        {"header cut", cutHeader, "",
         damaged + "its header is cut short); the settings it holds are at "
                   "their defaults."},
        {"newer version", Block({"Theme=a"}, 2), "",
         damaged + "it is of version 2, this program reads version 1); the settings it holds are at their "
                   "defaults."},
        {"length past the file", Block({"Theme=a"}, 1, 100), "",
         damaged + "it is cut short); the settings it holds are at their defaults."},
        {"length beyond the limit", Block({"Theme=a"}, 1, 0x7FFFFFFF), "",
         damaged +
             "its entries are longer than 1048576 bytes); the settings it holds are at their defaults."},
        {"entry cut", cutEntry, "",
         damaged + "it is cut short); the settings it holds are at their defaults."},
        {"entry length cut", Block({"Theme=a"}, 1, 1), "",
         damaged + "an entry's length is cut short); the settings it holds are at their defaults."},
        {"entry past the entries", Block({"Theme=abc"}, 1, 6), "",
         damaged + "an entry runs past the block's end); the settings it holds are at their defaults."},
        {"no =", Block({"Theme"}), "",
         damaged + "an entry is not name=value); the settings it holds are at "
                   "their defaults."},
        {"no name", Block({"=a"}), "",
         damaged + "an entry is not name=value); the settings it holds are at "
                   "their defaults."},
        {"twice", Block({"Theme=a", "Theme=b"}), "",
         damaged + "Theme is given twice); the settings it holds are at their defaults."},
        {"a layout setting", Block({"RowsPerPage=3", "Theme=a"}), "a", refused + "RowsPerPage."},
        {"a refused value", Block({"Theme=two\nlines"}), "", refused + "Theme."},
        {"the name in another case is another program's", Block({"theme=a"}), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMessageBoxes boxes;
        S s;
        s.Theme = "before";
        const Bytes file = WithBlock(changed, c.block);
        ASSERT_EQ(ParseConfig(file.data(), file.size(), s, boxes), ConfigLoad::Loaded);
        EXPECT_EQ(s.RowsPerPage, "7");
        EXPECT_EQ(s.Theme, c.theme);
        if (c.warning.empty())
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        else
            EXPECT_EQ(boxes.shown, std::vector<std::string>{c.warning});
    }
}

}  // namespace
}  // namespace vellumar
