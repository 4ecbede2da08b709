// What the tests of the decoded path compare against: the thumbnail the
// shared filters make of a picture decoded by another program, and the
// thumbnail the path makes of the same file before it is JPEG-encoded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoded_thumb.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_builder.h"
#include "imaging/thumbnail_geometry.h"
#include "tests/support/format_pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

// An RGB picture (3 channels) or an RGBA one composited over white, as the
// decoded path composites; 16-bit samples are two bytes each in host order.
inline PixelBuffer OverWhiteBuffer(const RawPicture& raw, int depth = 8) {
    PixelBuffer out;
    EXPECT_TRUE(out.Allocate(raw.width, raw.height));
    const size_t pixels = static_cast<size_t>(raw.width) * raw.height;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            uint8_t v;
            if (depth == 16) {
                uint16_t s, a = 65535;
                std::memcpy(&s, &raw.bytes[2 * (i * raw.channels + c)], 2);
                if (raw.channels == 4) std::memcpy(&a, &raw.bytes[2 * (i * raw.channels + 3)], 2);
                v = OverWhite16(s, a);
            } else {
                const uint8_t s = raw.bytes[i * raw.channels + c];
                v = raw.channels == 4 ? OverWhite(s, raw.bytes[i * raw.channels + 3]) : s;
            }
            out.bytes[3 * i + c] = v;
        }
    }
    return out;
}

inline PixelBuffer ScaledReference(const PixelBuffer& picture, const ThumbnailRequest& request) {
    const ThumbnailSize size =
        FitThumbnail(picture.width, picture.height, request.boxWidth, request.boxHeight);
    PixelBuffer thumb;
    EXPECT_TRUE(thumb.Allocate(size.width, size.height));
    ScaleThumbnail(PixelBufferSource(picture), picture.width, picture.height, thumb, request.scaleQuality);
    return thumb;
}

// The decoded path's thumbnail of the file's bytes, before encoding; empty
// when the decode fails.
inline PixelBuffer PathThumbnail(PictureFormat format, const std::vector<uint8_t>& bytes,
                                 const ThumbnailRequest& request, ThumbnailResult* result = nullptr) {
    ThumbnailBuilder builder(request);
    if (!DecodePicture(format, bytes.data(), bytes.size(), builder) || !builder.Finish())
        return PixelBuffer();
    if (result) *result = builder.Result();
    PixelBuffer copy;
    EXPECT_TRUE(copy.Allocate(builder.Thumbnail().width, builder.Thumbnail().height));
    std::memcpy(copy.bytes.get(), builder.Thumbnail().bytes.get(), copy.ByteCount());
    return copy;
}

inline std::vector<uint8_t> Bytes(const std::string& path) {
    const std::string s = ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline bool SamePixels(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width == b.width && a.height == b.height && a.bytes && b.bytes &&
           std::memcmp(a.bytes.get(), b.bytes.get(), a.ByteCount()) == 0;
}

// The largest difference of a channel between two pictures of one size.
inline int MaxDifference(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width != b.width || a.height != b.height || !a.bytes || !b.bytes) return 256;
    int most = 0;
    for (size_t i = 0; i < a.ByteCount(); ++i)
        most = std::max(most, std::abs(int{a.bytes[i]} - int{b.bytes[i]}));
    return most;
}

}  // namespace vellumar::test
