// HEIF and AVIF pictures that the container turns (irot), mirrors (imir) or
// crops (clap) decode as displayed, at the displayed size: files made with
// libheif's encoder, one for every orientation and for a crop, checked
// against the source turned by the EXIF rules the orientation values share.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/heif_decoder.h"
#include "imaging/orientation.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"
#include "tests/support/format_pictures.h"

// x265, which libheif's HEVC encoder loads, keeps blocks for the life of the
// process that libheif never hands back (x265_cleanup is not called): the
// leak checker is told of them, and only of them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace vellumar {
namespace {

// The whole picture a decoder hands over.
class WholeSink : public PictureSink {
  public:
    bool Begin(const PictureLayout& layout) override {
        orientation = layout.orientation;
        return picture.Allocate(layout.width, layout.height);
    }
    uint8_t* RowFor(int32_t y) override { return picture.Row(y); }
    void RowsDone(int32_t) override {}
    PixelBuffer picture;
    int orientation = 0;
};

heif_error AppendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// picture encoded by libheif with codec, the container told to show it with
// orientation (libheif writes irot/imir for it); an odd size makes a clap
// crop of the padded coded picture. Empty when libheif has no such encoder.
std::vector<uint8_t> EncodeHeif(const test::RawPicture& picture, heif_compression_format codec,
                                int orientation) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), codec, &rawEncoder).code != heif_error_Ok) return {};
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    heif_image* rawImage = nullptr;
    if (heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &rawImage)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, picture.width, picture.height, 8).code !=
        heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(plane + static_cast<ptrdiff_t>(y) * stride,
                    picture.bytes.data() + static_cast<size_t>(y) * picture.width * 3,
                    static_cast<size_t>(picture.width) * 3);
    std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    options->image_orientation = static_cast<heif_orientation>(orientation);
    options->macOS_compatibility_workaround = 0;  // a crop as clap, not as a grid
    if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), options.get(), nullptr).code !=
        heif_error_Ok)
        return {};
    std::vector<uint8_t> bytes;
    heif_writer writer{1, AppendBytes};
    if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return {};
    return bytes;
}

bool HasBox(const std::vector<uint8_t>& bytes, const char* type) {
    const std::string text(bytes.begin(), bytes.end());
    return text.find(type) != std::string::npos;
}

// The source as the orientation shows it.
PixelBuffer Displayed(const test::RawPicture& source, int orientation) {
    UprightPicture upright;
    EXPECT_TRUE(upright.Start(source.width, source.height, orientation));
    for (int y = 0; y < source.height; ++y)
        upright.PlaceRow(y, source.bytes.data() + static_cast<size_t>(y) * source.width * 3);
    const PixelBuffer& shown = upright.Picture();
    PixelBuffer copy;
    EXPECT_TRUE(copy.Allocate(shown.width, shown.height));
    for (int32_t y = 0; y < shown.height; ++y)
        std::memcpy(copy.Row(y), shown.Row(y), static_cast<size_t>(shown.width) * 3);
    return copy;
}

double MeanDifference(const PixelBuffer& a, const PixelBuffer& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < 3 * a.width; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    return sum / (3.0 * a.width * a.height);
}

TEST(HeifTransforms, EveryOrientationAndCropDecodesAsDisplayed) {
    struct Codec {
        heif_compression_format format;
        const char* name;
    };
    int encoded = 0;
    for (const Codec codec : {Codec{heif_compression_HEVC, "HEIC"}, Codec{heif_compression_AV1, "AVIF"}}) {
        // 64 x 48 needs no padding; 61 x 45 does for HEVC, and the container crops it back.
        for (const auto& [width, height] : {std::pair{64, 48}, std::pair{61, 45}}) {
            const test::RawPicture source = test::PhotoPixels(width, height);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(testing::Message() << codec.name << " " << width << "x" << height
                                                << " orientation " << orientation);
                const std::vector<uint8_t> bytes = EncodeHeif(source, codec.format, orientation);
                if (bytes.empty()) continue;
                ++encoded;
                if (orientation == 6 || orientation == 8) EXPECT_TRUE(HasBox(bytes, "irot"));
                if (orientation == 2 || orientation == 4) EXPECT_TRUE(HasBox(bytes, "imir"));
                if (width % 2 != 0 && codec.format == heif_compression_HEVC)
                    EXPECT_TRUE(HasBox(bytes, "clap"));
                WholeSink sink;
                ASSERT_TRUE(DecodeHeif(bytes.data(), bytes.size(), sink));
                EXPECT_EQ(sink.orientation, 1) << "turned by the decoder, not again by the builder";
                const PixelBuffer expected = Displayed(source, orientation);
                ASSERT_EQ(sink.picture.width, expected.width);
                ASSERT_EQ(sink.picture.height, expected.height);
                EXPECT_LT(MeanDifference(sink.picture, expected), 6.0);
            }
        }
    }
    if (encoded == 0) GTEST_SKIP() << "libheif has neither an HEVC nor an AV1 encoder here";
}

}  // namespace
}  // namespace vellumar
