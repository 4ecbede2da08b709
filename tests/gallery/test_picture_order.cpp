// The order of a run's new pictures: tables of dates taken (ties, missing and
// impossible dates, reversed) and modification times, and the in-place rule
// that a later run orders only the pictures it adds, on pages of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gallery/directory_pass.h"
#include "gallery/picture_order.h"
#include "model/settings.h"
#include "tests/support/metadata_pictures.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

PictureList Listed(const std::vector<std::string>& names) {
    PictureList list;
    for (const std::string& n : names) list.push_back(PictureEntry{n, "1k"});
    return list;
}

std::vector<std::string> NamesOf(const PictureList& list) {
    std::vector<std::string> out;
    for (const PictureEntry& e : list) out.push_back(e.Name);
    return out;
}

// The listed names, in name order, and the date each was taken ("" none).
const std::vector<std::pair<std::string, std::string>> kDated = {
    {"a.jpg", "2024:05:06 12:00:00"}, {"b.png", ""},
    {"c.jpg", "2020:01:01 00:00:00"}, {"d.jpg", "2024:05:06 12:00:00"},  // a tie with a.jpg
    {"e.tif", "2024:13:45 99:99:99"},                                    // impossible: no date
    {"f.jpg", "2022:07:08 09:10:11"}, {"g.webp", "2021:12:31 23:59:59"},
};

class PictureOrderTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
    }
    std::string dir;
};

TEST_F(PictureOrderTest, ByDateTaken) {
    std::vector<std::string> names;
    for (const auto& [name, date] : kDated) {
        std::vector<std::string> tags;
        if (!date.empty()) tags.push_back("-EXIF:DateTimeOriginal#=" + date);
        ASSERT_TRUE(MakeTaggedPicture(dir + name, tags)) << name;
        names.push_back(name);
    }
    struct Case {
        bool reverse;
        std::vector<std::string> order;
    };
    for (const Case& c : std::vector<Case>{
             {false, {"c.jpg", "g.webp", "f.jpg", "a.jpg", "d.jpg", "b.png", "e.tif"}},
             {true, {"d.jpg", "a.jpg", "f.jpg", "g.webp", "c.jpg", "b.png", "e.tif"}},
         }) {
        TGallerySettings s;
        s.SortOrder = SortByDateTaken;
        s.SortReverse = c.reverse;
        PictureList list = Listed(names);
        OrderPictures(s, dir, list);
        EXPECT_EQ(NamesOf(list), c.order) << "reverse " << c.reverse;
        // The dates read for the order are the entries' metadata.
        EXPECT_EQ(list[0].Metadata.taken.has_value(), true);
        EXPECT_EQ(list.back().Metadata.taken.has_value(), false);
    }
}

TEST_F(PictureOrderTest, ByModificationTimeAndByName) {
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "missing.jpg"};
    const std::vector<int64_t> seconds = {3000, 1000, 2000, 1000};  // b and d tie
    for (size_t i = 0; i < seconds.size(); ++i) {
        AddFile(dir + names[i], "x");
        const timespec times[2] = {{seconds[i], 0}, {seconds[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + names[i]).c_str(), times, 0), 0);
    }
    struct Case {
        int order;
        bool reverse;
        std::vector<std::string> names;
    };
    for (const Case& c : std::vector<Case>{
             {SortByModified, false, {"b.jpg", "d.jpg", "c.jpg", "a.jpg", "missing.jpg"}},
             {SortByModified, true, {"a.jpg", "c.jpg", "d.jpg", "b.jpg", "missing.jpg"}},
             {SortByName, false, names},
             {SortByName, true, {"missing.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
         }) {
        TGallerySettings s;
        s.SortOrder = c.order;
        s.SortReverse = c.reverse;
        PictureList list = Listed(names);
        OrderPictures(s, dir, list);
        EXPECT_EQ(NamesOf(list), c.names) << "order " << c.order << " reverse " << c.reverse;
    }
}

TEST_F(PictureOrderTest, InPlaceALaterRunOrdersOnlyThePicturesItAdds) {
    UseMarkerTemplates(run.settings);
    run.settings.SortOrder = SortByDateTaken;
    run.settings.ThumbLine = "3";
    ASSERT_TRUE(MakeTaggedPicture(dir + "m.jpg", {"-EXIF:DateTimeOriginal=2024:01:02 00:00:00"}));
    ASSERT_TRUE(MakeTaggedPicture(dir + "n.jpg", {"-EXIF:DateTimeOriginal=2023:01:02 00:00:00"}));
    ProcessDirectory(run.ctx, dir);
    const std::string first = Contents(dir + "page00001.html");
    EXPECT_EQ(first, PageText(1, {MarkerRow({"n.jpg", "m.jpg"}, 3)}));

    // Older than both, and undated: the new page has them in their order; the
    // first page is as it was.
    ASSERT_TRUE(MakeTaggedPicture(dir + "a.jpg", {"-EXIF:DateTimeOriginal=2001:01:01 00:00:00"}));
    ASSERT_TRUE(MakeTaggedPicture(dir + "b.jpg", {}));
    ASSERT_TRUE(MakeTaggedPicture(dir + "z.jpg", {"-EXIF:DateTimeOriginal=2000:01:01 00:00:00"}));
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(Contents(dir + "page00001.html"), first);
    EXPECT_EQ(Contents(dir + "page00002.html"), PageText(2, {MarkerRow({"z.jpg", "a.jpg", "b.jpg"}, 3)}));
}

}  // namespace
}  // namespace vellumar::test
