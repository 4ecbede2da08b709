// Colour management: pixels of a picture with an embedded ICC profile other
// than sRGB are converted to sRGB with Little CMS, so that the thumbnail
// (which carries no profile) shows the colours a colour-managed browser shows
// for the picture. Pictures without a profile, or with an sRGB one, are left
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellumar {

class SrgbConversion {
  public:
    // The conversion from the picture's profile to sRGB (relative
    // colorimetric intent, black point compensation off), or none when the
    // profile is empty, cannot be read, is not an RGB profile, or is sRGB.
    static std::unique_ptr<SrgbConversion> ForProfile(const std::vector<uint8_t>& icc);

    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // Converts width RGB pixels in place.
    void ConvertRow(uint8_t* rgb, int32_t width) const;

  private:
    explicit SrgbConversion(void* transform) : transform_(transform) {}
    void* transform_;  // cmsHTRANSFORM
};

// True when the profile describes sRGB: its description names it, or its
// primaries, white point and tone curves are sRGB's.
bool IsSrgbProfile(const std::vector<uint8_t>& icc);

}  // namespace vellumar
