#include "imaging/jpeg_codec.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "base/errors.h"
#include "base/file_io.h"

namespace vellumar {

namespace {

// The marker every JPEG file begins with.
constexpr std::string_view kStartOfImage("\xFF\xD8", 2);

// libjpeg reports errors through error_exit, which must not return. Ours jumps
// back to the one frame that called setjmp. The frames a jump skips are
// libjpeg's own and the callback's, and the frame it lands in holds only
// trivially destructible locals, so nothing is skipped that needs a
// destructor. Everything that outlives the jump lives in a job struct owned by
// the caller.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool failed = false;  // error_exit was called: msg_code is its error
    bool ranOut = false;  // the data ended before the picture did
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->failed = true;
    std::longjmp(err->jump, 1);
}

// Warnings are not shown; the one that says the data ended is noted.
void IgnoreMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->ranOut = true;
}

// libjpeg's errors for a variant it does not decode.
bool IsUnsupported(int code) {
    return code == JERR_ARITH_NOTIMPL || code == JERR_BAD_PRECISION || code == JERR_CCIR601_NOTIMPL ||
           code == JERR_CONVERSION_NOTIMPL || code == JERR_FRACT_SAMPLE_NOTIMPL || code == JERR_NOTIMPL;
}
void IgnoreOutput(j_common_ptr) {}

void InitErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = IgnoreMessage;
    err.pub.output_message = IgnoreOutput;
}

struct ScanLimit {
    jpeg_progress_mgr pub;
    int maxScans;
};

void CheckScans(j_common_ptr cinfo) {
    const auto* limit = reinterpret_cast<const ScanLimit*>(cinfo->progress);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > limit->maxScans) ErrorExit(cinfo);
}

struct DecodeJob {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ScanLimit scanLimit;
    std::unique_ptr<uint8_t[]> row;  // one gray or CMYK row
    JOCTET* icc = nullptr;           // the joined ICC profile, malloc'd by libjpeg
};

// Tells the sink the metadata kept while the header was read.
void TellMetadata(DecodeJob& job, JpegRowSink& sink) {
    static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    const uint8_t* exif = nullptr;
    size_t exifSize = 0;
    for (jpeg_saved_marker_ptr m = job.cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kExif &&
            std::memcmp(m->data, kExif, sizeof kExif) == 0) {
            exif = m->data;
            exifSize = m->data_length;
            break;
        }
    }
    unsigned int iccSize = 0;
    if (!jpeg_read_icc_profile(&job.cinfo, &job.icc, &iccSize)) iccSize = 0;
    sink.Metadata(exif, exifSize, iccSize > 0 ? job.icc : nullptr, iccSize);
}

// Four-component samples to RGB. Adobe applications store CMYK (and YCCK)
// inverted, 255 meaning no ink; other writers store the ink itself.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, int32_t width, bool inverted) {
    for (int32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<uint8_t>((c * k + 127) / 255);
        rgb[1] = static_cast<uint8_t>((m * k + 127) / 255);
        rgb[2] = static_cast<uint8_t>((y * k + 127) / 255);
    }
}

