/*
 * Gets a picture out of a camera raw file with LibRaw, by the cheaper way first. The embedded
 * preview is used when it has the RAW's shape and is large enough for the wanted box; otherwise
 * the sensor data is demosaiced at half size. A preview is checked before the sink hears of it,
 * because once Begin has been called there is no second attempt. One deadline, set when the decode
 * object is built, covers LibRaw's work on both ways, and LibRaw reports progress and data errors
 * through callbacks that point at that object's members.
 */
#include "imaging/raw_decoder.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "imaging/pixel_buffer.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar {

namespace {

using Clock = std::chrono::steady_clock;

// LibRaw's flip (bit 0 mirrors the columns, bit 1 the rows, bit 2 swaps the
// axes first) as the EXIF orientation that shows the stored picture the same.
int OrientationOfFlip(int flip) {
    // Flip 5 (columns mirrored after the axes are swapped) gives orientation 8, flip 6 gives 6. A
    // value outside 0..7 counts as upright.
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// A JPEG preview decoded whole, so that a damaged one can still give way to
// the demosaic before the sink has seen a row.
class HeldPicture : public JpegRowSink {
  public:
    bool Begin(int32_t width, int32_t height) override { return picture.Allocate(width, height); }
    uint8_t* RowFor(int32_t y) override { return picture.Row(y); }
    // Compared with the height afterwards, to tell whether each row was really decoded.
    void RowsDone(int32_t rows) override { done = rows; }
    bool WantsMetadata() const override { return true; }
    // Only the profile is kept. The preview's own EXIF is ignored, as its orientation is taken
    // from the RAW's flip.
    void Metadata(const uint8_t*, size_t, const uint8_t* icc, size_t iccSize) override {
        if (icc != nullptr) profile.assign(icc, icc + iccSize);
    }

    PixelBuffer picture;
    std::vector<uint8_t> profile;
    int32_t done = 0;
};

// Copies finished pixels into the sink's rows one at a time. rowBytes is the distance between rows
// in the source, and pixels must hold layout.height such rows.
bool Hand(const uint8_t* pixels, size_t rowBytes, PictureLayout layout, PictureSink& sink) {
    if (!sink.Begin(layout)) return false;
    for (int32_t y = 0; y < layout.height; ++y) {
        std::memcpy(sink.RowFor(y), pixels + static_cast<size_t>(y) * rowBytes,
                    3 * static_cast<size_t>(layout.width));
        sink.RowsDone(y + 1);
    }
    return true;
}

// Memory from dcraw_make_mem_image has to go back through LibRaw's own function, not delete.
struct MemImageFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// LibRaw met the end of the file (or damaged data) inside the sensor data:
// what it could not read is left as it was in memory, so the picture is
// refused rather than shown with bytes that differ from run to run.
void DataError(void* data, const char*, int) { *static_cast<bool*>(data) = true; }

// LibRaw calls this at its stages of work; data is the deadline of the running RawDecode.
int Progress(void* data, LibRaw_progress, int, int) {
    return Clock::now() >= *static_cast<const Clock::time_point*>(data) ? 1 : 0;  // non-zero cancels
}

// One decode of one file. LibRaw holds pointers to deadline_ and dataError_ while it runs, so the
// object must stay where it is for the length of Run.
class RawDecode {
  public:
    RawDecode(const DecodeLimits& limits, const RawOptions& options)
        : raw_(std::make_unique<LibRaw>(0)),
          limits_(limits),
          options_(options),
          deadline_(Clock::now() + std::chrono::milliseconds(std::max<int64_t>(options.timeLimitMs, 1))) {}

    bool Run(const uint8_t* data, size_t size, PictureSink& sink, RawRendering* rendering) {
        raw_->set_progress_handler(Progress, &deadline_);
        raw_->set_dataerror_handler(DataError, &dataError_);  // and nothing on standard error
        // LibRaw reads from this buffer during the later unpack steps too, so data must outlive
        // them.
        if (raw_->open_buffer(const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS) return false;
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        if (sizes.width < 1 || sizes.height < 1) return false;
        // Kept as opened: the demosaic at half size changes LibRaw's sizes.
        width_ = sizes.width;
        height_ = sizes.height;
        flip_ = sizes.flip;
        // Both sizes count: the raw size includes the sensor's margins and can be larger than the
        // visible picture.
        if (static_cast<uint64_t>(sizes.raw_width) * sizes.raw_height > limits_.maxPixels ||
            static_cast<uint64_t>(sizes.width) * sizes.height > limits_.maxPixels) {
            sink.TooLarge();
            return false;
        }
        if (Preview(sink)) {
            if (rendering != nullptr) *rendering = RawRendering::Preview;
            return true;
        }
        if (previewBegun_) return false;  // the sink has rows of the preview
        if (!Demosaic(sink)) return false;
        if (rendering != nullptr) *rendering = RawRendering::Demosaic;
        return true;
    }

  private:
    // The preview's stored size is of use: the RAW's shape, and at least the
    // wanted size once turned as the RAW is.
    bool PreviewFits(int32_t width, int32_t height) const {
        if (width < 1 || height < 1) return false;
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits_.maxPixels) return false;
        const double shape = static_cast<double>(width) / height;
        const double rawShape = static_cast<double>(width_) / height_;
        // A RAW of 6000 x 4000 has shape 1.5. A 1620 x 1080 preview matches it, while 1600 x 1200
        // is 11 percent off and is refused, as it would show a cropped or padded view.
        if (std::abs(shape / rawShape - 1.0) > 0.02) return false;
        // Without a box to fill, a preview of the right shape will do at any size.
        if (options_.boxWidth < 1 || options_.boxHeight < 1) return true;
        const bool swapped = (flip_ & 4) != 0;
        const ThumbnailSize thumb =
            swapped ? FitThumbnail(height_, width_, options_.boxWidth, options_.boxHeight)
                    : FitThumbnail(width_, height_, options_.boxWidth, options_.boxHeight);
        // The thumbnail is upright but the preview is as stored, so the sides are crossed when the
        // flip swaps the axes. For a thumbnail of 171 x 256 the stored preview then needs a width
        // of at least 256 and a height of at least 171.
        return (swapped ? height : width) >= thumb.width && (swapped ? width : height) >= thumb.height;
    }

    // For a preview, which is stored unturned: the sizes are the stored ones and the sink is told
    // the orientation. Demosaic builds its own layout, since its picture is already upright.
    PictureLayout LayoutFor(int32_t width, int32_t height) const {
        PictureLayout layout;
        layout.width = width;
        layout.height = height;
        layout.fullWidth = width_;
        layout.fullHeight = height_;
        layout.orientation = OrientationOfFlip(flip_);
        return layout;
    }

    bool Preview(PictureSink& sink) {
        if (raw_->unpack_thumb() != LIBRAW_SUCCESS || dataError_) return false;
        const libraw_thumbnail_t& thumb = raw_->imgdata.thumbnail;
        if (thumb.thumb == nullptr || thumb.tlength == 0) return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(thumb.thumb);
        if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
            // The length must cover 3 bytes per pixel before Hand reads them: 160 x 120 needs
            // 57600.
            if (thumb.tcolors != 3 || !PreviewFits(thumb.twidth, thumb.theight) ||
                static_cast<uint64_t>(thumb.tlength) < 3ull * thumb.twidth * thumb.theight)
                return false;
            // Set before Hand, so that even a refused Begin keeps Run from going on to the
            // demosaic, which would call Begin on the same sink again.
            previewBegun_ = true;
            return Hand(bytes, 3 * static_cast<size_t>(thumb.twidth), LayoutFor(thumb.twidth, thumb.theight),
                        sink);
        }
        if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG) return false;
        HeldPicture held;
        JpegDecodeLimits jpegLimits;
        jpegLimits.maxPixels = limits_.maxPixels;
        // The rows done must reach the full height, because the buffer starts uninitialised and a
        // row left out would show arbitrary bytes.
        if (!DecodeJpegRows(bytes, thumb.tlength, held, jpegLimits) || held.done != held.picture.height ||
            !PreviewFits(held.picture.width, held.picture.height))
            return false;
        PictureLayout layout = LayoutFor(held.picture.width, held.picture.height);
        layout.iccProfile = std::move(held.profile);
        previewBegun_ = true;
        return Hand(held.picture.bytes.get(), held.picture.RowBytes(), std::move(layout), sink);
    }

