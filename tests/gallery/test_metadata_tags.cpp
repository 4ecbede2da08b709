// The metadata tags: their texts on their own, then pictures tagged by
// exiftool (and sidecar files) run through the pass, each file's expansion
// of every tag read back from the index page and its link page; the place a
// picture was taken stays out of every written file unless asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/directory_pass.h"
#include "gallery/metadata_tags.h"
#include "gallery/tags.h"
#include "gallery/thumbnail_settings.h"
#include "imaging/picture_format.h"
#include "imaging/picture_metadata.h"
#include "tests/support/metadata_pictures.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

TEST(MetadataTagTexts, DatesByPattern) {
    // The last field is the offset from UTC in minutes, so 120 prints as +0200.
    TakenTime t{2024, 3, 9, 14, 5, 7, 120};
    // Without an offset, %z and %Z must expand to nothing, which is different from an offset of
    // zero.
    TakenTime noZone{1999, 12, 31, 0, 0, 0, std::nullopt};
    struct Case {
        const char* pattern;
        // A reference, so t and noZone have to outlive the table, as they do here.
        const TakenTime& taken;
        const char* text;
    };
    // %e pads the day with a space, hence the two spaces before 9. %j counts the days of the year:
    // 31 + 29 + 9 = 69 in the leap year 2024, printed as 069, and 365 for the last day of 1999. On
    // the 12-hour clock 14 becomes 02 PM and 0 becomes 12 AM. An unknown code such as %q and a
    // lone % at the end are copied as they are.
    const std::vector<Case> cases = {
        {"%Y-%m-%d %H:%M", t, "2024-03-09 14:05"},
        {"%d.%m.%y %H:%M:%S", t, "09.03.24 14:05:07"},
        {"%a %e %b %Y, %I:%M %p", t, "Sat  9 Mar 2024, 02:05 PM"},
        {"%A %B %j", t, "Saturday March 069"},
        {"%H:%M%z|%Z", t, "14:05+0200|+02:00"},
        {"%H:%M%z|%Z", noZone, "00:00|"},
        {"%I %p %j", noZone, "12 AM 365"},
        {"100%% %q %", t, "100% %q %"},
        {"", t, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTakenTime(c.taken, c.pattern), c.text) << c.pattern;
}

TEST(MetadataTagTexts, CameraAndExposure) {
    // Each row is make, model and expected text. A model that already starts with the make, or
    // with the make's first word, stands alone, and letter case is ignored in that comparison:
    // "NIKON CORPORATION" with "NIKON D50" gives "NIKON D50". Otherwise the two are joined by a
    // space, and an empty one adds no space.
    const std::vector<std::vector<std::string>> cameras = {
        {"Canon", "Canon EOS 5D", "Canon EOS 5D"},
        {"NIKON CORPORATION", "NIKON D50", "NIKON D50"},
        {"FUJIFILM", "X-T3", "FUJIFILM X-T3"},
        {"samsung", "SM-G991B", "samsung SM-G991B"},
        {"Apple", "apple iPhone", "apple iPhone"},
        {"", "Model only", "Model only"},
        {"Make only", "", "Make only"},
        {"", "", ""},
    };
    for (const auto& c : cameras) EXPECT_EQ(CameraText(c[0], c[1]), c[2]) << c[0] << "/" << c[1];

    struct Shutter {
        Fraction f;
        const char* text;
    };
    // A time that reduces to one over a whole number is shown that way, so 10/2500 becomes 1/250.
    // Others below a second are decimal, as 3/10 is 0.3. A zero numerator or denominator means no
    // usable value and gives an empty text.
    for (const Shutter& c : std::vector<Shutter>{{{1, 250}, "1/250 s"},
                                                 {{10, 2500}, "1/250 s"},
                                                 {{1, 3}, "1/3 s"},
                                                 {{3, 10}, "0.3 s"},
                                                 {{1, 2}, "1/2 s"},
                                                 {{1, 1}, "1 s"},
                                                 {{15, 10}, "1.5 s"},
                                                 {{30, 1}, "30 s"},
                                                 {{0, 1}, ""},
                                                 {{1, 0}, ""}})
        EXPECT_EQ(ShutterText(c.f), c.text) << c.f.numerator << "/" << c.f.denominator;
    // 28/10 prints as 2.8 and 8/1 as 8 with no decimals. The 0/0 of an absent value must not be
    // divided.
    EXPECT_EQ(ApertureText({28, 10}), "f/2.8");
    EXPECT_EQ(ApertureText({8, 1}), "f/8");
    EXPECT_EQ(ApertureText({0, 0}), "");
    EXPECT_EQ(FocalLengthText({45, 10}), "4.5 mm");
    EXPECT_EQ(IsoText(0), "");

    // Starts empty and is filled step by step, to show that absent parts vanish together with
    // their separator and that the order is shutter, aperture, ISO, focal length, whatever order
    // they were set in. The bytes C2 B7 are the middle dot in UTF-8.
    PictureMetadata m;
    EXPECT_EQ(ExposureText(m), "");
    m.fNumber = {8, 1};
    m.iso = 100;
    EXPECT_EQ(ExposureText(m), "f/8 \xc2\xb7 ISO 100");
    m.exposureTime = {1, 250};
    m.focalLength = {35, 1};
    EXPECT_EQ(ExposureText(m), "1/250 s \xc2\xb7 f/8 \xc2\xb7 ISO 100 \xc2\xb7 35 mm");
}

TEST(MetadataTagTexts, TheInfoBlockHoldsTheOtherBlocksNotItself) {
    TGallerySettings s;
    PictureEntry p;
    p.Name = "a.jpg";
    p.SizeText = "12k";
    p.PictureWidth = 40;
    p.PictureHeight = 30;
    p.Metadata.caption = "Sea & sky";
    // The expansions below follow later changes to s, so the context must refer to the settings
    // and not hold a copy of them.
    const TagContext ctx{s, p, p.Name, "page00001.html"};
    EXPECT_EQ(ExpandTags("[<PicInfoBlock>]", true, ctx), "[]");  // empty by default
    // Names itself at the end. That inner tag has to stay as plain text, or the expansion would go
    // on without end.
    s.PicInfoEdit = "<PicName>|<PicCaption><PicSizeBlock><PicRezBlock>|<PicInfoBlock>";
    EXPECT_EQ(ExpandTags("[<PicInfoBlock>][<picinfoblock>]", true, ctx),
              "[a.jpg|Sea &amp; sky<BR>12k<BR>40x30|<PicInfoBlock>][a.jpg|Sea &amp; "
              "sky<BR>12k<BR>40x30|<PicInfoBlock>]");
    EXPECT_EQ(ExpandTags("[<PicInfoBlock>]", false, ctx), "[<PicInfoBlock>]");  // blocks only where blocks go
    // The size block disappears along with its <BR>, so the line goes from the caption straight to
    // <BR>40x30.
    s.IncludeSize = false;
    EXPECT_EQ(ExpandTags("<PicInfoBlock>", true, ctx), "a.jpg|Sea &amp; sky<BR>40x30|<PicInfoBlock>");
    EXPECT_TRUE(RunNeedsMetadata(s));
}

TEST(MetadataTagTexts, SidecarNames) {
    // Only the last extension is replaced, so two.dots.png keeps "two.dots". A name without a dot,
    // or with just a leading one, has no extension to replace and gets .txt appended.
    EXPECT_EQ(SidecarName("beach.jpg"), "beach.txt");
    EXPECT_EQ(SidecarName("two.dots.png"), "two.dots.txt");
    EXPECT_EQ(SidecarName("noext"), "noext.txt");
    EXPECT_EQ(SidecarName(".hidden"), ".hidden.txt");
}

TEST(MetadataTagTexts, OnlyRunsThatShowMetadataReadIt) {
    TGallerySettings s;
    EXPECT_FALSE(RunNeedsMetadata(s));
    EXPECT_FALSE(ThumbnailRequestFor(s).readMetadata);
    // The lower-case tag shows that the search for tags in the templates ignores case, as their
    // expansion does.
    s.TextBoxEdit = "<PicName> <datetaken>";
    EXPECT_TRUE(RunNeedsMetadata(s));
    EXPECT_TRUE(ThumbnailRequestFor(s).readMetadata);
    EXPECT_FALSE(RunNeedsSidecars(s));
    // Sidecars supply titles and captions, so a date tag alone did not call for them, but a
    // caption tag in any template does.
    s.PicRezEdit = "<PICCAPTION>";
    EXPECT_TRUE(RunNeedsSidecars(s));
    // Fresh settings without metadata tags, so that the sort order is the only reason to read
    // metadata.
    TGallerySettings sorted;
    sorted.SortOrder = SortByDateTaken;
    EXPECT_TRUE(RunNeedsMetadata(sorted));
    EXPECT_FALSE(ThumbnailRequestFor(sorted).readMetadata);  // read ahead, for the order
    EXPECT_FALSE(RunNeedsSidecars(sorted));
}

// Puts every metadata tag into both the index page's line and the link page's line of a picture.
// After one pass, PageLine and LinkLine cut the two expansions back out in the same form, so a
// test can compare both with one expected text.
class MetadataPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
        // The member initialiser of kAllTags has run before SetUp, although it is declared further
        // down.
        run.settings.PictureEdit = "P <PicName>" + kAllTags;
        run.settings.LinkToHTML = true;
        run.settings.HTMLImageLinkEdit = "L" + kAllTags;
    }

    // The page line of the picture (from "P name") and its link page's line.
    std::string PageLine(const std::string& name) const {
        const std::string page = Contents(dir + "page00001.html");
        // The closing bar keeps a name from matching the beginning of a longer one.
        const size_t at = page.find("P " + name + "|");
        if (at == std::string::npos) return "(not on the page)";
        // Skips "P " and the name, so the result begins with the first bar: "P a.jpg|x|y" gives
        // "|x|y".
        const size_t from = at + 2 + name.size();
        return page.substr(from, page.find("\r\n", from) - from);
    }
    // A picture that shares its stem with its sidecar keeps its whole name in
    // its thumbnail's and link page's names (gallery/picture_names.h).
    std::string LinkLine(const std::string& name) const {
        // For sidecar.jpg beside sidecar.txt this is sidecar.jpg_tn.html. Pictures that share no
        // stem fall back to the short form, such as full_tn.html.
        const std::string shared = dir + name + "_tn.html";
        const std::string page = Contents(FileExists(shared) ? shared : dir + Stem(name) + "_tn.html");
        if (page.empty()) return "(no link page)";
        // Drops the leading L of the template, which makes the text comparable with that of
        // PageLine.
        return page.substr(1, page.find("\r\n") - 1);
    }

    // Holds fourteen tags. Expansion pads to that number and FileCase lists its values in this
    // order, so a tag added here needs a change in both.
    const std::string kAllTags =
        "|<DateTaken>|<Camera>|<Lens>|<Exposure>|<Shutter>|<Aperture>|<ISO>|<FocalLength>|<PicTitle>|"
        "<PicCaption>|<Keywords>|<Rating>|<GPS>|<GPSLink>";
    std::string dir;
};