// The frame error_exit jumps back to: only trivially destructible locals.
bool RunDecode(DecodeJob& job, const uint8_t* data, size_t size, const JpegDecodeLimits& limits,
               JpegRowSink& sink) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    if (limits.maxMemory > 0) cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxMemory);
    if (limits.maxScans > 0) {
        job.scanLimit.pub.progress_monitor = CheckScans;
        job.scanLimit.maxScans = limits.maxScans;
        cinfo.progress = &job.scanLimit.pub;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    const bool metadata = sink.WantsMetadata();
    if (metadata) {
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    }
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > limits.maxPixels) {
        sink.TooLarge();
        return false;
    }
    if (metadata) TellMetadata(job, sink);
    const auto fullWidth = static_cast<int32_t>(cinfo.image_width);
    const auto fullHeight = static_cast<int32_t>(cinfo.image_height);
    const StoredSize least = sink.UsefulSize(fullWidth, fullHeight);
    const int numerator = least.width < fullWidth || least.height < fullHeight
                              ? JpegScaleNumerator(fullWidth, fullHeight, least)
                              : 8;
    cinfo.scale_num = numerator == 8 ? 1 : static_cast<unsigned int>(numerator);
    cinfo.scale_denom = numerator == 8 ? 1 : 8;
    cinfo.dct_method = JDCT_IFAST;
    int components = 3;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            components = 1;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            components = 4;
            break;
        default:
            cinfo.out_color_space = JCS_RGB;
            break;
    }
    // A progressive picture's coefficients are held whole, at full size; a
    // sequential one needs a band of rows.
    const uint64_t decoderBytes =
        cinfo.progressive_mode ? uint64_t{cinfo.image_width} * cinfo.image_height * cinfo.num_components * 2
                               : uint64_t{cinfo.image_width} * cinfo.num_components * 16 * 4;
    if (!sink.Afford(fullWidth, fullHeight, decoderBytes)) {
        sink.TooLarge();
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != components || cinfo.output_width < 1 || cinfo.output_height < 1 ||
        cinfo.output_width > INT32_MAX || cinfo.output_height > INT32_MAX)
        return false;
    const auto width = static_cast<int32_t>(cinfo.output_width);
    const auto height = static_cast<int32_t>(cinfo.output_height);
    if (components != 3) {
        job.row.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * components]);
        if (!job.row) return false;
    }
    if (!sink.Begin(width, height)) return false;
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const auto y = static_cast<int32_t>(cinfo.output_scanline);
        if (components == 3) {
            // Straight into the sink's rows, as many as libjpeg hands out at once.
            JSAMPROW rows[kJpegBatchRows];
            const JDIMENSION count =
                std::min<JDIMENSION>(kJpegBatchRows, cinfo.output_height - cinfo.output_scanline);
            for (JDIMENSION k = 0; k < count; ++k) rows[k] = sink.RowFor(y + static_cast<int32_t>(k));
            // The memory source never suspends, so no rows means no progress.
            if (jpeg_read_scanlines(&cinfo, rows, count) == 0) return false;
        } else {
            JSAMPROW row = job.row.get();
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
            uint8_t* out = sink.RowFor(y);
            if (components == 1) {
                for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
            } else {
                CmykToRgb(row, out, width, inverted);
            }
        }
        sink.RowsDone(static_cast<int32_t>(cinfo.output_scanline));
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Keeps every row, in one buffer for the whole picture.
class WholePicture : public JpegRowSink {
  public:
    bool Begin(int32_t width, int32_t height) override { return picture.Allocate(width, height); }
    uint8_t* RowFor(int32_t y) override { return picture.Row(y); }
    void RowsDone(int32_t) override {}

    PixelBuffer picture;
};

struct EncodeJob {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
};

