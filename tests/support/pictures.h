// Pictures made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellumar::test {

struct JpegOptions {
    int quality = 90;
    bool progressive = false;
    bool grayscale = false;
};

// A photo-like JPEG file's bytes: smooth gradients with some texture, so that
// it compresses like a photograph rather than like a flat colour.
std::vector<uint8_t> MakeJpeg(int width, int height, JpegOptions options = {});

// Writes MakeJpeg's bytes to path.
void WriteJpeg(const std::string& path, int width, int height, JpegOptions options = {});

}  // namespace vellumar::test
