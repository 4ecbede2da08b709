/*
 * Decodes one representative frame of a video with FFmpeg and passes it to a PictureSink as RGB
 * rows. Both public functions fill a Source, from a file descriptor or from memory, and Decode
 * runs a PosterDecode over it, which goes through Open, Poster and Deliver in that order. FFmpeg
 * gets its bytes through ReadPacket and Seek, which share the Source's position. One deadline, set
 * when the PosterDecode is constructed, bounds the work, and when a step fails Failure works out
 * the reason from the recorded read error, the size flag and the clock.
 */
#include "imaging/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/pixel_buffer.h"

namespace vellumar {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadBufferBytes = 64 * 1024;

// The bytes FFmpeg reads: a file descriptor read at offsets, or memory.
struct Source {
    // Used only when data is null. The descriptor belongs to the caller, and nothing in Source
    // closes it.
    int fd = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0;
    // The next byte to read, moved by both ReadPacket and Seek. It may lie past size, in which
    // case the next read reports the end.
    int64_t position = 0;
    int readError = 0;  // the errno value of a failed read
};

// Returns the number of bytes delivered, which may be fewer than wanted, or a negative AVERROR.
// The end is reported as AVERROR_EOF and not as 0, which FFmpeg does not accept as an end of file
// from a read callback.
int ReadPacket(void* opaque, uint8_t* buffer, int wanted) {
    Source& source = *static_cast<Source*>(opaque);
    if (source.position >= source.size) return AVERROR_EOF;
    const int64_t count = std::min<int64_t>(wanted, source.size - source.position);
    if (source.data != nullptr) {
        std::memcpy(buffer, source.data + source.position, static_cast<size_t>(count));
        source.position += count;
        return static_cast<int>(count);
    }
    ssize_t got;
    do {
        // pread takes its own offset and leaves the descriptor's alone, so the lseek that measured
        // the file need not be undone. A call interrupted by a signal is simply repeated.
        got = ::pread(source.fd, buffer, static_cast<size_t>(count), source.position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Kept because FFmpeg is handed only a general EIO: Failure uses it to tell a failing disk
        // from damaged bytes, and the path version of DecodeVideoPoster passes it on.
        source.readError = errno;
        return AVERROR(EIO);
    }
    // The file has become shorter than it was when measured; what was read so far is all there is.
    if (got == 0) return AVERROR_EOF;
    source.position += got;
    return static_cast<int>(got);
}

// Moves the read position without touching the file. With size 1000 and position 200, SEEK_CUR
// with 50 gives 250 and SEEK_END with -100 gives 900. A negative result is refused and leaves the
// position as it was.
int64_t Seek(void* opaque, int64_t offset, int whence) {
    Source& source = *static_cast<Source*>(opaque);
    // AVSEEK_FORCE is a flag FFmpeg may add to whence, so it is masked off before the comparison.
    // AVSEEK_SIZE asks for the length and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return source.size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += source.position;
            break;
        case SEEK_END:
            offset += source.size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    source.position = offset;
    return offset;
}

// Every other file or URL a demuxer asks for (a playlist's entries, a
// reference to another file) is refused.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Has the form of FFmpeg's interrupt callback, where a result other than 0 aborts a blocking
// operation. PosterDecode also calls it directly between its own steps.
int TimeIsUp(void* opaque) { return Clock::now() >= *static_cast<const Clock::time_point*>(opaque) ? 1 : 0; }

// The demuxers FFmpeg may use for each container.
const char* DemuxerFor(PictureFormat container) {
    switch (container) {
        case PictureFormat::IsoVideo:
            return "mov";
        case PictureFormat::Matroska:
        case PictureFormat::WebM:
            return "matroska";
        case PictureFormat::Avi:
            return "avi";
        default:
            // Open stops on null before it asks for a whitelist, so a format that is not listed
            // here never reaches FFmpeg.
            return nullptr;
    }
}

// These are the full name lists by which FFmpeg registers the demuxers that DemuxerFor finds by a
// single name. The two switches must cover the same containers, or an input would be chosen and
// then refused by its own whitelist.
const char* WhitelistFor(PictureFormat container) {
    switch (container) {
        case PictureFormat::IsoVideo:
            return "mov,mp4,m4a,3gp,3g2,mj2";
        case PictureFormat::Matroska:
        case PictureFormat::WebM:
            return "matroska,webm";
        case PictureFormat::Avi:
            return "avi";
        default:
            return "";
    }
}

struct FormatClose {
    void operator()(AVFormatContext* fmt) const { avformat_close_input(&fmt); }
};
struct IoFree {
    void operator()(AVIOContext* io) const {
        // Frees the buffer the context holds now and not the one first allocated, since FFmpeg may
        // have replaced it. avio_context_free leaves the buffer alone, so it has to go first.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* sws) const { sws_freeContext(sws); }
};

// The EXIF orientation that shows the stored frame as the display matrix
// says: its rotation in quarter turns, mirrored when the matrix flips.
int OrientationOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Without a complete 3 by 3 matrix the frame is shown as stored, which is orientation 1.
    if (side == nullptr || size < 9 * sizeof(int32_t)) return 1;
    int32_t matrix[9];
    std::memcpy(matrix, side, sizeof matrix);
    const double counterClockwise = av_display_rotation_get(matrix);
    // FFmpeg gives NaN for a matrix that has no usable scale, and rounding that would have no
    // meaning.
    if (std::isnan(counterClockwise)) return 1;
    // Degrees clockwise, to the nearest quarter turn.
    const long quarter = std::lround(-counterClockwise / 90.0);
    // The remainder of a negative number is negative in C++, so 4 is added to bring the index into
    // 0 to 3. A matrix read as 90 degrees counterclockwise gives quarter -1, turns 3 and,
    // unmirrored, orientation 8; one read as -90 gives turns 1 and orientation 6.
    const int turns = static_cast<int>(((quarter % 4) + 4) % 4);
    // A negative determinant of the matrix's upper left 2 by 2 part means a flip. The entries are
    // 16.16 fixed point, where 1.0 is 65536, so even 1.0 times 1.0 is 2^32 and needs the 64-bit
    // product.
    const bool mirrored =
        static_cast<int64_t>(matrix[0]) * matrix[4] - static_cast<int64_t>(matrix[1]) * matrix[3] < 0;
    static constexpr int kUpright[4] = {1, 6, 3, 8};
    static constexpr int kMirrored[4] = {2, 7, 4, 5};
    return mirrored ? kMirrored[turns] : kUpright[turns];
}

// Only the first audio stream counts, and a file without one passes the audio test. Containers
// other than IsoVideo and WebM give false, whatever their codecs.
bool BrowserPlays(PictureFormat container, const AVFormatContext* fmt, int videoIndex) {
    const AVCodecID video = fmt->streams[videoIndex]->codecpar->codec_id;
    AVCodecID audio = AV_CODEC_ID_NONE;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio = fmt->streams[i]->codecpar->codec_id;
            break;
        }
    if (container == PictureFormat::IsoVideo) {
        // An MP4 (or M4V) file, not a QuickTime one: its major brand is not "qt  ".
        const AVDictionaryEntry* brand = av_dict_get(fmt->metadata, "major_brand", nullptr, 0);
        // A file that names no major brand is taken for QuickTime, and so is not reported as
        // playable.
        const bool quickTime = brand == nullptr || std::strncmp(brand->value, "qt", 2) == 0;
        return !quickTime && video == AV_CODEC_ID_H264 &&
               (audio == AV_CODEC_ID_NONE || audio == AV_CODEC_ID_AAC);
    }
    if (container == PictureFormat::WebM)
        return (video == AV_CODEC_ID_VP8 || video == AV_CODEC_ID_VP9 || video == AV_CODEC_ID_AV1) &&
               (audio == AV_CODEC_ID_NONE || audio == AV_CODEC_ID_OPUS || audio == AV_CODEC_ID_VORBIS);
    return false;
}

// One decode of one source, meant for a single Run. It keeps a reference to the Source, which must
// outlive it, and owns the FFmpeg objects through its unique_ptr members, so each early return
// frees whatever had been set up by then.
class PosterDecode {
  public:
    // The clock starts here, so opening and probing count against the limit. A limit of zero or
    // less becomes 1 ms.
    PosterDecode(Source& source, PictureFormat container, const VideoLimits& limits)
        : source_(source),
          container_(container),
          limits_(limits),
          deadline_(Clock::now() + std::chrono::milliseconds(std::max<int64_t>(limits.timeLimitMs, 1))) {}

