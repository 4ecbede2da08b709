#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "imaging/colour_profile.h"
#include "tests/imaging/decoded_reference.h"

namespace vellumar::test {
namespace {

std::vector<uint8_t> SavedProfile(cmsHPROFILE profile, const char* description) {
    if (description != nullptr) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A wide-gamut RGB profile: Display P3's primaries, D65, gamma 2.2.
std::vector<uint8_t> WideProfile(const char* description = "Wide test") {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const std::vector<uint8_t> bytes =
        SavedProfile(cmsCreateRGBProfile(&white, &primaries, curves), description);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// The source pixels converted to sRGB by Little CMS here, independently of
// the path: the profile read from its bytes, the whole picture at once.
PixelBuffer ConvertedToSrgb(const RawPicture& raw, const std::vector<uint8_t>& icc) {
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    PixelBuffer out = OverWhiteBuffer(raw);
    cmsDoTransform(t, out.bytes.get(), out.bytes.get(), static_cast<cmsUInt32Number>(raw.width * raw.height));
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return out;
}

TEST(ColourProfile, WideGamutPictureIsConvertedToSrgb) {
    const RawPicture raw = PhotoPixels(150, 100);
    PngExtras extras;
    extras.icc = WideProfile();
    ThumbnailRequest request;
    request.scaleQuality = BestFloat;
    const PixelBuffer thumb = PathThumbnail(PictureFormat::Png, EncodePng(raw, extras), request);
    EXPECT_TRUE(SamePixels(thumb, ScaledReference(ConvertedToSrgb(raw, extras.icc), request)));
    // And the conversion is not nothing: the unconverted thumbnail differs.
    EXPECT_GT(MaxDifference(thumb, ScaledReference(OverWhiteBuffer(raw), request)), 10);
}

// No profile, an sRGB profile (by its colorants or by its name) and a profile
// that is not RGB at all leave the pixels alone.
TEST(ColourProfile, SrgbAndUnusableProfilesLeaveThePixelsAlone) {
    const RawPicture raw = PhotoPixels(150, 100);
    const ThumbnailRequest request;
    const PixelBuffer plain = PathThumbnail(PictureFormat::Png, EncodePng(raw), request);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const std::vector<std::vector<uint8_t>> profiles = {
        SavedProfile(cmsCreate_sRGBProfile(), "a profile"),
        WideProfile("sRGB IEC61966-2.1"),
        SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma), "grey"),
        std::vector<uint8_t>(200, 7),
    };
    cmsFreeToneCurve(gamma);
    for (size_t i = 0; i < profiles.size(); ++i) {
        PngExtras extras;
        extras.icc = profiles[i];
        EXPECT_TRUE(SamePixels(PathThumbnail(PictureFormat::Png, EncodePng(raw, extras), request), plain))
            << i;
    }
    EXPECT_TRUE(IsSrgbProfile(profiles[0]));
    EXPECT_FALSE(IsSrgbProfile(WideProfile()));
    EXPECT_EQ(SrgbConversion::ForProfile(profiles[3]), nullptr);
}

// Each format's profile reaches the conversion: ImageMagick converts an sRGB
// picture into the wide profile and embeds it (WebP ICCP chunk, TIFF ICC tag,
// HEIF colour profile), and the thumbnail is back near the sRGB picture's,
// far from what the same pixels give when the profile is ignored.
TEST(ColourProfile, EveryFormatCarriesItsProfileToTheConversion) {
    TempDir tmp;
    const RawPicture raw = PhotoPixels(150, 100);
    WriteNetpbm(tmp / "source.ppm", raw);
    WriteFile(tmp / "wide.icc", WideProfile());
    WriteFile(tmp / "srgb.icc", SavedProfile(cmsCreate_sRGBProfile(), nullptr));
    const ThumbnailRequest request;
    const PixelBuffer original = ScaledReference(OverWhiteBuffer(raw), request);
    // The first profile is assigned, the second converted to; libheif's
    // encoder takes the PNG's profile into the HEIF file.
    const std::vector<std::string> toWide = {"convert",        tmp / "source.ppm", "-profile",
                                             tmp / "srgb.icc", "-profile",         tmp / "wide.icc"};
    struct Case {
        PictureFormat format;
        const char* file;
        std::vector<std::string> argv;
        int near;  // the most a channel may differ from the sRGB picture's; -1: lossy
    };
    auto with = [&](std::vector<std::string> options, const char* file) {
        std::vector<std::string> argv = toWide;
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(tmp / file);
        return argv;
    };
    const std::vector<Case> cases = {
        {PictureFormat::Png, "wide.png", with({}, "wide.png"), 8},
        {PictureFormat::WebP, "wide.webp", with({"-define", "webp:lossless=true"}, "wide.webp"), 8},
        {PictureFormat::Tiff, "wide.tif", with({}, "wide.tif"), 8},
        {PictureFormat::Heif,
         "wide.heic",
         {"heif-enc", "-q", "95", tmp / "wide.png", "-o", tmp / "wide.heic"},
         -1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunTool(c.argv), 0) << c.file;
        const std::vector<uint8_t> bytes = Bytes(tmp / c.file);
        const PixelBuffer thumb = PathThumbnail(c.format, bytes, request);
        if (c.near >= 0) {
            EXPECT_LE(MaxDifference(thumb, original), c.near) << c.file;
        } else {
            // Lossy: against libheif's own decode converted here, exactly.
            ASSERT_EQ(RunTool({"heif-convert", tmp / c.file, tmp / "decoded.png"}), 0);
            const PixelBuffer decoded =
                ConvertedToSrgb(DecodeWithConvert(tmp / "decoded.png", false), WideProfile());
            EXPECT_TRUE(SamePixels(thumb, ScaledReference(decoded, request))) << c.file;
        }
        // Without the profile the same pixels are washed out.
        const std::string stripped = tmp / (std::string("stripped-") + c.file);
        ASSERT_EQ(RunTool({"convert", tmp / c.file, "+profile", "*", stripped}), 0);
        EXPECT_GT(MaxDifference(PathThumbnail(c.format, Bytes(stripped), request), original), 10) << c.file;
    }
}

}  // namespace
}  // namespace vellumar::test
