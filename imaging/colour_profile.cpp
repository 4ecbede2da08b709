/*
 * Decides whether an embedded ICC profile already amounts to sRGB and, if it does not, builds a
 * Little CMS transform that converts 8-bit RGB rows. Both entry points open the bytes through the
 * same helper and share one sRGB test, so they agree on which profiles need no conversion. The
 * profiles are closed once the transform exists, while the transform lives as long as its
 * SrgbConversion.
 */
#include "imaging/colour_profile.h"

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <string>

namespace vellumar {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile OpenProfile(const std::vector<uint8_t>& icc) {
    // The size goes to Little CMS as a 32-bit number, so the cast below would cut a larger one
    // short.
    if (icc.empty() || icc.size() > UINT32_MAX) return Profile();
    return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

std::string Description(cmsHPROFILE profile) {
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

bool CloseXyz(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag) {
    // The tag data belongs to the profiles and must not be freed here. A missing tag counts as a
    // mismatch.
    const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, tag));
    if (x == nullptr || y == nullptr) return false;
    return std::fabs(x->X - y->X) < 0.002 && std::fabs(x->Y - y->Y) < 0.002 && std::fabs(x->Z - y->Z) < 0.002;
}

bool CloseCurve(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag) {
    const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, tag));
    if (x == nullptr || y == nullptr) return false;
    // Compares the curves at 17 evenly spaced inputs: 0, 1/16, 2/16 and so on up to 1.
    for (int i = 0; i <= 16; ++i) {
        const float v = static_cast<float>(i) / 16;
        if (std::fabs(cmsEvalToneCurveFloat(x, v) - cmsEvalToneCurveFloat(y, v)) > 0.002f) return false;
    }
    return true;
}

// An AToB0 lookup table rules out a match by values, since it can take precedence over the
// colorants and curves compared here.
bool IsSrgb(cmsHPROFILE profile) {
    if (Description(profile).find("sRGB") != std::string::npos) return true;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return false;
    // A matrix-shaper profile with sRGB's colorants and curves converts as sRGB does.
    return CloseXyz(profile, srgb.get(), cmsSigRedColorantTag) &&
           CloseXyz(profile, srgb.get(), cmsSigGreenColorantTag) &&
           CloseXyz(profile, srgb.get(), cmsSigBlueColorantTag) &&
           CloseXyz(profile, srgb.get(), cmsSigMediaWhitePointTag) &&
           CloseCurve(profile, srgb.get(), cmsSigRedTRCTag) &&
           CloseCurve(profile, srgb.get(), cmsSigGreenTRCTag) &&
           CloseCurve(profile, srgb.get(), cmsSigBlueTRCTag) && !cmsIsTag(profile, cmsSigAToB0Tag);
}

}  // namespace

bool IsSrgbProfile(const std::vector<uint8_t>& icc) {
    const Profile profile = OpenProfile(icc);
    return profile && IsSrgb(profile.get());
}

std::unique_ptr<SrgbConversion> SrgbConversion::ForProfile(const std::vector<uint8_t>& icc) {
    const Profile profile = OpenProfile(icc);
    // The rows hold three bytes per pixel, so a profile of another colour space, such as CMYK,
    // cannot describe them.
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData || IsSrgb(profile.get())) return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    cmsHTRANSFORM transform = cmsCreateTransform(profile.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    if (transform == nullptr) return nullptr;
    return std::unique_ptr<SrgbConversion>(new SrgbConversion(transform));
}

SrgbConversion::~SrgbConversion() { cmsDeleteTransform(transform_); }

void SrgbConversion::ConvertRow(uint8_t* rgb, int32_t width) const {
    // The cast would turn a negative width into a huge pixel count.
    if (width > 0) cmsDoTransform(transform_, rgb, rgb, static_cast<cmsUInt32Number>(width));
}

}  // namespace vellumar
