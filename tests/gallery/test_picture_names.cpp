// Every picture its own thumbnail and link-page names, kept from run to run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "gallery/name_record.h"
#include "gallery/picture_names.h"
#include "tests/gallery/gallery_reading.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

class NamesTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseLineTemplates(run.settings);
    }

    // Every picture gets a height of its own, so that its thumbnail's size
    // tells whose it is: 200 x (100 + 2k) fits into 100 x (50 + k).
    void Add(const std::string& name) {
        const int k = static_cast<int>(expected_.size());
        AddFile(dir + name, PictureBytes(name, 200, 100 + 2 * k));
        expected_[name] = Size{100, 50 + k};
    }

    void Remove(const std::string& name) {
        ASSERT_EQ(DeleteFile(dir + name), 0);
        Untrack(dir + name);
        expected_.erase(name);
    }

    // A fresh directory, with nothing known of earlier ones.
    void NewGallery() {
        dir = NewDir();
        expected_.clear();
        names_.clear();
    }

    // A run, then what must hold after every run: each picture of the
    // directory is on exactly one page line, with a thumbnail and a link page
    // of its own (the thumbnail made of it), and with the names it had before.
    void Run() {
        ProcessDirectory(run.ctx, dir);
        std::set<std::string> thumbs;
        std::set<std::string> links;
        std::set<std::string> paged;
        for (const PagedLine& line : ReadPagedLines(dir)) {
            EXPECT_TRUE(paged.insert(line.picture).second) << line.picture << " paged twice";
            EXPECT_TRUE(thumbs.insert(line.thumb).second) << line.thumb << " shared";
            EXPECT_TRUE(links.insert(line.link).second) << line.link << " shared";
            EXPECT_LE(line.thumb.size(), 255u);
            EXPECT_LE(line.link.size(), 255u);
            const auto known = names_.emplace(line.picture, PictureNames{line.thumb, line.link});
            EXPECT_EQ(known.first->second, (PictureNames{line.thumb, line.link}))
                << line.picture << " renamed";
            const auto picture = expected_.find(line.picture);
            if (picture == expected_.end()) continue;  // removed since
            EXPECT_EQ(JpegSize(Contents(dir + line.thumb)), picture->second)
                << line.thumb << " of " << line.picture;
            EXPECT_EQ(Contents(dir + line.link),
                      "<IMG SRC=\"" + line.rawLine.substr(2, line.rawLine.find('|', 2) - 2) + "\">\r\n")
                << line.link;
        }
        for (const auto& [name, size] : expected_) EXPECT_EQ(paged.count(name), 1u) << name << " not paged";
    }

    PictureNames NamesOf(const std::string& picture) const {
        const auto it = names_.find(picture);
        return it == names_.end() ? PictureNames{} : it->second;
    }

    static PictureNames Whole(const std::string& name) {
        return PictureNames{name + "_tn.jpg", name + "_tn.html"};
    }
    static PictureNames OfStem(const std::string& stem) {
        return PictureNames{stem + "_tn.jpg", stem + "_tn.html"};
    }

    std::string dir;

  private:
    std::map<std::string, Size> expected_;
    std::map<std::string, PictureNames> names_;
};

// Pictures that share a stem in one run are all named from their whole
// names; a picture without a clash keeps the names of the stem rule.
TEST_F(NamesTest, ClashingNamesOfOneRunAllGetTheirOwn) {
    for (const char* name : {"holiday.jpg", "holiday.gif", "IMG_1.JPG", "IMG_1.jpg", "trip.day1.jpg",
                             "trip.day2.jpg", ".hidden.jpg", "..dots.jpg", "...jpg", "sea.jpg"})
        Add(name);
    Run();
    EXPECT_EQ(NamesOf("sea.jpg"), OfStem("sea"));
    for (const char* name : {"holiday.jpg", "holiday.gif", "IMG_1.JPG", "IMG_1.jpg", "trip.day1.jpg",
                             "trip.day2.jpg", ".hidden.jpg", "..dots.jpg", "...jpg"})
        EXPECT_EQ(NamesOf(name), Whole(name)) << name;
    Run();
    EXPECT_FALSE(FileExists(dir + "page00002.html"));
}

struct LaterCase {
    std::vector<std::string> first;  // paged in the first run
    std::vector<std::string> later;  // added for the second run
};

void PrintTo(const LaterCase& c, std::ostream* os) {
    for (const auto& n : c.first) *os << n << " ";
    *os << "then";
    for (const auto& n : c.later) *os << " " << n;
}

class AddedLater : public NamesTest, public ::testing::WithParamInterface<LaterCase> {};

