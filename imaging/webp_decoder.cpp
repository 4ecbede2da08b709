#include "imaging/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

#include "imaging/orientation.h"

namespace vellumar {

namespace {

// How much of the bitstream each step of the incremental decode is given.
constexpr size_t kStepBytes = size_t{64} << 10;

struct DemuxFree {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct IncrementalFree {
    void operator()(WebPIDecoder* idec) const { WebPIDelete(idec); }
};
// Frees the decoded picture libwebp allocated into a decoder config's output.
struct OutputBufferFree {
    WebPDecBuffer* buffer;
    ~OutputBufferFree() { WebPFreeDecBuffer(buffer); }
};
struct AnimationFree {
    void operator()(WebPAnimDecoder* dec) const { WebPAnimDecoderDelete(dec); }
};

// Rows of RGB or RGBA to RGB over white, one row at a time into the sink.
void PutRows(const uint8_t* rows, int stride, bool alpha, int32_t width, int32_t from, int32_t to,
             PictureSink& sink) {
    for (int32_t y = from; y < to; ++y) {
        const uint8_t* in = rows + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* out = sink.RowFor(y);
        if (!alpha) {
            std::copy(in, in + 3 * static_cast<size_t>(width), out);
        } else {
            for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = OverWhite(in[0], in[3]);
                out[1] = OverWhite(in[1], in[3]);
                out[2] = OverWhite(in[2], in[3]);
            }
        }
        sink.RowsDone(y + 1);
    }
}

// The still picture of frame, of fullWidth x fullHeight, into sink at
// width x height: libwebp's scaled decoding reduces it on the way when the
// two differ.
bool DecodeStill(const WebPIterator& frame, int32_t fullWidth, int32_t fullHeight, int32_t width,
                 int32_t height, PictureSink& sink) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input) != VP8_STATUS_OK)
        return false;
    if (config.input.width != fullWidth || config.input.height != fullHeight) return false;
    const bool alpha = config.input.has_alpha != 0;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    if (width != fullWidth || height != fullHeight) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    // Declared first, so that the output outlives the decoder that refers to
    // it; the decoder refers to config's options too.
    const OutputBufferFree output{&config.output};
    std::unique_ptr<WebPIDecoder, IncrementalFree> idec(WebPIDecode(nullptr, 0, &config));
    if (!idec) return false;
    int32_t done = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t given = 0; status == VP8_STATUS_SUSPENDED && given < frame.fragment.size;) {
        given = std::min(frame.fragment.size, given + kStepBytes);
        status = WebPIUpdate(idec.get(), frame.fragment.bytes, given);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) break;
        int lastY = 0, w = 0, h = 0, stride = 0;
        const uint8_t* rows = WebPIDecGetRGB(idec.get(), &lastY, &w, &h, &stride);
        if (rows == nullptr || w != width || h != height) continue;
        PutRows(rows, stride, alpha, width, done, std::min(lastY, height), sink);
        done = std::max(done, std::min(lastY, height));
    }
    if (status == VP8_STATUS_OK && done == height) return true;
    // Waiting for more when every byte was given: the data ends too soon.
    sink.Failed(status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA
                    ? FailureKind::Truncated
                : status == VP8_STATUS_UNSUPPORTED_FEATURE ? FailureKind::Unsupported
                                                           : FailureKind::BadData,
                "");
    return false;
}

bool DecodeFirstFrame(const WebPData& whole, int32_t width, int32_t height, PictureSink& sink) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimationFree> dec(WebPAnimDecoderNew(&whole, &options));
    if (!dec) return false;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &canvas, &timestamp) || canvas == nullptr) return false;
    PutRows(canvas, 4 * width, true, width, 0, height, sink);
    return true;
}

std::vector<uint8_t> Chunk(const WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator chunk;
    std::vector<uint8_t> bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) {
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return bytes;
}

}  // namespace

bool DecodeWebP(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
    const WebPData whole{data, size};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&whole));
    if (!demux) {
        // A file the demuxer could read in part is one cut short.
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        const std::unique_ptr<WebPDemuxer, DemuxFree> partial(WebPDemuxPartial(&whole, &state));
        const bool cut = partial && state != WEBP_DEMUX_PARSE_ERROR && state != WEBP_DEMUX_DONE;
        sink.Failed(cut ? FailureKind::Truncated : FailureKind::BadData, "");
        return false;
    }
    const uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    if (width < 1 || height < 1) return false;
    if (width > INT32_MAX || height > INT32_MAX || static_cast<uint64_t>(width) * height > limits.maxPixels) {
        sink.TooLarge();
        return false;
    }
    PictureLayout layout;
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    if (flags & EXIF_FLAG) {
        const std::vector<uint8_t> exif = Chunk(demux.get(), "EXIF");
        layout.orientation = ExifOrientation(exif.data(), exif.size());
    }
    if (flags & ICCP_FLAG) layout.iccProfile = Chunk(demux.get(), "ICCP");
    const bool animated = (flags & ANIMATION_FLAG) != 0;
    WebPIterator frame;
    if (!animated && !WebPDemuxGetFrame(demux.get(), 1, &frame)) return false;
    if (!animated) {
        // A still picture may be decoded reduced; the first frame of an
        // animation is composed at its full size.
        const StoredSize least = sink.UsefulSize(layout.width, layout.height, layout.orientation);
        if (least.width >= 1 && least.height >= 1 &&
            (least.width < layout.width || least.height < layout.height)) {
            layout.fullWidth = layout.width;
            layout.fullHeight = layout.height;
            layout.width = std::min(least.width, layout.width);
            layout.height = std::min(least.height, layout.height);
        }
    }
    // Decoded whole: the output picture (RGBA at most), and for an animation
    // the canvas and the frame being composed onto it.
    const uint64_t decoderBytes =
        animated ? uint64_t{8} * width * height
                 : uint64_t{4} * static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height);
    if (!sink.Afford(layout.width, layout.height, decoderBytes)) {
        if (!animated) WebPDemuxReleaseIterator(&frame);
        sink.TooLarge();
        return false;
    }
    bool ok = false;
    if (sink.Begin(layout)) {
        ok = animated ? DecodeFirstFrame(whole, layout.width, layout.height, sink)
                      : DecodeStill(frame, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    layout.width, layout.height, sink);
    }
    if (!animated) WebPDemuxReleaseIterator(&frame);
    return ok;
}

}  // namespace vellumar
