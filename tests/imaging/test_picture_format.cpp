#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/picture_format.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

struct SniffCase {
    std::string bytes;
    PictureFormat format;
};

std::string Ftyp(const std::string& major, const std::string& compatible) {
    const std::string body = "ftyp" + major + std::string("\0\0\0\0", 4) + compatible;
    const size_t size = body.size() + 4;
    return std::string{'\0', '\0', '\0', static_cast<char>(size)} + body;
}

TEST(PictureFormat, FirstBytesTellTheFormat) {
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
        {Ftyp("isom", "isomavc1"), PictureFormat::Unknown},
        {Ftyp("qt  ", "qt  "), PictureFormat::Unknown},
        {"BM6\0\0\0", PictureFormat::Unknown},
        {"", PictureFormat::Unknown},
    };
    for (const SniffCase& c : cases) {
        EXPECT_EQ(SniffPictureFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.format)
            << testing::PrintToString(c.bytes);
    }
}

TEST(PictureFormat, FilesAreSniffedByContentAndMissingOnesAreUnknown) {
    TempDir tmp;
    WriteFile(tmp / "photo.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_EQ(SniffPictureFile(tmp / "photo.jpg"), PictureFormat::Png);
    WriteFile(tmp / "empty.png", "");
    EXPECT_EQ(SniffPictureFile(tmp / "empty.png"), PictureFormat::Unknown);
    EXPECT_EQ(SniffPictureFile(tmp / "missing.png"), PictureFormat::Unknown);
    EXPECT_EQ(SniffPictureFile(tmp.path()), PictureFormat::Unknown);
}

TEST(PictureFormat, DecodedPathTakesTheNewFormatsOnly) {
    for (PictureFormat f : {PictureFormat::Png, PictureFormat::WebP, PictureFormat::Tiff, PictureFormat::Heif,
                            PictureFormat::Avif})
        EXPECT_TRUE(IsDecodedPathFormat(f));
    for (PictureFormat f : {PictureFormat::Unknown, PictureFormat::Jpeg, PictureFormat::Gif})
        EXPECT_FALSE(IsDecodedPathFormat(f));
}

}  // namespace
}  // namespace vellumar::test
