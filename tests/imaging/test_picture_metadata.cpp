// What pictures say about themselves: small pictures of every format tagged
// by exiftool, read back from memory; the order of the sources; hostile
// values (long, invalid UTF-8, control characters, impossible dates); the
// text cleaning and the date parsing on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_io.h"
#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/picture_format.h"
#include "imaging/picture_metadata.h"
#include "tests/support/metadata_pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

// Reads the whole file and takes the format from its content, so the extension plays no part. The
// data pointer refers into the local string, which has to stay alive until the reader returns.
PictureMetadata ReadFileMetadata(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return ReadPictureMetadata(SniffPictureFormat(data, bytes.size()), data, bytes.size());
}

// The offset is in minutes from UTC, so +02:00 is 120 and -05:30 is -330. Leaving it out means the
// zone is unknown, which is not the same as 0, the offset of a time written with Z.
TakenTime Taken(int y, int mo, int d, int h, int mi, int s, std::optional<int> offset = std::nullopt) {
    TakenTime t{y, mo, d, h, mi, s, offset};
    return t;
}

// Arguments for exiftool, one value for each field the test below compares. Some are written in a
// form the reader has to convert: the exposure is a decimal, the coordinates are positive with S
// and W references, and the zone sits in a tag of its own. The repeated Subject argument adds a
// second keyword.
const std::vector<std::string> kEverything = {
    "-EXIF:DateTimeOriginal=2024:05:06 07:08:09",
    "-EXIF:OffsetTimeOriginal=+02:00",
    "-EXIF:Make=Canon",
    "-EXIF:Model=Canon EOS 5D",
    "-EXIF:LensModel=EF 35mm f/2",
    "-EXIF:ExposureTime=0.004",
    "-EXIF:FNumber=8",
    "-EXIF:ISO=200",
    "-EXIF:FocalLength=35",
    "-XMP-dc:Title=Harbour",
    "-XMP-dc:Description=Boats at dawn",
    "-XMP-dc:Subject=sea",
    "-XMP-dc:Subject=boats",
    "-XMP-xmp:Rating=4",
    "-EXIF:GPSLatitude=52.5",
    "-EXIF:GPSLatitudeRef=S",
    "-EXIF:GPSLongitude=13.25",
    "-EXIF:GPSLongitudeRef=W",
};

TEST(PictureMetadata, EveryFormatGivesEveryField) {
    TempDir dir;
    for (const std::string& ext : TaggedPictureExtensions()) {
        SCOPED_TRACE(ext);
        const std::string path = dir / ("p" + ext);
        ASSERT_TRUE(MakeTaggedPicture(path, kEverything));
        const PictureMetadata m = ReadFileMetadata(path);
        // The 120 comes from OffsetTimeOriginal, which the reader must join to the date tag.
        EXPECT_EQ(m.taken, Taken(2024, 5, 6, 7, 8, 9, 120));
        EXPECT_EQ(m.make, "Canon");
        EXPECT_EQ(m.model, "Canon EOS 5D");
        EXPECT_EQ(m.lens, "EF 35mm f/2");
        // 0.004 s is 4/1000, or 1/250. The outer parentheses keep the macro from splitting its
        // arguments at the comma inside the braces.
        EXPECT_EQ(m.exposureTime, (Fraction{1, 250}));
        EXPECT_EQ(m.fNumber, (Fraction{8, 1}));
        EXPECT_EQ(m.focalLength, (Fraction{35, 1}));
        EXPECT_EQ(m.iso, 200);
        EXPECT_EQ(m.title, "Harbour");
        EXPECT_EQ(m.caption, "Boats at dawn");
        // Keywords keep the order in which they were written.
        EXPECT_EQ(m.keywords, (std::vector<std::string>{"sea", "boats"}));
        EXPECT_EQ(m.rating, 4);
        // This must be an ASSERT, because the next lines dereference both values.
        ASSERT_TRUE(m.latitude && m.longitude);
        // South and west turn the stored positive numbers negative.
        EXPECT_DOUBLE_EQ(*m.latitude, -52.5);
        EXPECT_DOUBLE_EQ(*m.longitude, -13.25);
    }
}

