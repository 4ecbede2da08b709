// Small DNG files for the tests, written with libtiff: a 16-bit CFA picture
// (RGGB) whose top half is red and bottom half blue, with or without an
// embedded preview (an RGB bitmap or a JPEG) whose top half is green.
#pragma once

#include <string>

namespace vellumar::test {

enum class DngPreview { None, Bitmap, Jpeg };

struct DngLayout {
    int width = 128;  // of the CFA picture, as stored
    int height = 96;
    int orientation = 1;  // the TIFF orientation tag
    DngPreview preview = DngPreview::None;
    int previewWidth = 120;
    int previewHeight = 90;
};

// Writes the DNG file; false when libtiff cannot.
bool WriteDng(const std::string& path, const DngLayout& layout);

}  // namespace vellumar::test
