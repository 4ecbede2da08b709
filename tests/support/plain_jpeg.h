// The yardstick JPEG decode: libjpeg-turbo asked plainly for the full-size RGB
// picture with the settings Vellumar's own decoder uses (JDCT_IFAST), rows in
// bands of up to 16 as libjpeg hands them out. The benches time Vellumar
// against it; the tests compare Vellumar's rows with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vellumar::test {

// Where a plain decode writes its rows: rows of 3 * width bytes each; row y
// goes to pixels + (y % rows) * 3 * width. A band of 16 rows reused, or
// the whole picture (rows == height).
struct PlainJpegRows {
    uint8_t* pixels = nullptr;
    size_t rows = 0;
};

// Decodes the JPEG bytes, asking place(width, height) once for where the rows
// go (after the header is read, before any row is decoded). libjpeg's standard
// error handler is used: a damaged file ends the program, as a yardstick may.
void PlainJpegDecode(const uint8_t* data, size_t size,
                     const std::function<PlainJpegRows(size_t width, size_t height)>& place);

}  // namespace vellumar::test
