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

}  // namespace
}  // namespace vellumar::test
