/*
 * Writes small DNG pictures through libtiff. WriteDng puts the camera tags into the first
 * directory, which holds the preview when one is wanted and the CFA picture otherwise. The preview
 * reserves a sub-directory slot that the next directory written fills, so it has to come before
 * the CFA data. Within a directory, the layout tags are set before the first scanline. A failure
 * skips the remaining steps, but the file is still closed.
 */
#include "tests/support/dng_files.h"

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace vellumar::test {

namespace {

void WriteCameraTags(TIFF* tiff, int orientation) {
    static const uint8_t kVersion[4] = {1, 4, 0, 0};
    // TIFFSetField is variadic, so the compiler cannot check its arguments: this tag takes just
    // its four bytes, while the colour matrix and the neutral below need a count first.
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, kVersion);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, kVersion);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_MAKE, "Test");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Camera");
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, kIdentity);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    // Equal values ask for no white balance gain between the channels, which keeps the red and
    // blue halves clearly apart.
    static const float kNeutral[3] = {1, 1, 1};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, kNeutral);
}

bool WriteCfa(TIFF* tiff, const DngLayout& layout) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // CFA
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The whole picture goes into one strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.height);
    static const uint16_t kDim[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, kDim);
    static const uint8_t kPattern[4] = {0, 1, 1, 2};  // R G / G B
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, kPattern);
    // Samples take 16 bits but count as full at 4095, so the bright value 3500 below is about 85
    // percent of white.
    const uint32_t white = 4095;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<size_t>(layout.width));
    for (int y = 0; y < layout.height; ++y) {
        const bool top = y < layout.height / 2;
        for (int x = 0; x < layout.width; ++x) {
            // Even rows alternate red and green, odd rows green and blue: y=1, x=0 gives 2 (green)
            // and y=1, x=1 gives 3 (blue).
            const int site = (y % 2) * 2 + (x % 2);  // 0 red, 1 and 2 green, 3 blue
            // Green stays at 600 throughout while red and blue swap levels at half height. With 96
            // rows, a red site holds 3500 in row 0 and 200 in row 48.
            row[static_cast<size_t>(x)] = site == 0   ? (top ? 3500 : 200)
                                          : site == 3 ? (top ? 200 : 3500)
                                                      : 600;
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

bool WritePreview(TIFF* tiff, const DngLayout& layout) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.previewWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.previewHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (layout.preview == DngPreview::Jpeg) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        // Rows are handed over as RGB, and libtiff converts them to the YCbCr declared above.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);  // each strip a whole JPEG stream, as cameras write
        // Strips of subsampled JPEG data need a height that is a multiple of 16. Rounding up keeps
        // the picture in one strip: 90 rows give (105 / 16) * 16 = 96.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, ((layout.previewHeight + 15) / 16) * 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.previewHeight);
    }
    // The zero is a placeholder: libtiff stores the next directory written as a sub-directory and
    // puts its offset here.
    uint64_t subIfd[1] = {0};
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, subIfd);
    std::vector<uint8_t> row(3 * static_cast<size_t>(layout.previewWidth));
    for (int y = 0; y < layout.previewHeight; ++y) {
        const bool top = y < layout.previewHeight / 2;
        for (int x = 0; x < layout.previewWidth; ++x) {
            row[3 * static_cast<size_t>(x)] = 40;
            // Green on top and dark grey below, unlike the red and blue of the CFA picture, so a
            // test can tell from the colours which of the two was decoded.
            row[3 * static_cast<size_t>(x) + 1] = top ? 210 : 40;
            row[3 * static_cast<size_t>(x) + 2] = 40;
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

}  // namespace

bool WriteDng(const std::string& path, const DngLayout& layout) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return false;
    WriteCameraTags(tiff, layout.orientation);
    bool written = true;
    if (layout.preview != DngPreview::None) {
        // The preview is the first directory, the CFA picture its sub-directory.
        written = WritePreview(tiff, layout) && TIFFWriteDirectory(tiff) != 0;
    }
    // The short circuit leaves the CFA picture out once the preview has failed.
    written = written && WriteCfa(tiff, layout) && TIFFWriteDirectory(tiff) != 0;
    TIFFClose(tiff);
    return written;
}

}  // namespace vellumar::test