    bool Run(PictureSink& sink, VideoFacts* facts) {
        if (!Open()) return false;
        AVFrame* frame = Poster();
        if (frame == nullptr) return false;
        return Deliver(frame, sink, facts);
    }

    // Call it only after Run has failed. A read error comes first, since it can make FFmpeg report
    // damage as well. The clock is read anew here, so a failure noticed at or after the deadline
    // counts as TooLarge whichever step gave up; a sink that refused in time comes out as
    // BadBytes.
    DecodeFailure Failure() const {
        if (source_.readError != 0) return DecodeFailure::ReadError;
        return tooLarge_ || Clock::now() >= deadline_ ? DecodeFailure::TooLarge : DecodeFailure::BadBytes;
    }

  private:
    // Builds the chain from reader to demuxer to decoder, leaving stream_, videoIndex_, codec_,
    // frame_ and packet_ ready for Poster. Nothing is decoded for the poster yet.
    bool Open() {
        const char* demuxer = DemuxerFor(container_);
        if (demuxer == nullptr) return false;
        const AVInputFormat* input = av_find_input_format(demuxer);
        if (input == nullptr) return false;
        // Must come from av_malloc, because FFmpeg may free or replace it. Until
        // avio_alloc_context succeeds this function owns it; afterwards io_ does.
        auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferBytes));
        if (buffer == nullptr) return false;
        io_.reset(avio_alloc_context(buffer, kReadBufferBytes, 0, &source_, ReadPacket, nullptr, Seek));
        if (!io_) {
            av_free(buffer);
            return false;
        }
        AVFormatContext* fmt = avformat_alloc_context();
        if (fmt == nullptr) return false;
        // The reader, the refusing open callback, the interrupt callback and the whitelists must
        // be in place before avformat_open_input, which already reads and probes.
        // AVFMT_FLAG_CUSTOM_IO keeps FFmpeg from closing the reader, which io_ frees.
        fmt->pb = io_.get();
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->io_open = RefuseOpen;
        fmt->interrupt_callback = AVIOInterruptCB{TimeIsUp, &deadline_};
        // Copied with av_strdup since the format context frees its whitelist strings itself.
        fmt->format_whitelist = av_strdup(WhitelistFor(container_));
        fmt->protocol_whitelist = av_strdup("file");
        AVDictionary* options = nullptr;
        // No external data references of a MOV file are followed.
        av_dict_set(&options, "enable_drefs", "0", 0);
        const int opened = avformat_open_input(&fmt, nullptr, input, &options);
        // The open leaves the options it did not use in the dictionary, so it is freed whether or
        // not the open succeeded.
        av_dict_free(&options);
        if (opened < 0) return false;  // fmt is freed by the failed open
        // Ownership is taken only now: a failed open has already freed the context, and holding it
        // earlier would free it twice.
        fmt_.reset(fmt);
        if (avformat_find_stream_info(fmt_.get(), nullptr) < 0 || TimeIsUp(&deadline_)) return false;
        const AVCodec* decoder = nullptr;
        videoIndex_ = av_find_best_stream(fmt_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (videoIndex_ < 0 || decoder == nullptr) return false;
        stream_ = fmt_->streams[videoIndex_];
        const AVCodecParameters* par = stream_->codecpar;
        if (par->width < 1 || par->height < 1) return false;
        // Widened before multiplying: 65536 by 65536 is 2^32, which would not fit in 32 bits. This
        // refuses an oversized video from its declared size, before a decoder is set up.
        if (static_cast<uint64_t>(par->width) * static_cast<uint64_t>(par->height) > limits_.maxPixels) {
            tooLarge_ = true;
            return false;
        }
        codec_.reset(avcodec_alloc_context3(decoder));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), par) < 0) return false;
        // One thread: the workers already keep every core busy, and one
        // frame's decode gains little from more.
        codec_->thread_count = 1;
        // The declared size need not be that of the coded frames, so the decoder gets the limit as
        // well. The field is signed, hence the cap at INT64_MAX.
        codec_->max_pixels = static_cast<int64_t>(std::min<uint64_t>(limits_.maxPixels, INT64_MAX));
        if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) return false;
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        return frame_ && packet_;
    }

    // A tenth of the duration in the stream's time base, or none.
    int64_t Target() const {
        // With a time base of 1/90000 and a duration of 5400000 ticks (60 s) starting at 0, the
        // target is 540000, or 6 s. When the stream gives no duration, the container's, counted in
        // microseconds, is converted to the stream's time base first.
        int64_t duration = stream_->duration;
        if (duration <= 0 && fmt_->duration > 0)
            duration = av_rescale_q(fmt_->duration, AVRational{1, AV_TIME_BASE}, stream_->time_base);
        if (duration <= 0) return AV_NOPTS_VALUE;
        // Time stamps need not start at 0, so the tenth is counted from the stream's start.
        const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
        return start + duration / 10;
    }

    // Tries the key frame after a tenth of the duration, then falls back to the beginning. The
    // frame returned belongs to frame_ and stays valid until the next receive.
    AVFrame* Poster() {
        const int64_t target = Target();
        // The backward seek lands at or before the target, and DecodeFrom reads on from there. The
        // decoder has been fed nothing yet, so no flush is needed.
        if (target != AV_NOPTS_VALUE &&
            av_seek_frame(fmt_.get(), videoIndex_, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            if (AVFrame* frame = DecodeFrom(target)) return frame;
            // Once the time is up the fallback could not finish either.
            if (TimeIsUp(&deadline_)) return nullptr;
        }
        // No key frame at or after the tenth (or no index to find one): the first frame.
        const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
        // If the stream cannot be sought to its start, any position FFmpeg finds nearest to time 0
        // will do. When both seeks fail there is no poster.
        if (av_seek_frame(fmt_.get(), videoIndex_, start, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(fmt_.get(), -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
            return nullptr;
        // The first try may have fed or drained the decoder, and a drained decoder takes no more
        // packets until it is flushed.
        avcodec_flush_buffers(codec_.get());
        return DecodeFrom(AV_NOPTS_VALUE);
    }

    // Reads on to the first key frame whose time is at or after from (the
    // first packet when from is AV_NOPTS_VALUE) and decodes from it to the
    // first frame.
    AVFrame* DecodeFrom(int64_t from) {
        // False while packets are being skipped, true from the chosen key frame on. From then on
        // the video stream's packets go to the decoder whatever their flags or times.
        bool feeding = false;
        for (;;) {
            // Checked once a packet, so a long run of skipped packets, or of packets that yield no
            // frame, still ends at the deadline.
            if (TimeIsUp(&deadline_)) return nullptr;
            const int read = av_read_frame(fmt_.get(), packet_.get());
            if (read < 0) {
                // Nothing was fed, so the decoder holds nothing to drain. For the first try this
                // means that no key frame lies late enough, and Poster goes back to the start.
                if (!feeding) return nullptr;
                avcodec_send_packet(codec_.get(), nullptr);  // drain what the decoder holds
                return avcodec_receive_frame(codec_.get(), frame_.get()) >= 0 ? frame_.get() : nullptr;
            }
            // Releases the packet's data at the end of each turn, the continue paths included. The
            // AVPacket itself stays with packet_ and is filled again by the next read.
            const std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet_.get(), av_packet_unref);
            if (packet_->stream_index != videoIndex_) continue;
            if (!feeding) {
                const int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
                const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
                // With a target of 540000 and key frames at 450000 and 630000, the seek lands on
                // 450000; that packet and those after it are passed over, and decoding starts at
                // 630000. A frame that is not a key frame could not be decoded without the ones
                // before it.
                if (from != AV_NOPTS_VALUE && (!key || time == AV_NOPTS_VALUE || time < from)) continue;
                feeding = true;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: try the next
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got >= 0) return frame_.get();
            // EAGAIN means the decoder needs more packets before it can give a frame, so the loop
            // reads on. Other errors end this try.
            if (got != AVERROR(EAGAIN)) return nullptr;
        }
    }

    // Converts the frame to RGB in its stored orientation, gives it to the sink row by row, and
    // fills facts only once the sink has all rows. The sink is told the orientation; the pixels
    // are not turned here.
    bool Deliver(AVFrame* frame, PictureSink& sink, VideoFacts* facts) {
        const int width = frame->width;
        const int height = frame->height;
        if (width < 1 || height < 1) return false;
        // Checked again on the decoded frame, whose size may differ from the one Open saw in the
        // stream's parameters.
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits_.maxPixels) {
            tooLarge_ = true;
            return false;
        }
        const auto format = static_cast<AVPixelFormat>(frame->format);
        // Source and target have the same size, so only the pixel format changes. A format swscale
        // cannot convert gives null.
        std::unique_ptr<SwsContext, ScaleFree> sws(
            sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGB24,
                           SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!sws) return false;
        // BT.709 frames get their own coefficients and the rest swscale's default ones. Video not
        // marked as full range is treated as limited range; the wrong choice would shift contrast
        // and colours.
        const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        // The output is full range. Brightness 0 with contrast and saturation of 1 << 16, which is
        // 1.0 in 16.16 fixed point, leaves the picture otherwise unadjusted.
        sws_setColorspaceDetails(sws.get(), sws_getCoefficients(matrix), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        // swscale writes the whole picture in one call, while the sink lends memory row by row, so
        // the frame passes through a buffer of its own.
        PixelBuffer rgb;
        if (!rgb.Allocate(width, height)) return false;
        uint8_t* planes[4] = {rgb.bytes.get(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(rgb.RowBytes()), 0, 0, 0};
        if (sws_scale(sws.get(), const_cast<const uint8_t* const*>(frame->data), frame->linesize, 0, height,
                      planes, strides) != height)
            return false;

        PictureLayout layout;
        layout.width = width;
        layout.height = height;
        layout.orientation = OrientationOf(stream_);
        if (!sink.Begin(layout)) return false;
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(sink.RowFor(y), rgb.Row(y), rgb.RowBytes());
            // The sink expects the number of rows finished so far, not a row index, hence y + 1.
            sink.RowsDone(y + 1);
        }
        if (facts != nullptr) {
            // Orientations 5 to 8 include a quarter turn, so the sides trade places: a stored 1920
            // by 1080 frame with orientation 6 is reported as 1080 by 1920.
            const bool quarter = layout.orientation >= 5;
            facts->width = quarter ? height : width;
            facts->height = quarter ? width : height;
            // The container's duration is in microseconds, so 12345678 becomes 12345 ms. The
            // stream's own duration serves when the container has none, and -1 remains when
            // neither is known.
            facts->durationMs = fmt_->duration > 0 ? fmt_->duration / 1000 : -1;
            if (facts->durationMs < 0 && stream_->duration > 0)
                facts->durationMs = av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, 1000});
            facts->browserPlayable = BrowserPlays(container_, fmt_.get(), videoIndex_);
        }
        return true;
    }

    Source& source_;
    const PictureFormat container_;
    const VideoLimits limits_;
    Clock::time_point deadline_;
    // Freed in reverse order: the format context before the reader it uses.
    std::unique_ptr<AVIOContext, IoFree> io_;
    std::unique_ptr<AVFormatContext, FormatClose> fmt_;
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    AVStream* stream_ = nullptr;
    int videoIndex_ = -1;
    // Set where a size check fails, so that Failure can report TooLarge before the deadline has
    // passed.
    bool tooLarge_ = false;
};