bool RunEncode(EncodeJob& job, const PixelBuffer& thumb, int quality, bool progressive) {
    jpeg_compress_struct& cinfo = job.cinfo;
    if (setjmp(job.err.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.out, &job.outSize);
    cinfo.image_width = static_cast<JDIMENSION>(thumb.width);
    cinfo.image_height = static_cast<JDIMENSION>(thumb.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(thumb.Row(static_cast<int32_t>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

bool DecodeJpegRows(const uint8_t* data, size_t size, JpegRowSink& sink, const JpegDecodeLimits& limits) {
    if (data == nullptr || size == 0) return false;
    auto job = std::make_unique<DecodeJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    InitErrorManager(job->err);
    job->cinfo.err = &job->err.pub;
    // Releases every pool libjpeg allocated, however the decode ends (a
    // sink's exception included).
    struct Destroy {
        DecodeJob* job;
        ~Destroy() {
            jpeg_destroy_decompress(&job->cinfo);
            std::free(job->icc);
        }
    } destroy{job.get()};
    if (RunDecode(*job, data, size, limits, sink)) return true;
    // The memory cap shows as one of these (the picture's coefficients held whole).
    const int code = job->err.pub.msg_code;
    if (job->err.failed &&
        (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE)) {
        sink.TooLarge();
        return false;
    }
    const FailureKind kind = job->err.ranOut                          ? FailureKind::Truncated
                             : job->err.failed && IsUnsupported(code) ? FailureKind::Unsupported
                                                                      : FailureKind::BadData;
    char text[JMSG_LENGTH_MAX] = "";
    if (job->err.failed || job->err.ranOut)
        job->err.pub.format_message(reinterpret_cast<j_common_ptr>(&job->cinfo), text);
    sink.Failed(kind, text);
    return false;
}

bool DecodeJpegRows(const std::string& path, JpegRowSink& sink) {
    // libjpeg refuses anything that does not begin with the SOI marker; the
    // read looks at it first and spares reading a large file of another kind.
    FileBytes file;
    if (ReadWholeFile(path, kJpegMaxFileBytes, file, kStartOfImage) != FileRead::Read) return false;
    return DecodeJpegRows(file.data.get(), file.size, sink, JpegDecodeLimits{});
}

std::optional<PixelBuffer> DecodeJpeg(const uint8_t* data, size_t size, const JpegDecodeLimits& limits) {
    WholePicture whole;
    if (!DecodeJpegRows(data, size, whole, limits)) return std::nullopt;
    return std::move(whole.picture);
}

std::optional<PixelBuffer> DecodeJpeg(const std::string& path) {
    WholePicture whole;
    if (!DecodeJpegRows(path, whole)) return std::nullopt;
    return std::move(whole.picture);
}

int JpegQualityByte(int32_t jquality) { return static_cast<uint8_t>(static_cast<uint32_t>(jquality)); }

ThumbnailEncodeError::ThumbnailEncodeError(int errnum)
    : std::runtime_error(errnum == ENOMEM ? "out of memory while encoding a thumbnail"
                                          : "a thumbnail could not be encoded"),
      errnum(errnum) {}

std::vector<uint8_t> EncodeThumbnailToMemory(const PixelBuffer& thumb, int quality, bool progressive) {
    if (thumb.width < 1 || thumb.height < 1 || !thumb.bytes) throw ThumbnailEncodeError(EINVAL);
    auto job = std::make_unique<EncodeJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    InitErrorManager(job->err);
    job->cinfo.err = &job->err.pub;
    const bool ok = RunEncode(*job, thumb, quality, progressive);
    const int code = job->err.pub.msg_code;
    jpeg_destroy_compress(&job->cinfo);
    // The memory destination's buffer is ours to free, complete or not.
    const std::unique_ptr<unsigned char, decltype(&std::free)> out(job->out, &std::free);
    if (!ok) throw ThumbnailEncodeError(code == JERR_OUT_OF_MEMORY ? ENOMEM : EINVAL);
    return std::vector<uint8_t>(out.get(), out.get() + job->outSize);
}

void WriteThumbnailFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

void EncodeThumbnail(const PixelBuffer& thumb, const std::string& path, int quality, bool progressive) {
    std::vector<uint8_t> bytes;
    try {
        bytes = EncodeThumbnailToMemory(thumb, quality, progressive);
    } catch (const ThumbnailEncodeError& e) {
        throw InOutError("write to", path, e.errnum);
    }
    WriteThumbnailFile(path, bytes);
}

namespace {

struct HeaderJob {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
};

// The frame error_exit jumps back to: only trivially destructible locals.
bool ReadHeader(HeaderJob& job, const uint8_t* data, size_t size) {
    if (setjmp(job.err.jump)) return false;
    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    jpeg_mem_src(&job.cinfo, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&job.cinfo, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size) {
    if (size < kStartOfImage.size() || std::memcmp(data, kStartOfImage.data(), kStartOfImage.size()) != 0)
        return std::nullopt;
    HeaderJob job;
    job.cinfo.err = &job.err.pub;
    InitErrorManager(job.err);
    const bool read = ReadHeader(job, data, size);
    std::optional<JpegSize> out;
    if (read && job.cinfo.image_width > 0 && job.cinfo.image_height > 0)
        out = JpegSize{static_cast<int32_t>(job.cinfo.image_width),
                       static_cast<int32_t>(job.cinfo.image_height)};
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    return out;
}

}  // namespace vellumar