// A picture added later whose stem is taken is paged under names of its own;
// the picture paged first keeps its names and its thumbnail, byte for byte,
// and is not paged again.
TEST_P(AddedLater, KeepsTheFirstPicturesNamesAndPagesTheNewOne) {
    const LaterCase& c = GetParam();
    for (const auto& n : c.first) Add(n);
    Run();
    std::map<std::string, std::string> thumbs;
    for (const auto& n : c.first) {
        EXPECT_EQ(NamesOf(n), StemRuleNames(n)) << n;
        thumbs[n] = Contents(dir + NamesOf(n).thumb);
    }
    const std::string firstPage = Contents(dir + "page00001.html");

    for (const auto& n : c.later) Add(n);
    Run();
    for (const auto& n : c.later) EXPECT_EQ(NamesOf(n), Whole(n)) << n;
    for (const auto& [n, bytes] : thumbs) EXPECT_EQ(Contents(dir + NamesOf(n).thumb), bytes) << n;
    EXPECT_EQ(Contents(dir + "page00001.html"), firstPage);
    EXPECT_TRUE(FileExists(dir + "page00002.html"));
    Run();
    EXPECT_FALSE(FileExists(dir + "page00003.html"));
}

INSTANTIATE_TEST_SUITE_P(Names, AddedLater,
                         ::testing::Values(LaterCase{{"holiday.jpg"}, {"holiday.gif"}},
                                           LaterCase{{"holiday.gif"}, {"holiday.jpg"}},
                                           LaterCase{{"IMG_1.JPG"}, {"IMG_1.jpg"}},
                                           LaterCase{{"IMG_1.jpg"}, {"IMG_1.JPG"}},
                                           LaterCase{{"trip.day1.jpg"}, {"trip.day2.jpg"}},
                                           LaterCase{{"trip.day2.jpg"}, {"trip.day1.jpg"}},
                                           LaterCase{{"...jpg"}, {".hidden.jpg", "..dots.jpg"}},
                                           LaterCase{{".hidden.jpg"}, {"...jpg"}}));

// Removing and renaming pictures changes no other picture's names and pages
// nothing again; a stem that no picture uses any more is free for a new one.
TEST_F(NamesTest, RemovingAndRenamingChangesNoOtherNames) {
    for (const char* name : {"holiday.jpg", "holiday.gif", "lake.jpg"}) Add(name);
    Run();
    EXPECT_EQ(NamesOf("holiday.gif"), Whole("holiday.gif"));

    Remove("holiday.jpg");
    Run();
    EXPECT_FALSE(FileExists(dir + "page00002.html"));

    Remove("holiday.gif");
    Add("sea.gif");  // as if holiday.gif were renamed: a picture of its own
    Add("holiday.jpeg");
    Run();
    EXPECT_EQ(NamesOf("sea.gif"), OfStem("sea"));
    EXPECT_EQ(NamesOf("holiday.jpeg"), OfStem("holiday"));
    EXPECT_EQ(NamesOf("lake.jpg"), OfStem("lake"));
    EXPECT_FALSE(FileExists(dir + "page00003.html"));
}