struct FileCase {
    std::string name;
    // Arguments in exiftool's own syntax, one for each tag to write.
    std::vector<std::string> tags;
    std::string sidecar;  // beside the picture when not empty
    // The values of the tags of kAllTags in their order; those left out are empty.
    std::vector<std::string> values;
};

// Fills up the values left out, so {"a"} becomes "|a" followed by thirteen bars, just as empty
// tags leave only their bars on the page.
std::string Expansion(std::vector<std::string> values) {
    values.resize(14);
    std::string out;
    for (const std::string& v : values) out += "|" + v;
    return out;
}

// full.jpg carries a position, yet its values stop at the rating: without ShowGps the two GPS tags
// stay empty. Its exposure time of 0.004 s reads back as 1/250 s. The text "OLYMPUS DIGITAL
// CAMERA" is a camera's filler and must not appear as a caption.
const std::vector<FileCase>& FileCases() {
    // In hostile.webp, "#=" makes exiftool store the impossible date unconverted, which has to
    // read as no date, and markup in the other fields comes out escaped. The sidecar's first line
    // is the title and the rest, joined by spaces, the caption. Both win over XMP, its byte order
    // mark is dropped and 0x1A ends it. With only a title in the sidecar, the caption still comes
    // from XMP.
    static const std::vector<FileCase> cases = {
        {"full.jpg",
         {"-EXIF:DateTimeOriginal=2024:05:06 07:08:09", "-EXIF:Make=NIKON CORPORATION",
          "-EXIF:Model=NIKON D50", "-EXIF:LensModel=18-55mm", "-EXIF:ExposureTime=0.004", "-EXIF:FNumber=5.6",
          "-EXIF:ISO=400", "-EXIF:FocalLength=18", "-XMP-dc:Title=Harbour",
          "-XMP-dc:Description=Boats & nets", "-XMP-dc:Subject=sea", "-XMP-dc:Subject=boats",
          "-XMP-xmp:Rating=5", "-EXIF:GPSLatitude=52.5", "-EXIF:GPSLatitudeRef=N", "-EXIF:GPSLongitude=13.25",
          "-EXIF:GPSLongitudeRef=E"},
         "",
         {"2024-05-06 07:08", "NIKON D50", "18-55mm",
          "1/250 s \xc2\xb7 f/5.6 \xc2\xb7 ISO 400 \xc2\xb7 18 mm", "1/250 s", "f/5.6", "ISO 400", "18 mm",
          "Harbour", "Boats &amp; nets", "sea, boats", "5"}},
        {"none.png", {}, "", {}},
        {"placeholder.tif",
         {"-EXIF:ImageDescription=OLYMPUS DIGITAL CAMERA", "-EXIF:Make=OLYMPUS"},
         "",
         {"", "OLYMPUS"}},
        {"hostile.webp",
         {"-XMP-dc:Title=<script>alert(1)</script>", "-XMP-dc:Description=\"quoted\" 'single'",
          "-EXIF:DateTimeOriginal#=2024:13:45 99:99:99", "-XMP-dc:Subject=<b>"},
         "",
         {"", "", "", "", "", "", "", "", "&lt;script&gt;alert(1)&lt;/script&gt;",
          "&quot;quoted&quot; &#39;single&#39;", "&lt;b&gt;"}},
        {"sidecar.jpg",
         {"-XMP-dc:Title=From XMP", "-XMP-dc:Description=From XMP too",
          "-XMP-xmp:CreateDate=2020:02:29 12:00:00"},
         "\xef\xbb\xbfSidecar title\r\nFirst line of the caption,\nsecond <line>.\r\n\x1aignored",
         {"2020-02-29 12:00", "", "", "", "", "", "", "", "Sidecar title",
          "First line of the caption, second &lt;line&gt;."}},
        {"title-only.jpg",
         {"-XMP-dc:Description=Caption from XMP"},
         "Only a title\n",
         {"", "", "", "", "", "", "", "", "Only a title", "Caption from XMP"}},
        {"photo.heic",
         {"-EXIF:DateTimeOriginal=2023:01:02 03:04:05", "-EXIF:Make=Apple", "-EXIF:Model=iPhone 12"},
         "",
         {"2023-01-02 03:04", "Apple iPhone 12"}},
    };
    return cases;
}