// Shared by both public functions. The log level is global to the process, and the static
// initialiser sets it once, even when several threads arrive together.
bool Decode(Source& source, PictureFormat container, PictureSink& sink, const VideoLimits& limits,
            VideoFacts* facts, DecodeFailure* failure) {
    // FFmpeg says nothing on standard error: a damaged video is told by the result.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    PosterDecode decode(source, container, limits);
    if (decode.Run(sink, facts)) return true;
    if (failure != nullptr) *failure = decode.Failure();
    return false;
}

}  // namespace

bool DecodeVideoPoster(const std::string& path, PictureFormat container, PictureSink& sink,
                       const VideoLimits& limits, VideoFacts* facts, DecodeFailure* failure, int* readError) {
    Source source;
    source.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) {
        if (failure != nullptr) *failure = DecodeFailure::ReadError;
        if (readError != nullptr) *readError = errno;
        return false;
    }
    // Closes the descriptor on each return below. Decode destroys its PosterDecode before it
    // returns, so FFmpeg no longer reads by then.
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{source.fd};
    const off_t end = ::lseek(source.fd, 0, SEEK_END);
    // An empty file is BadBytes, since nothing failed in reading it. A negative result, as for a
    // pipe, which cannot be sought, is a ReadError with its errno.
    if (end <= 0) {
        if (failure != nullptr) *failure = end < 0 ? DecodeFailure::ReadError : DecodeFailure::BadBytes;
        if (readError != nullptr && end < 0) *readError = errno;
        return false;
    }
    source.size = end;
    const bool decoded = Decode(source, container, sink, limits, facts, failure);
    // Stays 0 when the decode failed for another reason than reading. On success *readError is
    // left untouched.
    if (!decoded && readError != nullptr) *readError = source.readError;
    return decoded;
}

// The bytes are borrowed and not copied, so they must stay in place until the call returns. No
// read can fail here, so failure is never ReadError.
bool DecodeVideoPoster(const uint8_t* data, size_t size, PictureFormat container, PictureSink& sink,
                       const VideoLimits& limits, VideoFacts* facts, DecodeFailure* failure) {
    Source source;
    source.data = data;
    source.size = static_cast<int64_t>(size);
    return Decode(source, container, sink, limits, facts, failure);
}

}  // namespace vellumar
