#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/orientation.h"
#include "tests/imaging/decoded_reference.h"

namespace vellumar::test {
namespace {

// The stored picture that orientation o displays as upright: stored pixel
// (x, y) is shown at the upright position the orientation names.
RawPicture StoredFor(const RawPicture& upright, int o) {
    const bool swap = o >= 5;
    RawPicture stored;
    stored.width = swap ? upright.height : upright.width;
    stored.height = swap ? upright.width : upright.height;
    stored.channels = 3;
    stored.bytes.resize(upright.bytes.size());
    const int w = stored.width, h = stored.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            switch (o) {
                case 2:
                    dx = w - 1 - x;
                    break;
                case 3:
                    dx = w - 1 - x, dy = h - 1 - y;
                    break;
                case 4:
                    dy = h - 1 - y;
                    break;
                case 5:
                    dx = y, dy = x;
                    break;
                case 6:
                    dx = h - 1 - y, dy = x;
                    break;
                case 7:
                    dx = h - 1 - y, dy = w - 1 - x;
                    break;
                case 8:
                    dx = y, dy = w - 1 - x;
                    break;
                default:
                    break;
            }
            for (int c = 0; c < 3; ++c)
                stored.bytes[3 * (static_cast<size_t>(y) * w + x) + c] =
                    upright.bytes[3 * (static_cast<size_t>(dy) * upright.width + dx) + c];
        }
    }
    return stored;
}

// All eight orientations, stored as they would be and tagged: the thumbnail
// and the sizes are those of the upright picture, exactly (the picture is
// turned before it is scaled), for every filter.
TEST(Orientation, EveryOrientationGivesTheUprightThumbnail) {
    const RawPicture upright = PhotoPixels(97, 61);
    for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
        ThumbnailRequest request;
        request.boxWidth = 40;
        request.boxHeight = 40;
        request.scaleQuality = quality;
        const PixelBuffer expected = PathThumbnail(PictureFormat::Png, EncodePng(upright), request);
        ASSERT_TRUE(expected.bytes);
        for (int o = 1; o <= 8; ++o) {
            PngExtras extras;
            extras.exif = ExifWithOrientation(o);
            ThumbnailResult result;
            const PixelBuffer thumb =
                PathThumbnail(PictureFormat::Png, EncodePng(StoredFor(upright, o), extras), request, &result);
            EXPECT_TRUE(SamePixels(thumb, expected)) << "orientation " << o << " quality " << quality;
            EXPECT_EQ(result.PictureWidth, 97) << o;
            EXPECT_EQ(result.PictureHeight, 61) << o;
            EXPECT_EQ(result.ThumbnailWidth, 40) << o;
            EXPECT_EQ(result.ThumbnailHeight, 25) << o;
        }
    }
}

void PutLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A simple WebP file (one image chunk) remade as an extended one with an EXIF chunk.
std::vector<uint8_t> WebPWithExif(const std::vector<uint8_t>& simple, int width, int height,
                                  const std::vector<uint8_t>& exif) {
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    PutLittle(body, 10, 4);
    body.insert(body.end(), {0x08, 0, 0, 0});  // EXIF flag
    PutLittle(body, static_cast<uint32_t>(width - 1), 3);
    PutLittle(body, static_cast<uint32_t>(height - 1), 3);
    body.insert(body.end(), simple.begin() + 12, simple.end());
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    PutLittle(body, static_cast<uint32_t>(exif.size()), 4);
    body.insert(body.end(), exif.begin(), exif.end());
    if (exif.size() % 2) body.push_back(0);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    PutLittle(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// WebP's EXIF chunk and TIFF's Orientation tag turn their pictures as PNG's
// eXIf does: a sideways-stored lossless picture gives the upright thumbnail.
TEST(Orientation, WebPAndTiffPicturesAreTurnedUpright) {
    TempDir tmp;
    const RawPicture upright = PhotoPixels(97, 61);
    const ThumbnailRequest request;
    const PixelBuffer expected = PathThumbnail(PictureFormat::Png, EncodePng(upright), request);
    WriteNetpbm(tmp / "stored.ppm", StoredFor(upright, 6));
    ASSERT_EQ(RunTool({"convert", tmp / "stored.ppm", "-define", "webp:lossless=true", tmp / "stored.webp"}),
              0);
    ASSERT_EQ(RunTool({"convert", tmp / "stored.ppm", "-orient", "RightTop", tmp / "stored.tif"}), 0);
    const std::vector<uint8_t> webp =
        WebPWithExif(Bytes(tmp / "stored.webp"), 61, 97, ExifWithOrientation(6));
    ThumbnailResult result;
    EXPECT_TRUE(SamePixels(PathThumbnail(PictureFormat::WebP, webp, request, &result), expected));
    EXPECT_EQ(result.PictureWidth, 97);
    EXPECT_TRUE(SamePixels(PathThumbnail(PictureFormat::Tiff, Bytes(tmp / "stored.tif"), request, &result),
                           expected));
    EXPECT_EQ(result.PictureWidth, 97);
    EXPECT_EQ(result.PictureHeight, 61);
}

TEST(Orientation, ExifBlocksOfEveryKind) {
    std::vector<uint8_t> little = ExifWithOrientation(6);
    EXPECT_EQ(ExifOrientation(little.data(), little.size()), 6);
    // The same block with the JPEG segment's prefix.
    std::vector<uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
    prefixed.resize(6 + little.size());
    std::copy(little.begin(), little.end(), prefixed.begin() + 6);
    EXPECT_EQ(ExifOrientation(prefixed.data(), prefixed.size()), 6);
    // Big-endian: "MM", 42, IFD at 8, one entry 0x0112 SHORT 1 value 8.
    const std::vector<uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                      0,   0,   0, 1,  0, 8, 0, 0, 0, 0, 0,    0,    0, 0};
    EXPECT_EQ(ExifOrientation(big.data(), big.size()), 8);
    for (int bad : {0, 9, 255}) {
        const std::vector<uint8_t> block = ExifWithOrientation(bad);
        EXPECT_EQ(ExifOrientation(block.data(), block.size()), 1) << bad;
    }
    // Cut inside the entry, garbage, nothing.
    EXPECT_EQ(ExifOrientation(little.data(), 14), 1);
    const std::vector<uint8_t> garbage(64, 0xA5);
    EXPECT_EQ(ExifOrientation(garbage.data(), garbage.size()), 1);
    EXPECT_EQ(ExifOrientation(nullptr, 0), 1);
}

}  // namespace
}  // namespace vellumar::test