TEST_F(MetadataPassTest, EachFileExpandsEveryTag) {
    for (const FileCase& c : FileCases()) {
        ASSERT_TRUE(MakeTaggedPicture(dir + c.name, c.tags, 40, 30)) << c.name;
        if (!c.sidecar.empty()) AddFile(dir + SidecarName(c.name), c.sidecar);
    }
    ProcessDirectory(run.ctx, dir);
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageLine(c.name), Expansion(c.values));
        EXPECT_EQ(LinkLine(c.name), Expansion(c.values));
    }
    // The sidecars are no pictures of the pass: nothing of them is on the page.
    EXPECT_EQ(Contents(dir + "page00001.html").find(".txt"), std::string::npos);
    // The pass reads the sidecar but must leave it in place.
    EXPECT_TRUE(FileExists(dir + "sidecar.txt"));
}

TEST_F(MetadataPassTest, DateFormatAndTheAskedForPlace) {
    ASSERT_TRUE(
        MakeTaggedPicture(dir + "gps.jpg",
                          {"-EXIF:DateTimeOriginal=2024:05:06 07:08:09", "-EXIF:OffsetTimeOriginal=-03:30",
                           "-EXIF:GPSLatitude=52.5", "-EXIF:GPSLatitudeRef=S", "-EXIF:GPSLongitude=13.25",
                           "-EXIF:GPSLongitudeRef=W"},
                          40, 30));
    // %Z prints the recorded offset with its colon, here -03:30, and the time itself is not
    // shifted by it.
    run.settings.DateFormat = "%d/%m/%Y %H.%M %Z";
    // The switch that lets the position out. South and west turn into negative degrees, and the
    // link's & is written as &amp; because it goes into HTML.
    run.settings.ShowGps = true;
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(
        PageLine("gps.jpg"),
        Expansion({"06/05/2024 07.08 -03:30", "", "", "", "", "", "", "", "", "", "", "",
                   "-52.500000, -13.250000",
                   "https://www.openstreetmap.org/?mlat=-52.500000&amp;mlon=-13.250000#map=15/-52.500000/"
                   "-13.250000"}));
}