TEST(PictureMetadata, UntaggedAndDamagedFilesGiveAnEmptyRecord) {
    TempDir dir;
    for (const std::string& ext : TaggedPictureExtensions()) {
        SCOPED_TRACE(ext);
        const std::string path = dir / ("plain" + ext);
        ASSERT_TRUE(MakeTaggedPicture(path, {}));
        const PictureMetadata plain = ReadFileMetadata(path);
        EXPECT_FALSE(plain.taken);
        EXPECT_TRUE(plain.make.empty() && plain.model.empty() && plain.caption.empty() &&
                    plain.title.empty());
        EXPECT_FALSE(plain.latitude);
    }
    // Cut short inside the EXIF block: whatever is read, nothing throws and
    // no field holds more than the limit.
    const std::string path = dir / "cut.jpg";
    ASSERT_TRUE(MakeTaggedPicture(path, kEverything));
    const std::string whole = ReadFile(path);
    // The lengths run from three bytes, too few for a whole segment header, to half the file.
    for (size_t keep : {size_t{3}, size_t{30}, size_t{100}, whole.size() / 2}) {
        // The format is passed as Jpeg directly, so even the shortest piece reaches the JPEG
        // reader whatever the sniffer would make of it.
        const PictureMetadata m =
            ReadPictureMetadata(PictureFormat::Jpeg, reinterpret_cast<const uint8_t*>(whole.data()), keep);
        // Only the limit is checked, since a cut may leave some fields readable and others not.
        EXPECT_LE(m.caption.size(), kMetadataTextLimit);
    }
    // No data at all must give a record equal to a default one.
    EXPECT_EQ(ReadPictureMetadata(PictureFormat::Jpeg, nullptr, 0), PictureMetadata{});
}

// Which source a field comes from when several have it.
struct SourceCase {
    // Shown by SCOPED_TRACE when the row fails.
    const char* what;
    std::vector<std::string> tags;
    // An empty string here is an expectation too: the field must have stayed empty.
    std::string caption, title;
    std::optional<TakenTime> taken;
};

TEST(PictureMetadata, SourcesAreTakenInTheirOrder) {
    // Each row writes competing tags and names the one that must win. A value that is blank, a
    // placeholder or an impossible date counts as absent, so the next source is tried; that is why
    // the date 2024:13:45 gives way to the XMP CreateDate. The # after a tag name makes exiftool
    // store the text unconverted, which such dates need. The zone -05:30 becomes -(5 * 60 + 30) =
    // -330.
    const std::vector<SourceCase> cases = {
        {"XMP description before IPTC and EXIF",
         {"-XMP-dc:Description=xmp", "-IPTC:Caption-Abstract=iptc", "-EXIF:ImageDescription=exif"},
         "xmp",
         "",
         std::nullopt},
        {"IPTC caption before EXIF",
         {"-IPTC:Caption-Abstract=iptc", "-EXIF:ImageDescription=exif"},
         "iptc",
         "",
         std::nullopt},
        {"EXIF description last", {"-EXIF:ImageDescription=exif"}, "exif", "", std::nullopt},
        {"a maker's placeholder is no caption",
         {"-EXIF:ImageDescription=OLYMPUS DIGITAL CAMERA"},
         "",
         "",
         std::nullopt},
        {"placeholder skipped, IPTC used",
         {"-IPTC:Caption-Abstract=iptc", "-EXIF:ImageDescription=SONY DSC         "},
         "iptc",
         "",
         std::nullopt},
        {"blank description is none", {"-EXIF:ImageDescription=   "}, "", "", std::nullopt},
        {"XMP title before IPTC object name",
         {"-XMP-dc:Title=xmp", "-IPTC:ObjectName=iptc"},
         "",
         "xmp",
         std::nullopt},
        {"IPTC object name", {"-IPTC:ObjectName=iptc"}, "", "iptc", std::nullopt},
        {"EXIF date before XMP",
         {"-EXIF:DateTimeOriginal=2020:01:02 03:04:05", "-XMP-exif:DateTimeOriginal=2021:01:01 00:00:00"},
         "",
         "",
         Taken(2020, 1, 2, 3, 4, 5)},
        {"XMP DateTimeOriginal with its zone",
         {"-XMP-exif:DateTimeOriginal=2021:06:07 08:09:10-05:30"},
         "",
         "",
         Taken(2021, 6, 7, 8, 9, 10, -330)},
        {"XMP CreateDate last",
         {"-XMP-xmp:CreateDate=2019:12:31 23:59:58"},
         "",
         "",
         Taken(2019, 12, 31, 23, 59, 58)},
        {"impossible EXIF date, XMP used",
         {"-EXIF:DateTimeOriginal#=2024:13:45 99:99:99", "-XMP-xmp:CreateDate=2019:12:31 23:59:58"},
         "",
         "",
         Taken(2019, 12, 31, 23, 59, 58)},
        {"zero date is none", {"-EXIF:DateTimeOriginal#=0000:00:00 00:00:00"}, "", "", std::nullopt},
    };
    TempDir dir;
    int n = 0;
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets a new file, so tags written for one cannot show up in the next.
        const std::string path = dir / ("s" + std::to_string(n++) + ".jpg");
        ASSERT_TRUE(MakeTaggedPicture(path, c.tags));
        const PictureMetadata m = ReadFileMetadata(path);
        // All three fields are compared in every row, so a title row also proves that the title
        // does not leak into the caption.
        EXPECT_EQ(m.caption, c.caption);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.taken, c.taken);
    }
}

