/*
 * Holds the configuration file's save and load to a fixed 4268-byte record: a little-endian
 * version number, then texts, integers, choices and flags at set offsets. The field tables give
 * each setting's place, and ExpectedFile builds from them the bytes that a save must match,
 * without calling the code under test. The fixture's LoadBytes and Saved go through one file in a
 * temporary directory, so a test can write bytes, load them, save again and compare. The failure
 * tests check that a refused load or save leaves the settings or the old file as they were. A last
 * test covers the folder chooser's start path.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "config/config_file.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::FakeMessageBoxes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
using S = TGallerySettings;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every name in dir, links and hidden files included: a save must leave no temporary file behind.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Going through an unsigned value keeps the shifts well defined for negative numbers: -130 becomes
// 0xFFFFFF7E and is stored as 7E FF FF FF.
void PutLe32(Bytes& b, size_t offset, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetLe32(const Bytes& b, size_t offset) {
    uint32_t u = 0;
    // The byte is widened to 32 unsigned bits before the shift; a plain uint8_t would be promoted
    // to int, and a high byte of 0x80 or more would then be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) u |= uint32_t{b[offset + i]} << (8 * i);
    return static_cast<int32_t>(u);
}

// Settings that differ from the defaults in every field.
S ChangedSettings() {
    // A field left at its default here would pass the round trip even if load skipped it, so a new
    // setting needs a line of its own. The texts must also fit their fields, because ExpectedFile
    // does not cut them.
    S s;
    s.HeadFile = "/h/head.html";
    s.FootFile = "/h/foot.html";
    s.DirFile = "/h/dirs.lst";
    // Two-byte UTF-8 characters make the byte count differ from the character count: this path has
    // 10 characters, and its length byte must be 12.
    s.PicDir = "/pics/\xC3\xA9t\xC3\xA9/";
    s.ThumbWidth = "120";
    s.ThumbHeight = "90";
    s.TextBoxHeight = "20";
    s.TextFontSize = "2";
    s.ThumbLine = "6";
    s.RowsPerPage = "12";
    s.JQuality = "75";
    s.SQuality = BestFloat;
    s.TextBoxCase = CaseLower;
    s.IncludeRes = false;
    s.IncludeSize = false;
    s.PJPEG = true;
    s.OWriteExisting = true;
    s.InsertPage = false;
    s.UseDirList = true;
    s.MoveBroken = false;
    s.LinkToHTML = true;
    s.PictureEdit = "<TD>pic</TD>";
    s.TextBoxEdit = "<TD>text</TD>";
    s.PicEmptyEdit = "<TD>pe</TD>";
    s.TextEmptyEdit = "<TD>te</TD>";
    s.PicRezEdit = "rez";
    s.PicSizeEdit = "size";
    s.BlockStart = "<tr>";
    s.BlockSep = "</tr><tr>";
    s.BlockEnd = "</tr>";
    s.HTMLImageLinkEdit = "<IMG>";
    s.HTMLBaseName = "index";
    s.HTMLDigits = "3";
    s.ThumbDir = "thumbs";
    s.HTMLFileHeader = "/h/lhead.html";
    s.HTMLFileFooter = "/h/lfoot.html";
    s.ExtEnabled = true;
    s.SaveBrokenThumbs = true;
    s.VisConv = true;
    s.SEQuality = 0;
    s.JEQuality = "40";
    s.BrokenThumbSize = "300";
    return s;
}

// The offset is that of the length byte; the text starts one byte later, and the capacity does not
// count the length byte. The member pointer lets one loop check every listed setting.
struct TextAt {
    size_t offset;
    size_t capacity;
    std::string S::*member;
};
// A field takes its capacity plus one byte. HTMLBaseName runs from 3647 through 3697, which leaves
// two padding bytes before the integer at 3700. HTMLFileFooter ends at 4266, so the record's last
// byte is padding too.
const TextAt kTextFields[] = {
    {4, 255, &S::HeadFile},        {260, 255, &S::FootFile},           {516, 255, &S::DirFile},
    {772, 255, &S::PicDir},        {1087, 255, &S::PictureEdit},       {1343, 255, &S::TextBoxEdit},
    {1599, 255, &S::PicEmptyEdit}, {1855, 255, &S::TextEmptyEdit},     {2111, 255, &S::PicRezEdit},
    {2367, 255, &S::PicSizeEdit},  {2623, 255, &S::BlockStart},        {2879, 255, &S::BlockSep},
    {3135, 255, &S::BlockEnd},     {3391, 255, &S::HTMLImageLinkEdit}, {3647, 50, &S::HTMLBaseName},
    {3704, 50, &S::ThumbDir},      {3755, 255, &S::HTMLFileHeader},    {4011, 255, &S::HTMLFileFooter},
};

// These settings are decimal text in memory but four-byte integers in the file, so a save has to
// parse them and a load has to format them.
struct IntegerAt {
    size_t offset;
    std::string S::*member;
};
const IntegerAt kIntegerFields[] = {
    {1028, &S::BrokenThumbSize}, {1032, &S::ThumbWidth}, {1036, &S::ThumbHeight}, {1040, &S::TextBoxHeight},
    {1044, &S::TextFontSize},    {1048, &S::ThumbLine},  {1052, &S::RowsPerPage}, {1056, &S::JQuality},
    {1060, &S::JEQuality},       {3700, &S::HTMLDigits},
};

// Valid stored values run from 0 to items - 1, and -1 stands for no selection. With 5 items, 4 is
// the last one kept.
struct ChoiceAt {
    size_t offset;
    int32_t items;
    int32_t S::*member;
};
const ChoiceAt kChoiceFields[] = {
    {1064, 5, &S::SQuality},
    {1068, 4, &S::SEQuality},
    {1072, 4, &S::TextBoxCase},
};

struct FlagAt {
    size_t offset;
    bool S::*member;
};
// The flags take one byte each, from 1076 to 1086, directly before PictureEdit's length byte at
// 1087.
const FlagAt kFlagFields[] = {
    {1076, &S::PJPEG},      {1077, &S::IncludeRes},     {1078, &S::IncludeSize}, {1079, &S::SaveBrokenThumbs},
    {1080, &S::VisConv},    {1081, &S::UseDirList},     {1082, &S::MoveBroken},  {1083, &S::InsertPage},
    {1084, &S::ExtEnabled}, {1085, &S::OWriteExisting}, {1086, &S::LinkToHTML},
};

// The bytes a save of s must give, built straight from the layout above.
Bytes ExpectedFile(const S& s) {
    // Starting from zeros makes the comparison strict: padding and the unused tail of each text
    // field must be zero in a saved file as well.
    Bytes b(4268, 0);
    PutLe32(b, 0, 130);
    for (const auto& f : kTextFields) {
        const std::string& t = s.*f.member;
        // Nothing is cut here: a text longer than its field would run into the next one, so
        // callers pass only settings whose texts fit. Cutting is checked in a test of its own.
        b[f.offset] = static_cast<uint8_t>(t.size());
        std::memcpy(b.data() + f.offset + 1, t.data(), t.size());
    }
    for (const auto& f : kIntegerFields) PutLe32(b, f.offset, std::stoi(s.*f.member));
    for (const auto& f : kChoiceFields) PutLe32(b, f.offset, s.*f.member);
    for (const auto& f : kFlagFields) b[f.offset] = s.*f.member ? 1 : 0;
    return b;
}

class ConfigFileTest : public ::testing::Test {
  protected:
    // Loads bytes from a file; the boxes shown are in boxes.shown.
    ConfigLoad LoadBytes(const Bytes& bytes, S& settings) {
        // This replaces whatever Saved or an earlier load left at path. The boxes pile up over
        // several loads, so tests that count them in a loop clear them first.
        WriteFile(path, bytes);
        return LoadConfig(path, settings, boxes);
    }
    Bytes Saved(const S& s) {
        // EXPECT is used because a failing ASSERT returns without a value, which a function
        // returning Bytes cannot do.
        EXPECT_TRUE(SaveConfig(path, s));
        return ToBytes(ReadFile(path));
    }

    // Members are built in the order they are declared, and path is made from dir, so dir has to
    // stay first.
    TempDir dir;
    std::string path = dir / "vellumar.cfg";
    FakeMessageBoxes boxes;
};

// The literal bytes here do not depend on the field tables, so an error shared by a table and the
// code under test can still show up.
TEST_F(ConfigFileTest, DefaultsGiveTheListedBytes) {
    const Bytes file = Saved(S{});
    ASSERT_EQ(file.size(), 4268u);
    const Bytes head = {0x82, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), head);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 1028), Bytes(1024, 0));
    // The range from 1028 up to 1087 is 59 bytes: nine integers and three choices of four bytes
    // each, then eleven flags of one byte.
    const Bytes numbersAndFlags = {0xFA, 0, 0, 0, 0x64, 0, 0, 0, 0x4B, 0, 0, 0, 0x10, 0, 0, 0, 0x01, 0, 0, 0,
                                   0x05, 0, 0, 0, 0x0A, 0, 0, 0, 0x50, 0, 0, 0, 0x20, 0, 0, 0, 0x03, 0, 0, 0,
                                   0x02, 0, 0, 0, 0x03, 0, 0, 0, 0,    1, 1, 0, 0,    0, 1, 1, 0,    0, 0};
    EXPECT_EQ(Bytes(file.begin() + 1028, file.begin() + 1087), numbersAndFlags);
    EXPECT_EQ(file[1087], 0xB3);
    EXPECT_EQ(Bytes(file.begin() + 3647, file.begin() + 3652), (Bytes{4, 'p', 'a', 'g', 'e'}));
    EXPECT_EQ(Bytes(file.begin() + 3700, file.begin() + 3704), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(file[3704], 0);
    // Everything else: the template texts in their fields and zeros.
    EXPECT_EQ(file, ExpectedFile(S{}));
}

TEST_F(ConfigFileTest, EveryFieldLandsAtItsOffsetAndComesBack) {
    const S changed = ChangedSettings();
    EXPECT_EQ(Saved(changed), ExpectedFile(changed));

    S loaded;  // defaults: every field differs from the file
    EXPECT_EQ(LoadConfig(path, loaded, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(loaded, changed);
    EXPECT_TRUE(boxes.shown.empty());

    // The second round goes the other way: loaded now holds the changed values, so the load must
    // also bring back empty texts and cleared flags instead of leaving the old ones.
    ASSERT_TRUE(SaveConfig(path, S{}));
    EXPECT_EQ(LoadConfig(path, loaded, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(loaded, S{});
}

TEST_F(ConfigFileTest, EachFlagByteSetsOnlyItsOwnFlag) {
    Bytes file = ExpectedFile(S{});
    // Some flags are on by default; clearing them all first means that any flag set after the load
    // came from the one byte under test.
    for (const auto& f : kFlagFields) file[f.offset] = 0;
    for (const auto& flag : kFlagFields) {
        SCOPED_TRACE(flag.offset);
        Bytes one = file;
        one[flag.offset] = 2;  // any byte but zero checks the box
        S s;
        ASSERT_EQ(LoadBytes(one, s), ConfigLoad::Loaded);
        for (const auto& f : kFlagFields) EXPECT_EQ(s.*f.member, f.offset == flag.offset) << f.offset;
        // The 2 that was loaded must come back as 1, since a save writes only 0 or 1.
        const Bytes again = Saved(s);
        for (const auto& f : kFlagFields) EXPECT_EQ(again[f.offset], f.offset == flag.offset ? 1 : 0);
    }
}

TEST_F(ConfigFileTest, ShortFilesAreReadErrorsAndChangeNothing) {
    const Bytes full = ExpectedFile(ChangedSettings());
    // Sizes 0 to 3 cut the version number, 4 holds nothing else, and 1100 ends inside PictureEdit.
    // At 4267 every field is complete and only the last padding byte is absent, yet the file is
    // still refused.
    for (size_t size : {0u, 1u, 2u, 3u, 4u, 1100u, 4267u}) {
        SCOPED_TRACE(size);
        S s;
        try {
            LoadBytes(Bytes(full.begin(), full.begin() + size), s);
            ADD_FAILURE() << "no ReadError";
        } catch (const ReadError& e) {
            EXPECT_STREQ(e.what(), "Read beyond end of file");
        }
        // The file holds changed values throughout, so a load that filled in some fields before
        // failing would show here.
        EXPECT_EQ(s, S{});
    }
    EXPECT_TRUE(boxes.shown.empty());  // short headers are read errors, not old files
}

TEST_F(ConfigFileTest, OtherVersionsAreIgnoredWithTheWarning) {
    // 130 + 256 has the same lowest byte as 130, so it catches a check that looks at one byte
    // only.
    for (int32_t version : {131, 129, 0, -130, 130 + 256}) {
        SCOPED_TRACE(version);
        // With four bytes there is a version but no record. The version has to be judged before
        // the length, or this would be a read error instead of the warning.
        for (size_t size : {4u, 4268u}) {
            Bytes file = ExpectedFile(ChangedSettings());
            PutLe32(file, 0, version);
            file.resize(size);
            boxes.shown.clear();
            S s;
            EXPECT_EQ(LoadBytes(file, s), ConfigLoad::OldVersion);
            EXPECT_EQ(s, S{});
            EXPECT_EQ(boxes.shown,
                      std::vector<std::string>{"Warning: Old configuration file, it is ignored."});
        }
    }
}

TEST_F(ConfigFileTest, ExtraBytesAfterTheRecordAreIgnored) {
    Bytes file = ExpectedFile(ChangedSettings());
    file.insert(file.end(), 5000, 0xEE);
    S s;
    EXPECT_EQ(LoadBytes(file, s), ConfigLoad::Loaded);
    EXPECT_EQ(s, ChangedSettings());
}

TEST_F(ConfigFileTest, MissingFilesAndDirectoriesAreNotOpened) {
    S s = ChangedSettings();
    EXPECT_EQ(LoadConfig(dir / "missing.cfg", s, boxes), ConfigLoad::NotOpened);
    EXPECT_EQ(LoadConfig(dir.path(), s, boxes), ConfigLoad::NotOpened);
    // A plain blocking open of a FIFO for reading waits until a writer appears, so a load that did
    // not turn it away would hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(LoadConfig(dir / "fifo", s, boxes), ConfigLoad::NotOpened);
    EXPECT_EQ(s, ChangedSettings());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ConfigFileTest, ChoicesOutsideTheirListSelectNothing) {
    for (const auto& choice : kChoiceFields) {
        struct Case {
            int32_t stored;
            int32_t loaded;
        };
        // The values sit on both sides of each end of the list. 256 has a lowest byte of 0, so
        // reading a single byte would wrongly select the first item.
        const Case cases[] = {{-1, -1},      {choice.items, -1}, {choice.items - 1, choice.items - 1},
                              {0, 0},        {-2, -1},           {INT_MIN, -1},
                              {INT_MAX, -1}, {256, -1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(choice.offset) + " stored " + std::to_string(c.stored));
            Bytes file = ExpectedFile(S{});
            PutLe32(file, choice.offset, c.stored);
            S s;
            ASSERT_EQ(LoadBytes(file, s), ConfigLoad::Loaded);
            EXPECT_EQ(s.*choice.member, c.loaded);
            EXPECT_EQ(GetLe32(Saved(s), choice.offset), c.loaded);
        }
    }
}

TEST_F(ConfigFileTest, SavingAChoiceOutsideItsListWritesMinusOne) {
    S s;
    // For SQuality 5 is the first value past the end of its list (0 to 4), and 4 is the same for
    // SEQuality.
    s.SQuality = 5;
    s.TextBoxCase = -7;
    s.SEQuality = 4;
    const Bytes file = Saved(s);
    for (const auto& f : kChoiceFields) EXPECT_EQ(GetLe32(file, f.offset), -1) << f.offset;
}

// Integers load as decimal text when a user could have typed them; a value
// no field takes (a sign, more digits than the field has) is refused with a
// warning, and the setting keeps what it had.
TEST_F(ConfigFileTest, IntegersLoadAsDecimalTextWhenTheFieldTakesThem) {
    struct Case {
        int32_t stored;
        const char* text;
        bool taken;
    };
    const Case cases[] = {{0, "0", true},
                          {7, "7", true},
                          {-5, "-5", false},
                          {20000, "20000", false},
                          {INT_MIN, "-2147483648", false},
                          {INT_MAX, "2147483647", false}};
    for (const auto& field : kIntegerFields) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(field.offset) + " " + c.text);
            Bytes file = ExpectedFile(S{});
            PutLe32(file, field.offset, c.stored);
            S s;
            boxes.shown.clear();
            ASSERT_EQ(LoadBytes(file, s), ConfigLoad::Loaded);
            if (c.taken) {
                EXPECT_EQ(s.*field.member, c.text);
                // A value that was taken must survive the round trip byte for byte, which shows
                // that the text form lost nothing.
                EXPECT_EQ(Saved(s), file);
                EXPECT_TRUE(boxes.shown.empty());
            } else {
                EXPECT_EQ(s.*field.member, S{}.*field.member);
                EXPECT_EQ(Saved(s), ExpectedFile(S{}));
                ASSERT_EQ(boxes.shown.size(), 1u);
                // Searching backwards from position 0 can match only at the start, so this tests
                // for a prefix.
                EXPECT_EQ(boxes.shown[0].rfind(
                              "Warning: The configuration file holds values that the fields do not take", 0),
                          0u)
                    << boxes.shown[0];
            }
        }
    }
}

// The texts are held to the fields' rules as well: a NUL byte in a path, a
// page name or thumbnail directory that leads out of the picture directory.
TEST_F(ConfigFileTest, TextsThatNoFieldTakesAreRefused) {
    Bytes file = ExpectedFile(S{});
    const auto put = [&](size_t offset, const std::string& text) {
        file[offset] = static_cast<uint8_t>(text.size());
        std::memcpy(file.data() + offset + 1, text.data(), text.size());
    };
    // The length is given because a string built from the bare literal would end at the NUL, after
    // 5 of the 8 bytes.
    put(772, std::string("/pics\0/x", 8));  // PicDir
    put(3647, "../x");                      // HTMLBaseName
    put(3704, "a/b");                       // ThumbDir
    put(4, "/frames/head.html");            // HeadFile: taken
    S s;
    // A value other than the default shows that a refused text leaves the setting as it was and
    // does not reset it.
    s.PicDir = "/before/";
    ASSERT_EQ(LoadBytes(file, s), ConfigLoad::Loaded);
    EXPECT_EQ(s.PicDir, "/before/");
    EXPECT_EQ(s.HTMLBaseName, S{}.HTMLBaseName);
    EXPECT_EQ(s.ThumbDir, S{}.ThumbDir);
    EXPECT_EQ(s.HeadFile, "/frames/head.html");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // One box names all the refused fields, in the order of their offsets.
    EXPECT_NE(boxes.shown[0].find(": PicDir, HTMLBaseName, ThumbDir."), std::string::npos) << boxes.shown[0];
}

TEST_F(ConfigFileTest, StoredLengthsAreReadUpToTheFieldEnd) {
    Bytes file = ExpectedFile(S{});
    // A full 255-character HeadFile.
    file[4] = 255;
    for (size_t i = 0; i < 255; ++i) file[5 + i] = static_cast<uint8_t>('a' + i % 26);
    // HTMLBaseName claims 200 characters; the field holds 50, the padding after it is not text.
    file[3647] = 200;
    std::memset(file.data() + 3648, 'n', 50);
    file[3698] = 'X';
    file[3699] = 'Y';
    // ThumbDir claims 51: one more than the field, whose next byte is HTMLFileHeader's length.
    file[3704] = 51;
    std::memset(file.data() + 3705, 't', 50);
    // Reading 51 characters would pull this length byte into ThumbDir. HTMLFileHeader must still
    // load from its own offset, whatever length the field before it claims.
    file[3755] = 1;
    file[3756] = 'h';

    S s;
    ASSERT_EQ(LoadBytes(file, s), ConfigLoad::Loaded);
    ASSERT_EQ(s.HeadFile.size(), 255u);
    // Position 250 holds 'a' + 250 % 26, which is 'q'. The size is asserted first because substr
    // throws when it starts past the end.
    EXPECT_EQ(s.HeadFile.substr(250), "qrstu");
    EXPECT_EQ(s.HTMLBaseName, std::string(50, 'n'));
    EXPECT_EQ(s.ThumbDir, std::string(50, 't'));
    EXPECT_EQ(s.HTMLFileHeader, "h");
}

TEST_F(ConfigFileTest, TextsAreCutToTheirCapacityOnWholeCharacters) {
    const std::string e = "\xC3\xA9";         // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string S::*member;
        size_t offset;
        std::string text;
        std::string stored;
    };
    // 259 cut to one byte is 3, so a save that stored the uncut length would leave a
    // three-character text.
    const std::string long259(259, 'p');
    // A character is kept only if all its bytes fit. After 254 bytes the two-byte one would end at
    // 256, past 255, and is dropped whole; after 253 it ends exactly at 255 and stays. In the
    // 50-byte fields the three-byte one fits after 47 bytes but not after 48.
    const Case cases[] = {
        {&S::HTMLFileHeader, 3755, long259, std::string(255, 'p')},
        {&S::HTMLFileHeader, 3755, std::string(254, 'a') + e + "zz", std::string(254, 'a')},
        {&S::PicDir, 772, std::string(253, 'a') + e + "z", std::string(253, 'a') + e},
        {&S::HTMLBaseName, 3647, std::string(49, 'b') + euro, std::string(49, 'b')},
        {&S::ThumbDir, 3704, std::string(48, 'c') + euro + "d", std::string(48, 'c')},
        {&S::ThumbDir, 3704, std::string(47, 'c') + euro + "d", std::string(47, 'c') + euro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        S s;
        s.*c.member = c.text;
        const Bytes file = Saved(s);
        ASSERT_EQ(file[c.offset], c.stored.size());
        const size_t capacity = c.offset == 3647 || c.offset == 3704 ? 50 : 255;
        EXPECT_EQ(std::string(file.begin() + c.offset + 1, file.begin() + c.offset + 1 + c.stored.size()),
                  c.stored);
        // The rest of the field stays zero.
        for (size_t i = c.offset + 1 + c.stored.size(); i <= c.offset + capacity; ++i)
            EXPECT_EQ(file[i], 0) << i;
        S loaded;
        ASSERT_EQ(LoadConfig(path, loaded, boxes), ConfigLoad::Loaded);
        EXPECT_EQ(loaded.*c.member, c.stored);
    }
}

TEST_F(ConfigFileTest, ABadNumberLeavesTheOldFileAsItWas) {
    ASSERT_TRUE(SaveConfig(path, ChangedSettings()));
    const std::string before = ReadFile(path);
    struct Case {
        std::string S::*member;
        const char* text;
    };
    // Empty text, a trailing letter, a leading blank and a number too large for 32 bits each make
    // the save throw.
    const Case cases[] = {{&S::RowsPerPage, ""},
                          {&S::HTMLDigits, ""},
                          {&S::JEQuality, "3a"},
                          {&S::ThumbWidth, " 100"},
                          {&S::BrokenThumbSize, "99999999999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        S s;
        s.*c.member = c.text;
        try {
            SaveConfig(path, s);
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
        }
        // The failed save held defaults in its other fields and the old file holds changed values,
        // so even a partly written file would differ.
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"vellumar.cfg"});
    }
}

TEST_F(ConfigFileTest, AFileThatCannotBeCreatedIsPassedOver) {
    EXPECT_FALSE(SaveConfig(dir / "no/such/dir/vellumar.cfg", S{}));
    EXPECT_FALSE(SaveConfig(dir.path(), S{}));
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    EXPECT_FALSE(SaveConfig(dir / "sub", S{}));
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"sub"});
    // An existing directory as the target gives false rather than an exception, and no temporary
    // file may remain inside it or beside it.
    EXPECT_TRUE(Names(dir / "sub").empty());
}

// Caps the size of any file this process writes, as a full disk would.
class FileSizeLimit {
  public:
    // The limit holds for the whole process, so an object of this class should live only around
    // the save being tested; the destructor puts back both the limit and the signal handler.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
        // fails with an error that the save can report.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST_F(ConfigFileTest, AnIncompleteWriteLeavesTheOldFileAsItWas) {
    ASSERT_TRUE(SaveConfig(path, ChangedSettings()));
    const std::string before = ReadFile(path);
    {
        // 1000 bytes is less than the 4268 of a record, so the save fails partway. The block ends
        // before the checks so that their own output is not limited.
        FileSizeLimit limit(1000);
        EXPECT_THROW(SaveConfig(path, S{}), InOutError);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"vellumar.cfg"});
}

TEST_F(ConfigFileTest, ReplacingKeepsPermissionsAndSymbolicLinks) {
    ASSERT_TRUE(SaveConfig(path, ChangedSettings()));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir / "link.cfg";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

    ASSERT_TRUE(SaveConfig(link, S{}));
    struct stat st;
    // lstat looks at the link itself, to show that the save did not put a regular file in its
    // place; stat then looks at the file it points to.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission bits, which must still be the
    // 0640 set before the save.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ToBytes(ReadFile(path)), ExpectedFile(S{}));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"link.cfg", "vellumar.cfg"}));
}

TEST(FolderChooserStartTest, DropsTheLastCharacter) {
    struct Case {
        const char* picDir;
        const char* start;
    };
    // The last character goes as a whole: the two bytes of the accented letter are dropped
    // together, since removing one would leave invalid UTF-8. An empty path stays empty.
    const Case cases[] = {
        {"/home/me/pics/", "/home/me/pics"},    {"/home/me/pics", "/home/me/pic"}, {"", ""}, {"/", ""},
        {"/bilder/caf\xC3\xA9", "/bilder/caf"},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderChooserStart(c.picDir), c.start) << c.picDir;
}

}  // namespace
}  // namespace vellumar
