#include "imaging/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vellumar {

namespace {

struct ContextFree {
    void operator()(heif_context* ctx) const { heif_context_free(ctx); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Tells the sink why libheif stopped, and fails.
bool Fail(PictureSink& sink, const heif_error& error) {
    const FailureKind kind =
        error.subcode == heif_suberror_End_of_data ? FailureKind::Truncated
        : error.code == heif_error_Unsupported_feature || error.code == heif_error_Unsupported_filetype
            ? FailureKind::Unsupported
            : FailureKind::BadData;
    sink.Failed(kind, error.message != nullptr ? error.message : "");
    return false;
}

// a x b has the proportions of c x d, within a pixel.
bool SameProportions(int64_t a, int64_t b, int64_t c, int64_t d) {
    return std::abs(a * d - b * c) <= std::max(c, d);
}

// A thumbnail item decoded in place of the picture, and the picture's own
// size as displayed that it stands for.
struct ThumbnailStandIn {
    std::unique_ptr<heif_image, ImageRelease> image;
    bool alpha = false, premultiplied = false;
    int fullWidth = 0, fullHeight = 0;
};

// The smallest thumbnail item of primary that, decoded (turned as the file
// says), has the proportions of the picture's coded size, as it is or turned
// a quarter, and is at least what the sink needs for the picture of that
// size and smaller than it; none otherwise. The picture's displayed size is
// known only once it is decoded (the container may turn it), so each
// candidate is decoded to be judged; a file has one or two, and they are small.
ThumbnailStandIn UsefulThumbnail(const heif_image_handle* primary, int codedWidth, int codedHeight,
                                 const PictureSink& sink, const heif_decoding_options* options) {
    ThumbnailStandIn best;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count < 1) return best;
    const StoredSize asCoded = sink.UsefulSize(codedWidth, codedHeight, 1);
    const StoredSize turned = sink.UsefulSize(codedHeight, codedWidth, 1);
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* found = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[static_cast<size_t>(i)], &found).code !=
            heif_error_Ok)
            continue;
        const std::unique_ptr<heif_image_handle, HandleRelease> handle(found);
        const bool alpha = heif_image_handle_has_alpha_channel(found) != 0;
        heif_image* decoded = nullptr;
        const heif_error error =
            heif_decode_image(found, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
        std::unique_ptr<heif_image, ImageRelease> image(decoded);
        if (error.code != heif_error_Ok || !image ||
            heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
            continue;
        const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
        int fullWidth = 0, fullHeight = 0;
        if (SameProportions(w, h, codedWidth, codedHeight) && w >= asCoded.width && h >= asCoded.height &&
            w < codedWidth && h < codedHeight) {
            fullWidth = codedWidth, fullHeight = codedHeight;
        } else if (SameProportions(w, h, codedHeight, codedWidth) && w >= turned.width &&
                   h >= turned.height && w < codedHeight && h < codedWidth) {
            fullWidth = codedHeight, fullHeight = codedWidth;
        } else {
            continue;
        }
        if (best.image && w >= heif_image_get_width(best.image.get(), heif_channel_interleaved)) continue;
        best.image = std::move(image);
        best.alpha = alpha;
        best.premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(found) != 0;
        best.fullWidth = fullWidth;
        best.fullHeight = fullHeight;
    }
    return best;
}

}  // namespace