TEST(PictureMetadata, HostileValuesAreCleaned) {
    TempDir dir;
    // PNG, whose XMP may be larger than a JPEG segment.
    const std::string path = dir / "hostile.png";
    // 65536 characters, meant to exceed the text limit so that the caption has to be cut.
    const std::string longCaption(64 * 1024, 'x');
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: without the break, \xfe and "cd" would be read as one number. The EXIF description
    // must still lose to the XMP one, although the latter is too long and gets shortened.
    ASSERT_TRUE(
        MakeTaggedPicture(path, {"-XMP-dc:Description=" + longCaption, "-EXIF:ImageDescription=unused",
                                 "-EXIF:Make=ab\xff\xfe"
                                 "cd\x01"
                                 "e",
                                 "-EXIF:Model=\xc3\xa9l\xc3\xa8ve\tX", "-IPTC:Keywords=a", "-IPTC:Keywords=b",
                                 "-IPTC:Keywords=a", "-XMP-xmp:Rating=9"}));
    const PictureMetadata m = ReadFileMetadata(path);
    EXPECT_EQ(m.caption, std::string(kMetadataTextLimit, 'x'));
    // Each of the two invalid bytes becomes its own U+FFFD (EF BF BD), while the control character
    // 0x01 is dropped without a trace.
    EXPECT_EQ(m.make,
              "ab\xef\xbf\xbd\xef\xbf\xbd"
              "cde");
    // Valid two-byte characters pass unchanged and the tab becomes a blank.
    EXPECT_EQ(m.model, "\xc3\xa9l\xc3\xa8ve X");
    // The second "a" is dropped and the order of first appearance is kept.
    EXPECT_EQ(m.keywords, (std::vector<std::string>{"a", "b"}));
    // A rating of 9 is discarded, not reduced to the highest valid one.
    EXPECT_FALSE(m.rating);
}

TEST(PictureMetadata, ReadOnlyWhenTheRequestAsks) {
    TempDir dir;
    for (const std::string& ext : {std::string(".jpg"), std::string(".png")}) {
        SCOPED_TRACE(ext);
        const std::string path = dir / ("r" + ext);
        ASSERT_TRUE(MakeTaggedPicture(path, {"-EXIF:Make=Nikon", "-EXIF:Model=D50"}));
        ThumbnailRequest request;
        // Captures the request by reference, so the same call gives a different result once
        // readMetadata is set below. The extension picks between the JPEG route and the decoded
        // one, and both must obey the flag.
        const auto make = [&] {
            return ext == ".jpg" ? MakeJpegThumb(path, request)
                                 : MakeDecodedThumb(PictureFormat::Png, path, request);
        };
        const std::optional<ThumbnailResult> without = make();
        ASSERT_TRUE(without);
        EXPECT_EQ(without->Metadata, PictureMetadata{});
        request.readMetadata = true;
        const std::optional<ThumbnailResult> with = make();
        ASSERT_TRUE(with);
        EXPECT_EQ(with->Metadata.make, "Nikon");
        EXPECT_EQ(with->Metadata.model, "D50");
        // Asking for metadata must not change the thumbnail itself, not even by a byte.
        EXPECT_EQ(with->Jpeg, without->Jpeg);
    }
}

