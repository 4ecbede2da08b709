// Pictures of the formats read by the decoded path, made by the tests: raw
// pixels, PNG files written with libspng, files converted with ImageMagick's
// convert (and other command-line tools), and their independent decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumar::test {

// width * height * channels samples, rows from the top.
struct RawPicture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> bytes;
};

// Photo-like RGB pixels (gradients and grain); with alpha, a fourth channel
// that runs from transparent on the left to opaque on the right.
RawPicture PhotoPixels(int width, int height, bool alpha = false);

// A photo-like scene of RGB pixels that a reduced decode is hard on: soft
// gradients with grain, overlaid with sharp-edged discs, thin stripes of a
// few pixels' period and one-pixel lines, placed by seed.
RawPicture PhotoScene(int width, int height, uint32_t seed = 1);

// Writes an 8-bit RGB picture as a binary PPM (channels 3) or PAM (channels 4).
void WriteNetpbm(const std::string& path, const RawPicture& picture);

struct PngExtras {
    std::vector<uint8_t> exif;  // the eXIf chunk, a TIFF header onwards
    std::vector<uint8_t> icc;   // the iCCP chunk's profile
};

// An 8-bit RGB or RGBA PNG file of picture, written with libspng.
std::vector<uint8_t> EncodePng(const RawPicture& picture, const PngExtras& extras = {});

// Runs a program (looked up on PATH) with argv, its output discarded; its exit status.
int RunTool(const std::vector<std::string>& argv);

// True when the program can be run (for tools that only some tests need).
bool HaveTool(const std::string& program);

// The picture at path as ImageMagick decodes it, 8 or 16 bits per sample
// (16-bit samples in host order, two bytes each), with alpha when asked.
RawPicture DecodeWithConvert(const std::string& path, bool alpha, int depth = 8);

// An EXIF block, the TIFF header onwards, holding only the orientation.
std::vector<uint8_t> ExifWithOrientation(int orientation);

}  // namespace vellumar::test
