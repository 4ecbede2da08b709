/*
 * Checks how a picture's format is decided from its leading bytes, from its name, and from the two
 * combined. The content checks pass byte strings straight to the sniffer, and one test goes
 * through real files in a temporary directory to cover the variant that takes a path. The name
 * checks then receive a sniffed format as an argument, so each rule is tested without a picture
 * being decoded. Near misses stand beside the accepted cases, so loosening a rule shows up as a
 * failure too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/picture_format.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

// The bytes are a std::string so that zeros can be part of a case. A row built with an explicit
// length keeps its zeros, while a plain literal ends at its first one.
struct SniffCase {
    std::string bytes;
    PictureFormat format;
};

// Builds an ISO ftyp box: size, type, major brand, a four-byte minor version and the compatible
// brands. The size counts its own four bytes, so Ftyp("heic", "mif1heic") has a 20-byte body and a
// size of 24. Only the lowest size byte is filled in, so the box must stay below 256 bytes.
std::string Ftyp(const std::string& major, const std::string& compatible) {
    const std::string body = "ftyp" + major + std::string("\0\0\0\0", 4) + compatible;
    const size_t size = body.size() + 4;
    return std::string{'\0', '\0', '\0', static_cast<char>(size)} + body;
}

TEST(PictureFormat, FirstBytesTellTheFormat) {
    // Several rows share a beginning and differ later. The major brand mif1 gives Heif or Avif
    // depending on the compatible brands, and RIFF gives WebP, Avi or Unknown depending on the
    // type at byte 8. One row opens like a little-endian TIFF but carries CR at byte 8 and must be
    // Raw. Signatures cut short, such as two bytes of a JPEG, must stay Unknown.
    const std::vector<SniffCase> cases = {
        {"\xFF\xD8\xFF\xE0", PictureFormat::Jpeg},
        {"\xFF\xD8", PictureFormat::Unknown},
        {"GIF89a..", PictureFormat::Gif},
        {"GIF87a..", PictureFormat::Gif},
        {"GIF88a..", PictureFormat::Unknown},
        {"\x89PNG\r\n\x1a\n....", PictureFormat::Png},
        {"\x89PNG\r\n", PictureFormat::Unknown},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureFormat::WebP},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), PictureFormat::Unknown},
        {std::string("II*\0\x08\0\0\0", 8), PictureFormat::Tiff},
        {std::string("MM\0*\0\0\0\x08", 8), PictureFormat::Tiff},
        {std::string("II+\0\x08\0\0\0", 8), PictureFormat::Tiff},
        {Ftyp("heic", "mif1heic"), PictureFormat::Heif},
        {Ftyp("mif1", "mif1heic"), PictureFormat::Heif},
        {Ftyp("avif", "mif1avif"), PictureFormat::Avif},
        {Ftyp("mif1", "avifmiaf"), PictureFormat::Avif},
        {Ftyp("isom", "isomavc1"), PictureFormat::IsoVideo},
        {Ftyp("qt  ", "qt  "), PictureFormat::IsoVideo},
        {Ftyp("3gp4", "3gp4isom"), PictureFormat::IsoVideo},
        {std::string("\0\0\0\x08wide\0\0\0\0mdat", 16), PictureFormat::IsoVideo},
        {std::string("\0\0\x01\0moov\0\0\0\x6cmvhd", 16), PictureFormat::IsoVideo},
        {Ftyp("crx ", "crx isom"), PictureFormat::Raw},
        {std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), PictureFormat::WebM},
        {std::string("\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska", 20),
         PictureFormat::Matroska},
        {std::string("RIFF\x10\0\0\0AVI LIST", 16), PictureFormat::Avi},
        {std::string("II*\0\x10\0\0\0CR\x02\0", 12), PictureFormat::Raw},
        {std::string("IIRO\x08\0\0\0", 8), PictureFormat::Raw},
        {std::string("IIU\0\x08\0\0\0", 8), PictureFormat::Raw},
        {"FUJIFILMCCD-RAW 0201", PictureFormat::Raw},
        {"#EXTM3U\n#EXT-X-VERSION:3\n", PictureFormat::Unknown},
        {"ffconcat version 1.0\n", PictureFormat::Unknown},
        {"BM6\0\0\0", PictureFormat::Unknown},
        {"", PictureFormat::Unknown},
    };
    for (const SniffCase& c : cases) {
        // The bytes are printed in escaped form because many rows hold zeros and control
        // characters.
        EXPECT_EQ(SniffPictureFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.format)
            << testing::PrintToString(c.bytes);
    }
}

TEST(PictureFormat, FilesAreSniffedByContentAndMissingOnesAreUnknown) {
    TempDir tmp;
    // The name says JPEG but the content is a PNG signature followed by the start of its first
    // chunk, so the result shows which of the two counts.
    WriteFile(tmp / "photo.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_EQ(SniffPictureFile(tmp / "photo.jpg"), PictureFormat::Png);
    WriteFile(tmp / "empty.png", "");
    EXPECT_EQ(SniffPictureFile(tmp / "empty.png"), PictureFormat::Unknown);
    EXPECT_EQ(SniffPictureFile(tmp / "missing.png"), PictureFormat::Unknown);
    // A directory exists but has no content to read, and it must end as Unknown just like the
    // missing file.
    EXPECT_EQ(SniffPictureFile(tmp.path()), PictureFormat::Unknown);
}

// Which files claim to be pictures (only those are broken when unreadable).
TEST(PictureFormat, WhatClaimsToBeAPicture) {
    struct Case {
        const char* name;
        PictureFormat sniffed;
        bool claims;
    };
    // Either the name or the content can make the claim: noname passes through its PNG bytes
    // alone. The last extension does not always settle it, since a.jpg.bak still claims to be a
    // picture while the sidecar IMG_1.CR2.xmp does not. Video never claims, whether or not its
    // content was recognised.
    for (const Case& c : std::vector<Case>{
             {"a.JPG", PictureFormat::Unknown, true},
             {"a.jpg.bak", PictureFormat::Unknown, true},
             {"scan.bmp", PictureFormat::Unknown, true},
             {"IMG_1.CR2", PictureFormat::Unknown, true},
             {"IMG_1.dng", PictureFormat::Unknown, true},
             {"noname", PictureFormat::Png, true},
             {"IMG_1.CR2.xmp", PictureFormat::Unknown, false},
             {"IMG_1.THM", PictureFormat::Unknown, false},
             {"clip.mp4", PictureFormat::Unknown, false},
             {"clip.mp4", PictureFormat::IsoVideo, false},
             {"clip.webm", PictureFormat::WebM, false},
             {"README", PictureFormat::Unknown, false},
         }) {
        EXPECT_EQ(ClaimsToBePicture(c.name, c.sniffed), c.claims) << c.name;
    }
    // Case is ignored and only the final extension counts, so a sidecar named after a RAW file is
    // not RAW itself.
    EXPECT_TRUE(HasRawExtension("x.Nef"));
    EXPECT_FALSE(HasRawExtension("x.nef.xmp"));
    EXPECT_FALSE(HasRawExtension("x.tif"));
}

TEST(PictureFormat, DecodedPathTakesTheNewFormatsOnly) {
    // JPEG and GIF are pictures as well, yet they belong in the second list: this predicate
    // selects a decoding route and does not ask whether something is a picture.
    for (PictureFormat f : {PictureFormat::Png, PictureFormat::WebP, PictureFormat::Tiff, PictureFormat::Heif,
                            PictureFormat::Avif, PictureFormat::Raw})
        EXPECT_TRUE(IsDecodedPathFormat(f));
    for (PictureFormat f :
         {PictureFormat::Unknown, PictureFormat::Jpeg, PictureFormat::Gif, PictureFormat::IsoVideo,
          PictureFormat::Matroska, PictureFormat::WebM, PictureFormat::Avi})
        EXPECT_FALSE(IsDecodedPathFormat(f));
    // TIFF-based RAW files are told by their names.
    EXPECT_EQ(FormatOfFile("a.NEF", PictureFormat::Tiff), PictureFormat::Raw);
    // A RAW name also decides when the content was not recognised at all.
    EXPECT_EQ(FormatOfFile("a.arw", PictureFormat::Unknown), PictureFormat::Raw);
    EXPECT_EQ(FormatOfFile("a.tif", PictureFormat::Tiff), PictureFormat::Tiff);
    // Content recognised as something other than TIFF wins over a RAW name.
    EXPECT_EQ(FormatOfFile("a.dng", PictureFormat::Png), PictureFormat::Png);
    EXPECT_EQ(FormatOfFile("a.cr2.jpg", PictureFormat::Jpeg), PictureFormat::Jpeg);
}

}  // namespace
}  // namespace vellumar::test
