// The JPEG path's EXIF orientation and ICC profile: pairs made with jpegtran
// from one upright picture, and profiles put into APP2 segments.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/jpeg_thumb.h"
#include "tests/imaging/decoded_reference.h"
#include "tests/support/pictures.h"
#include "tests/support/plain_jpeg.h"

namespace vellumar::test {
namespace {

// The JPEG file with one more segment right after its SOI marker.
std::vector<uint8_t> WithSegment(const std::vector<uint8_t>& jpeg, uint8_t marker,
                                 const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<uint8_t> WithOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = ExifWithOrientation(orientation);
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return WithSegment(jpeg, 0xE1, app1);
}

PixelBuffer JpegThumbnail(const std::vector<uint8_t>& jpeg, const ThumbnailRequest& request,
                          ThumbnailResult* result = nullptr) {
    ThumbnailBuilder builder(request);
    if (!BuildJpegThumbnail(jpeg.data(), jpeg.size(), builder)) return PixelBuffer();
    if (result) *result = builder.Result();
    PixelBuffer copy;
    EXPECT_TRUE(copy.Allocate(builder.Thumbnail().width, builder.Thumbnail().height));
    std::memcpy(copy.bytes.get(), builder.Thumbnail().bytes.get(), copy.ByteCount());
    return copy;
}

// The jpegtran transform that stores an upright picture so that orientation
// o shows it upright again.
std::vector<std::string> StoringTransform(int o) {
    switch (o) {
        case 2:
            return {"-flip", "horizontal"};
        case 3:
            return {"-rotate", "180"};
        case 4:
            return {"-flip", "vertical"};
        case 5:
            return {"-transpose"};
        case 6:
            return {"-rotate", "270"};
        case 7:
            return {"-transverse"};
        case 8:
            return {"-rotate", "90"};
        default:
            return {};
    }
}

// Each orientation's sideways-stored photo, made losslessly from the upright
// one, scales to the upright photo's thumbnail pixels within 3 levels (the
// decoder's rounding is not the same for turned blocks), with the displayed
// sizes, for every filter.
TEST(JpegOrientation, SidewaysStoredPhotosMatchTheUprightOne) {
    TempDir tmp;
    const std::string upright = tmp / "upright.jpg";
    WriteJpeg(upright, 320, 208, {});
    const std::vector<uint8_t> uprightBytes = Bytes(upright);
    for (int o = 2; o <= 8; ++o) {
        const std::string stored = tmp / ("stored" + std::to_string(o) + ".jpg");
        std::vector<std::string> argv{"jpegtran", "-perfect", "-copy", "none"};
        const std::vector<std::string> transform = StoringTransform(o);
        argv.insert(argv.end(), transform.begin(), transform.end());
        argv.insert(argv.end(), {"-outfile", stored, upright});
        ASSERT_EQ(RunTool(argv), 0) << o;
        const std::vector<uint8_t> tagged = WithOrientation(Bytes(stored), o);
        for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
            ThumbnailRequest request;
            request.scaleQuality = quality;
            ThumbnailResult result;
            const PixelBuffer thumb = JpegThumbnail(tagged, request, &result);
            const PixelBuffer expected = JpegThumbnail(uprightBytes, request);
            EXPECT_LE(MaxDifference(thumb, expected), 3) << "orientation " << o << " quality " << quality;
            EXPECT_EQ(result.PictureWidth, 320) << o;
            EXPECT_EQ(result.PictureHeight, 208) << o;
            EXPECT_EQ(result.ThumbnailWidth, 100) << o;
            EXPECT_EQ(result.ThumbnailHeight, 65) << o;
        }
        // Without its tag, the stored photo is thumbnailed as stored.
        ThumbnailResult plain;
        ASSERT_TRUE(JpegThumbnail(Bytes(stored), {}, &plain).bytes);
        EXPECT_EQ(plain.PictureWidth, o >= 5 ? 208 : 320) << o;
    }
}

// Orientation 1, an EXIF block without orientation and an sRGB profile give
// exactly the thumbnail of the same picture with no metadata at all.
TEST(JpegOrientation, UprightAndSrgbPicturesKeepTheirThumbnailBytes) {
    TempDir tmp;
    const std::string path = tmp / "plain.jpg";
    WriteJpeg(path, 200, 150, {});
    const std::vector<uint8_t> plain = Bytes(path);
    const std::optional<ThumbnailResult> expected = MakeJpegThumb(path, {});
    ASSERT_TRUE(expected);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::vector<uint8_t> icc(size);
    cmsSaveProfileToMem(srgb, icc.data(), &size);
    cmsCloseProfile(srgb);
    std::vector<uint8_t> app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    app2.insert(app2.end(), icc.begin(), icc.end());
    std::vector<uint8_t> noOrientation = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                                          8,   0,   0,   0,   0, 0, 0,   0,   0,  0};
    for (const std::vector<uint8_t>& variant :
         {WithOrientation(plain, 1), WithSegment(plain, 0xE1, noOrientation),
          WithSegment(plain, 0xE2, app2)}) {
        const std::string file = tmp / "variant.jpg";
        WriteFile(file, variant);
        const std::optional<ThumbnailResult> made = MakeJpegThumb(file, {});
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Jpeg, expected->Jpeg);
    }
}

// A wide-gamut profile in APP2 converts the JPEG's pixels to sRGB, as Little
// CMS converts a plain decode of the same file.
TEST(JpegOrientation, WideGamutProfileIsConvertedToSrgb) {
    TempDir tmp;
    const std::string path = tmp / "wide.jpg";
    WriteJpeg(path, 200, 150, {});
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {
        {0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};  // Adobe RGB (1998)
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.19921875);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE adobe = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(adobe, nullptr, &size);
    std::vector<uint8_t> icc(size);
    cmsSaveProfileToMem(adobe, icc.data(), &size);
    std::vector<uint8_t> app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    app2.insert(app2.end(), icc.begin(), icc.end());
    const std::vector<uint8_t> tagged = WithSegment(Bytes(path), 0xE2, app2);

    PixelBuffer decoded;
    PlainJpegDecode(tagged.data(), tagged.size(), [&](size_t w, size_t h) {
        EXPECT_TRUE(decoded.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h)));
        return PlainJpegRows{decoded.bytes.get(), h};
    });
    // The profile as the file holds it (its numbers rounded to the ICC encoding).
    cmsHPROFILE stored = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(stored, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(t, decoded.bytes.get(), decoded.bytes.get(), static_cast<cmsUInt32Number>(200 * 150));
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(stored);
    cmsCloseProfile(adobe);
    cmsFreeToneCurve(gamma);

    const ThumbnailRequest request;
    const PixelBuffer thumb = JpegThumbnail(tagged, request);
    EXPECT_TRUE(SamePixels(thumb, ScaledReference(decoded, request)));
    EXPECT_GT(MaxDifference(thumb, JpegThumbnail(Bytes(path), request)), 5);
}

}  // namespace
}  // namespace vellumar::test
