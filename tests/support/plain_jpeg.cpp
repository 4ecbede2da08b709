/*
 * Decodes a JPEG held in memory into rows that the caller owns. The place callback learns the
 * output size and answers with a buffer, which is then filled from top to bottom and may be
 * shorter than the picture.
 */
#include "tests/support/plain_jpeg.h"

#include <algorithm>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace vellumar::test {

void PlainJpegDecode(const uint8_t* data, size_t size,
                     const std::function<PlainJpegRows(size_t width, size_t height)>& place) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header fills in default decoding settings, so overrides belong between it and
    // jpeg_start_decompress.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
    const PlainJpegRows out = place(cinfo.output_width, cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        // With 16 rows, scanline 20 lands in row 4; rows must not be zero.
        for (JDIMENSION k = 0; k < count; ++k)
            rows[k] = out.pixels + ((cinfo.output_scanline + k) % out.rows) * rowBytes;
        // May deliver fewer than count rows, so the loop goes by output_scanline.
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace vellumar::test