// A directory paged before the record was kept: the thumbnail of the stem
// rule belongs to the picture that was there when it was made.
TEST_F(NamesTest, WithoutARecordTheOlderPictureKeepsTheThumbnail) {
    for (const bool gifFirst : {false, true}) {
        NewGallery();
        const std::string first = gifFirst ? "holiday.gif" : "holiday.jpg";
        const std::string later = gifFirst ? "holiday.jpg" : "holiday.gif";
        Add(first);
        Run();
        ASSERT_EQ(DeleteFile(dir + kNameRecordFile), 0);
        // The status change time of the new picture must be later than the thumbnail's time.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Add(later);
        Run();
        EXPECT_EQ(NamesOf(first), OfStem("holiday")) << first;
        EXPECT_EQ(NamesOf(later), Whole(later)) << later;
        EXPECT_TRUE(FileExists(dir + kNameRecordFile));
    }
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Names of 250 to 255 bytes: the link page of the stem rule fits up to 251;
// longer names are cut, never inside a UTF-8 sequence, and get a hash.
TEST_F(NamesTest, LongNamesAreCutWithAHash) {
    std::vector<std::string> names;
    for (size_t length = 250; length <= 255; ++length)
        names.push_back(std::string(length - 4, 'a' + (length - 250)) + ".jpg");
    std::string accented;
    while (accented.size() + 2 <= 251) accented += "\xC3\xA9";  // "é"
    names.push_back(accented + ".jpg");                         // 254 bytes
    for (const auto& n : names) Add(n);
    Run();
    for (const auto& n : names) {
        const PictureNames got = NamesOf(n);
        if (n.size() <= 251) {
            EXPECT_EQ(got, StemRuleNames(n)) << n.size();
            continue;
        }
        ASSERT_GT(got.thumb.size(), 234u + 9u) << n.size();
        EXPECT_EQ(got.thumb.substr(0, 234), n.substr(0, 234).substr(0, got.thumb.find('~')));
        const std::string base = got.thumb.substr(0, got.thumb.size() - 7);
        EXPECT_EQ(got.link, base + "_tn.html");
        const size_t tilde = base.rfind('~');
        ASSERT_NE(tilde, std::string::npos);
        EXPECT_EQ(base.substr(0, tilde), n.substr(0, tilde));
        EXPECT_LE(tilde, 234u);
        EXPECT_EQ(base.size() - tilde, 9u) << base;
        EXPECT_TRUE(IsUtf8(got.thumb)) << n.size();
    }
    Run();
    EXPECT_FALSE(FileExists(dir + "page00002.html"));
}

// Something that is not a regular file at a picture's names: a picture of the
// stem rule is left out (logged, not moved, not broken); a name from the whole
// name steps aside to the hashed one.
TEST_F(NamesTest, NonFilesAtThePicturesNamesLeaveItOut) {
    run.state.DebugMode = true;
    Add("gray.jpg");
    Add("pipe.jpg");
    Add("sea.jpg");
    Add("sea.gif");
    ASSERT_EQ(CreateDirectory(dir + "gray_tn.jpg"), 0);
    ASSERT_EQ(::mkfifo((dir + "pipe_tn.html").c_str(), 0666), 0);
    ASSERT_EQ(CreateDirectory(dir + "sea.gif_tn.jpg"), 0);
    ProcessDirectory(run.ctx, dir);
    std::set<std::string> paged;
    for (const PagedLine& line : ReadPagedLines(dir)) paged.insert(line.picture);
    EXPECT_EQ(paged, (std::set<std::string>{"sea.gif", "sea.jpg"}));
    EXPECT_TRUE(FileExists(dir + "gray.jpg"));
    EXPECT_TRUE(FileExists(dir + "pipe.jpg"));
    EXPECT_EQ(run.status.fields[StatusField::BreakCountDisplay], "0");
    const std::string log = ReadFile(run.logPath);
    EXPECT_NE(log.find("(Error) [gray.jpg] - [" + dir + "gray_tn.jpg] is not a file, picture left out\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("(Error) [pipe.jpg] - [" + dir + "pipe_tn.html] is not a file, picture left out\r\n"),
              std::string::npos);
    EXPECT_EQ(log.find("[gray.jpg] - Thumbnail created"), std::string::npos);
    bool readable = false;
    const NameRecord record = LoadNameRecord(dir, &readable);
    EXPECT_TRUE(readable);
    ASSERT_EQ(record.count("sea.gif"), 1u);
    EXPECT_EQ(record.at("sea.gif").thumb.rfind("sea.gif~", 0), 0u) << record.at("sea.gif").thumb;
    EXPECT_EQ(record.count("gray.jpg"), 0u);
}

// A picture left out stays new, so every later run meets it again: when
// nothing else is new, no page is begun for it, not even an empty one.
TEST_F(NamesTest, APictureLeftOutAloneBeginsNoPage) {
    Add("gray.jpg");
    ASSERT_EQ(CreateDirectory(dir + "gray_tn.jpg"), 0);
    for (int i = 0; i < 2; ++i) {
        ProcessDirectory(run.ctx, dir);
        EXPECT_FALSE(FileExists(dir + "page00001.html")) << i;
    }
    Add("sea.jpg");
    Add("tide.jpg");
    ProcessDirectory(run.ctx, dir);
    ProcessDirectory(run.ctx, dir);
    std::set<std::string> paged;
    for (const PagedLine& line : ReadPagedLines(dir)) paged.insert(line.picture);
    EXPECT_EQ(paged, (std::set<std::string>{"sea.jpg", "tide.jpg"}));
    EXPECT_TRUE(FileExists(dir + "page00001.html"));
    EXPECT_FALSE(FileExists(dir + "page00002.html"));
    EXPECT_TRUE(FileExists(dir + "gray.jpg"));
}

// The record keeps any name, and refuses lines that would put files elsewhere.
TEST(NameRecord, KeepsAwkwardNamesAndPassesOverBadLines) {
    const NameRecord record = {
        {"a b\tc\r\nd%25\x1A\x7F\xC3\xA9.jpg", PictureNames{"x\n_tn.jpg", "x\n_tn.html"}},
        {" lead.jpg", PictureNames{}},
        {"sea.jpg", PictureNames{}},
    };
    const std::string text = FormatNameRecord(record);
    EXPECT_EQ(
        text,
        "Vellumar picture names 1\r\n%20lead.jpg\r\na%20b%09c%0D%0Ad%2525%1A%7F%C3%A9.jpg\tx%0A_tn.jpg\t"
        "x%0A_tn.html\r\nsea.jpg\r\n");
    bool readable = false;
    EXPECT_EQ(ParseNameRecord(text, &readable), record);
    EXPECT_TRUE(readable);

    const std::string header = "Vellumar picture names 1\r\n";
    const std::string bad = header +
                            "../up.jpg\tup_tn.jpg\tup_tn.html\r\n"
                            "a.jpg\t../a_tn.jpg\ta_tn.html\r\n"
                            "b.jpg\tb_tn.png\tb_tn.html\r\n"
                            "c.jpg\tc_tn.jpg\r\n"
                            "d%2.jpg\td_tn.jpg\td_tn.html\r\n"
                            "e%00.jpg\te_tn.jpg\te_tn.html\r\n"
                            "sub/f.jpg\r\n"
                            "ok.jpg\tok_tn.jpg\tok_tn.html\n"
                            "%2E%2E\r"
                            "ok.jpg\r\n"
                            "cut.jpg\tcut_tn.jpg\tcut_tn.h";
    EXPECT_EQ(ParseNameRecord(bad), (NameRecord{{"ok.jpg", PictureNames{}}}));
    EXPECT_TRUE(ParseNameRecord("another file\r\nok.jpg\r\n", &readable).empty());
    EXPECT_FALSE(readable);
    EXPECT_TRUE(ParseNameRecord("").empty());
}

// A pass over many pages adds each page's lines to the record; a record that
// was cut short, or one of another kind, is written anew.
// A record with a second name (a hard link to a file outside) is never grown
// through it: the run writes its record whole, by rename, and the file
// outside keeps its bytes.
TEST_F(NamesTest, AHardLinkedRecordIsWrittenWholeNotAppended) {
    run.settings.ThumbLine = "1";
    run.settings.RowsPerPage = "1";
    Add("a.jpg");
    Run();
    const std::string outside = NewDir() + "elsewhere.txt";
    ASSERT_EQ(::link((dir + kNameRecordFile).c_str(), outside.c_str()), 0);
    const std::string before = ReadFile(outside);
    Add("b.jpg");
    Add("c.jpg");
    Run();
    EXPECT_EQ(ReadFile(outside), before);
    EXPECT_EQ(Contents(dir + kNameRecordFile), "Vellumar picture names 1\r\na.jpg\r\nb.jpg\r\nc.jpg\r\n");
    struct stat st;
    ASSERT_EQ(::lstat((dir + kNameRecordFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST_F(NamesTest, TheRecordGrowsPageByPage) {
    run.settings.ThumbLine = "1";
    run.settings.RowsPerPage = "1";
    for (const char* name : {"a.jpg", "b.jpg", "c.gif", "c.jpg"}) Add(name);
    run.state.DebugMode = true;
    Run();
    EXPECT_EQ(ReadFile(run.logPath).find("Name record"), std::string::npos);
    EXPECT_EQ(Contents(dir + kNameRecordFile),
              "Vellumar picture names 1\r\na.jpg\r\nb.jpg\r\nc.gif\tc.gif_tn.jpg\tc.gif_tn.html\r\n"
              "c.jpg\tc.jpg_tn.jpg\tc.jpg_tn.html\r\n");

    WriteFile(dir + kNameRecordFile,
              Contents(dir + kNameRecordFile) + "d.jp");  // a crash in the middle of a line
    Add("d.jpg");
    Run();
    EXPECT_EQ(Contents(dir + kNameRecordFile),
              "Vellumar picture names 1\r\na.jpg\r\nb.jpg\r\nc.gif\tc.gif_tn.jpg\tc.gif_tn.html\r\n"
              "c.jpg\tc.jpg_tn.jpg\tc.jpg_tn.html\r\nd.jpg\r\n");

    // A record that lost a line gives the same names again: c.jpg still
    // shares its stem with c.gif, and its thumbnail is there.
    WriteFile(dir + kNameRecordFile,
              "Vellumar picture names 1\r\na.jpg\r\nc.gif\tc.gif_tn.jpg\tc.gif_tn.html\r\n");
    Run();
    EXPECT_FALSE(FileExists(dir + "page00006.html"));

    WriteFile(dir + kNameRecordFile, "not a record\r\n");
    Add("e.jpg");
    Run();
    bool readable = false;
    const NameRecord record = LoadNameRecord(dir, &readable);
    EXPECT_TRUE(readable);
    EXPECT_EQ(record.size(), 6u);
    EXPECT_EQ(record.at("e.jpg"), PictureNames{});
}

}  // namespace
}  // namespace vellumar::test
