/*
 * Synthesises a JPEG in memory, one scanline at a time, through libjpeg's compressor. The noise
 * generator starts from the same constant on every call, so equal sizes and options give equal
 * pixels. The standard libjpeg error handler is installed, so an encoding error, such as a zero
 * width or height, ends the process instead of throwing.
 */
#include "tests/support/pictures.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vellumar::test {

std::vector<uint8_t> MakeJpeg(int width, int height, JpegOptions options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    const int components = options.grayscale ? 1 : 3;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = options.grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space, so that must be set before, and resets quality and scan layout, so
    // those choices must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    uint32_t noise = 12345;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Gives -8 to 7, from bits 16 to 19 because the lowest bits of such a generator repeat
            // quickly. The first pixel gets 4, so its red, green and blue are 4, 44 and 124, or 57
            // in grayscale.
            const int grain = static_cast<int>((noise >> 16) & 15) - 8;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            const int r = static_cast<int>(200 * fx + 30 * std::sin(fy * 17)) + grain;
            const int g = static_cast<int>(180 * fy + 40 * std::cos(fx * 11)) + grain;
            const int b = static_cast<int>(120 + 80 * std::sin((fx + fy) * 7)) + grain;
            // Red can reach about -37 at the left edge, which a bare cast would wrap to a bright
            // 219.
            auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            if (components == 1) {
                row[x] = clamp((r + g + b) / 3);
            } else {
                row[3 * x] = clamp(r);
                row[3 * x + 1] = clamp(g);
                row[3 * x + 2] = clamp(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // outSize is final only after jpeg_finish_compress. libjpeg allocated the buffer with malloc
    // and jpeg_destroy_compress leaves it alone, hence the copy and the free.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

void WriteJpeg(const std::string& path, int width, int height, JpegOptions options) {
    WriteFile(path, MakeJpeg(width, height, options));
}

}  // namespace vellumar::test