TEST(CleanMetadataText, Table) {
    struct Case {
        std::string in, out;
        // Counted in bytes, not characters; rows that leave it out use the normal limit.
        size_t limit = kMetadataTextLimit;
    };
    // Runs of blanks and line breaks shrink to one blank, and those at either end go. Control
    // characters such as 0x07 and 0x7F vanish without leaving a blank. Invalid UTF-8 gives one
    // U+FFFD per byte, so the three-byte surrogate gives three. With a limit of 3, the two-byte
    // characters leave room for just one, as the second would end at byte 4, and "ab cd" is first
    // cut to "ab " and then loses its blank.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"  blanks at the ends \t", "blanks at the ends"},
        {"two\r\nlines\nand\rmore", "two lines and more"},
        {"many   \n\n  breaks", "many breaks"},
        {"bell\x07"
         "and\x7f"
         "del",
         "bellanddel"},
        {"c1 \xc2\x85"
         "next",
         "c1 next"},                                               // U+0085 is a control character
        {"\xff", "\xef\xbf\xbd"},                                  // a byte that begins nothing
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong "/"
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},          // a sequence cut short
        {"\xf0\x9f\x93\xb7 camera", "\xf0\x9f\x93\xb7 camera"},
        {"line\xe2\x80\xa8sep", "line sep"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9", 3},  // never inside a character
        {"abcdef", "abc", 3},
        {"ab cd", "ab", 3},  // a cut never ends on a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CleanMetadataText(std::string_view(c.in.data(), c.in.size()), c.limit), c.out);
    }
    // The explicit length of 7 carries the zero byte into the function; a view made from the bare
    // literal would end at "nul". The zero is removed and the text after it is kept.
    EXPECT_EQ(CleanMetadataText(std::string_view("nul\0cut", 7)), "nulcut");
}

TEST(ParseTakenTime, Table) {
    struct Case {
        const char* text;
        std::optional<TakenTime> taken;
    };
    // Colons and dashes are both accepted in a date, but not mixed. Missing seconds become 0, a
    // missing time becomes midnight, and fractions of a second are dropped. Days are checked
    // against the calendar: 29 February exists in 2024 but not in 2023, nor in 1900, which divides
    // by 100 but not by 400. Anything left over after the time makes the whole text invalid, as
    // does an offset of 25 hours.
    const std::vector<Case> cases = {
        {"2024:05:06 07:08:09", Taken(2024, 5, 6, 7, 8, 9)},
        {"2024-05-06T07:08:09+02:00", Taken(2024, 5, 6, 7, 8, 9, 120)},
        {"2024-05-06T07:08:09.123Z", Taken(2024, 5, 6, 7, 8, 9, 0)},
        {"2024-05-06T07:08", Taken(2024, 5, 6, 7, 8, 0)},
        {"2024-05-06", Taken(2024, 5, 6, 0, 0, 0)},
        {"2024:02:29 00:00:00", Taken(2024, 2, 29, 0, 0, 0)},
        {"2023:02:29 00:00:00", std::nullopt},
        {"1900:02:29 00:00:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2024:13:45 99:99:99", std::nullopt},
        {"2024:01:01 24:00:00", std::nullopt},
        {"    :  :     :  :  ", std::nullopt},
        {"2024:05:06 07:08:09junk", std::nullopt},
        {"2024-05-06T07:08:09+25:00", std::nullopt},
        {"2024:05-06 07:08:09", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTakenTime(c.text), c.taken);
    }
    // The sign covers the minutes as well: -(3 * 60 + 30) = -210.
    EXPECT_EQ(ParseTimeOffset("-03:30"), -210);
    // The colon between hours and minutes is required.
    EXPECT_EQ(ParseTimeOffset("+0200"), std::nullopt);
}

TEST(PictureMetadata, ExifAndXmpBlocksFillOnlyEmptyFields) {
    // What a camera-raw or video decoder hands over.
    PictureMetadata r;
    // Set before any block is read, so it stands for a value the decoder already found by itself.
    r.make = "Own";
    FillFromXmp(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "tiff:Make='Other' tiff:Model='M' xmp:Rating='3' xmp:CreateDate='2022-03-04T05:06:07'/>"
        "</rdf:RDF></x:xmpmeta>",
        r);
    EXPECT_EQ(r.make, "Own");
    EXPECT_EQ(r.model, "");  // make and model come as a pair
    EXPECT_EQ(r.rating, 3);
    // The XMP date names no zone, so the offset stays unset.
    EXPECT_EQ(r.taken, Taken(2022, 3, 4, 5, 6, 7));
    // Text that is not well-formed XML must be survived without an exception.
    FillFromXmp("<not xmp", r);
    // An EXIF prefix and a valid little-endian TIFF header whose directory offset is 0x7FFFFFFF,
    // far beyond these 14 bytes. The reader has to check the offset before following it.
    const std::vector<uint8_t> junk = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xff, 0xff, 0xff, 0x7f};
    FillFromExif(junk.data(), junk.size(), r);
    EXPECT_EQ(r.make, "Own");
}

}  // namespace
}  // namespace vellumar::test