bool DecodeHeif(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
    // libheif registers its decoders once, here, whichever thread comes first;
    // they stay for the life of the program.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    if (!initialised) return false;
    std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
    if (!ctx) return false;
    // Every worker decodes a picture of its own: libheif's own threads (one
    // per tile of a grid) would multiply each worker's memory and cores.
    heif_context_set_max_decoding_threads(ctx.get(), 1);
    // No side may be longer than the pixel limit allows for a square picture,
    // the same bound libheif then holds the picture's tiles and items to.
    const double side = std::floor(std::sqrt(static_cast<double>(limits.maxPixels)));
    heif_context_set_maximum_image_size_limit(ctx.get(), static_cast<int>(std::clamp(side, 1.0, 65535.0)));
    const heif_error read = heif_context_read_from_memory_without_copy(ctx.get(), data, size, nullptr);
    if (read.code == heif_error_Memory_allocation_error ||
        (read.code != heif_error_Ok && read.subcode == heif_suberror_Security_limit_exceeded)) {
        sink.TooLarge();
        return false;
    }
    if (read.code != heif_error_Ok) return Fail(sink, read);
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &primary).code != heif_error_Ok) return false;
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    // The handle's size may be the coded one, before the container's turn
    // (irot), mirror (imir) and crop (clap): the picture's size is the
    // decoded image's. Turning keeps the pixel count, a crop only lowers it,
    // so the limit holds for either.
    const int codedWidth = heif_image_handle_get_width(handle.get());
    const int codedHeight = heif_image_handle_get_height(handle.get());
    if (codedWidth < 1 || codedHeight < 1) return false;
    if (static_cast<uint64_t>(codedWidth) * static_cast<uint64_t>(codedHeight) > limits.maxPixels) {
        sink.TooLarge();
        return false;
    }
    bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;

    PictureLayout layout;
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        layout.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (layout.iccProfile.empty() ||
            heif_image_handle_get_raw_color_profile(handle.get(), layout.iccProfile.data()).code !=
                heif_error_Ok)
            layout.iccProfile.clear();
    }

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) return false;
    options->ignore_transformations = 0;
    // A thumbnail item large enough for what the sink needs is decoded in
    // the picture's place.
    ThumbnailStandIn standIn;
    const StoredSize least = sink.UsefulSize(codedWidth, codedHeight, 1);
    if (least.width < codedWidth || least.height < codedHeight)
        standIn = UsefulThumbnail(handle.get(), codedWidth, codedHeight, sink, options.get());
    heif_image* decodedImage = nullptr;
    heif_error decodedError{heif_error_Ok, heif_suberror_Unspecified, ""};
    if (standIn.image) {
        decodedImage = standIn.image.release();
        alpha = standIn.alpha;
        premultiplied = standIn.premultiplied;
        layout.fullWidth = standIn.fullWidth;
        layout.fullHeight = standIn.fullHeight;
    } else {
        // Decoded whole: the codec's planes (up to 4:4:4 at 16 bits) and the
        // interleaved picture made from them.
        const uint64_t decoderBytes =
            static_cast<uint64_t>(codedWidth) * static_cast<uint64_t>(codedHeight) * (6 + (alpha ? 4 : 3));
        if (!sink.Afford(codedWidth, codedHeight, decoderBytes)) {
            sink.TooLarge();
            return false;
        }
        decodedError = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB,
                                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                         options.get());
    }
    const std::unique_ptr<heif_image, ImageRelease> image(decodedImage);
    if (decodedError.code == heif_error_Memory_allocation_error ||
        (decodedError.code != heif_error_Ok &&
         decodedError.subcode == heif_suberror_Security_limit_exceeded)) {
        sink.TooLarge();
        return false;
    }
    if (decodedError.code != heif_error_Ok) return Fail(sink, decodedError);
    if (!image) return false;
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (width < 1 || height < 1 ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits.maxPixels ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return false;
    layout.width = width;
    layout.height = height;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || stride < width * (alpha ? 4 : 3)) return false;

    if (!sink.Begin(layout)) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = plane + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* out = sink.RowFor(y);
        if (!alpha) {
            std::copy(in, in + 3 * static_cast<size_t>(width), out);
        } else {
            for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                for (int c = 0; c < 3; ++c)
                    out[c] = premultiplied ? static_cast<uint8_t>(std::min(255, in[c] + 255 - in[3]))
                                           : OverWhite(in[c], in[3]);
            }
        }
        sink.RowsDone(y + 1);
    }
    return true;
}

}  // namespace vellumar