// Any bytes of a written file that tell where, with what or by whom the picture
// was taken.
std::vector<std::string> PrivateTraces(const std::string& bytes) {
    // Returns the traces themselves and not a yes or no, so a failed comparison names what leaked.
    // The latitude is searched in several spellings, and "GPS" and "Exif" would betray a metadata
    // block whose values are stored in binary.
    std::vector<std::string> found;
    for (const char* trace :
         {"52.5", "52,5", "52/1", "SERIAL-4711", "Jane Owner", "GPS", "Exif", "http://ns.adobe.com"})
        if (bytes.find(trace) != std::string::npos) found.push_back(trace);
    return found;
}

TEST_F(MetadataPassTest, NoWrittenFileTellsThePlaceOrTheOwner) {
    const std::vector<std::string> tags = {"-EXIF:GPSLatitude=52.5",
                                           "-EXIF:GPSLatitudeRef=N",
                                           "-EXIF:GPSLongitude=13.25",
                                           "-EXIF:GPSLongitudeRef=E",
                                           "-EXIF:SerialNumber=SERIAL-4711",
                                           "-EXIF:OwnerName=Jane Owner",
                                           "-EXIF:Artist=Jane Owner",
                                           "-XMP-exif:GPSLatitude=52.5",
                                           "-XMP-aux:SerialNumber=SERIAL-4711",
                                           "-EXIF:Make=Canon",
                                           "-EXIF:Model=EOS"};
    // The extension goes into the stem as well, as in wherejpg.jpg, so that the pictures do not
    // share a stem and each has a thumbnail name of its own.
    for (const std::string& ext : TaggedPictureExtensions())
        ASSERT_TRUE(MakeTaggedPicture(dir + "where" + ext.substr(1) + ext, tags, 40, 30)) << ext;
    ASSERT_TRUE(MakeTaggedPicture(dir + "plain.jpg", {}, 40, 30));
    ProcessDirectory(run.ctx, dir);

    int checked = 0;
    for (const std::string& file : ListFilesRecursive(dir)) {
        // Looks at thumbnails, link pages and index pages only, since the source pictures contain
        // the traces on purpose.
        if (file.find("_tn.") == std::string::npos && file.find(".htm") == std::string::npos)
            continue;  // the pictures
        SCOPED_TRACE(file);
        const std::string bytes = Contents(dir + file);
        EXPECT_EQ(PrivateTraces(bytes), std::vector<std::string>{});
        if (file.ends_with("_tn.jpg")) {
            // A thumbnail is the encoder's pixels and nothing else.
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            EXPECT_EQ(SniffPictureFormat(data, bytes.size()), PictureFormat::Jpeg);
            // Reading the thumbnail with the same reader as the sources must give an empty record,
            // which also covers metadata the text search does not know.
            EXPECT_EQ(ReadPictureMetadata(PictureFormat::Jpeg, data, bytes.size()), PictureMetadata{});
            ++checked;
        }
    }
    // One thumbnail for each of the six tagged formats plus plain.jpg. The count keeps the loop
    // from passing without having examined anything, and it changes when a format is added.
    EXPECT_EQ(checked, 7);  // every picture's thumbnail
    // Shows that the metadata was really read in this run, so the absence of the private parts is
    // not due to the tags being ignored.
    EXPECT_NE(PageLine("wherejpg.jpg").find("|Canon EOS|"), std::string::npos);
}

}  // namespace
}  // namespace vellumar::test