    bool Demosaic(PictureSink& sink) {
        libraw_output_params_t& params = raw_->imgdata.params;
        // Half size makes one pixel of each 2 x 2 block of the sensor's colour filter, without
        // interpolation: 6000 x 4000 becomes 3000 x 2000. The parameters must be set before
        // dcraw_process reads them.
        params.half_size = 1;
        params.output_bps = 8;
        params.output_color = 1;  // sRGB
        params.use_camera_wb = 1;
        // The flag is tested beside the return codes, as LibRaw may call the data error handler
        // and still report success.
        if (raw_->unpack() != LIBRAW_SUCCESS || dataError_ || raw_->dcraw_process() != LIBRAW_SUCCESS ||
            dataError_)
            return false;
        int error = 0;
        const std::unique_ptr<libraw_processed_image_t, MemImageFree> image(
            raw_->dcraw_make_mem_image(&error));
        if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
            (image->colors != 3 && image->colors != 1) || image->width < 1 || image->height < 1)
            return false;
        const int32_t width = image->width;
        const int32_t height = image->height;
        // The rows are read without padding, so the block must hold width * height * colors bytes.
        if (static_cast<uint64_t>(image->data_size) <
            static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * image->colors)
            return false;
        // LibRaw has turned the picture upright; its full size is turned alike.
        const bool swapped = (flip_ & 4) != 0;
        // The orientation keeps its default of 1, or the picture would be turned twice. With flip
        // 6, a 6000 x 4000 RAW comes out as 2000 x 3000 and its full size is given as 4000 x 6000.
        PictureLayout layout;
        layout.width = width;
        layout.height = height;
        layout.fullWidth = swapped ? height_ : width_;
        layout.fullHeight = swapped ? width_ : height_;
        if (image->colors == 3) return Hand(image->data, 3 * static_cast<size_t>(width), layout, sink);
        if (!sink.Begin(layout)) return false;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = image->data + static_cast<size_t>(y) * width;
            uint8_t* out = sink.RowFor(y);
            // A single-colour picture has one byte per pixel, repeated here for red, green and
            // blue.
            for (int32_t x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
            sink.RowsDone(y + 1);
        }
        return true;
    }

    std::unique_ptr<LibRaw> raw_;
    const DecodeLimits limits_;
    const RawOptions options_;
    // Read by Progress through a pointer, so it is a member rather than a local of the
    // constructor.
    Clock::time_point deadline_;
    int32_t width_ = 0;  // the picture as stored, before the orientation
    int32_t height_ = 0;
    int flip_ = 0;
    bool previewBegun_ = false;
    // Set by DataError from inside LibRaw's calls, and not cleared between the preview and the
    // demosaic.
    bool dataError_ = false;
};

}  // namespace

bool DecodeRaw(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits,
               const RawOptions& options, RawRendering* rendering) {
    // Set first, so that a caller sees None after any failure; Run changes it only on success.
    if (rendering != nullptr) *rendering = RawRendering::None;
    if (data == nullptr || size == 0) return false;
    return RawDecode(limits, options).Run(data, size, sink, rendering);
}

}  // namespace vellumar
