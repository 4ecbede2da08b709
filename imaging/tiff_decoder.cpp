#include "imaging/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace vellumar {

namespace {

// libtiff refuses any single allocation above this (a strip, a tag's values).
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{256} << 20;
// The most rows one read of the RGBA reader is asked for when the picture is
// stored uncompressed, so that a part of a tall strip costs only its own
// bytes; a compressed strip is read whole, as decoding a part of it would
// decode everything before that part again.
constexpr uint32_t kMaxUncompressedBatchRows = 256;
// The fewest rows one read of the RGBA reader is asked for (but for the
// picture's last rows).
constexpr uint32_t kMinBatchRows = 64;

struct MemoryFile {
    const uint8_t* data;
    toff_t size;
    toff_t at = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count < 0 || file->at >= file->size) return 0;
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(count), file->size - file->at));
    std::memcpy(buffer, file->data + file->at, static_cast<size_t>(n));
    file->at += static_cast<toff_t>(n);
    return n;
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = file->at;
    if (whence == SEEK_END) base = file->size;
    // Offsets are unsigned: a seek before the start wraps, and is refused.
    const toff_t to = base + offset;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return static_cast<toff_t>(-1);
    file->at = to;
    return to;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->data);
    *size = file->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Errors are counted, not printed; warnings are ignored.
int CountError(TIFF*, void* errors, const char*, const char*, va_list) {
    ++*static_cast<int*>(errors);
    return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* opts) const { TIFFOpenOptionsFree(opts); }
};

// The RGBA reader with its state released however the decode ends.
struct RgbaReader {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaReader() {
        if (begun) TIFFRGBAImageEnd(&image);
    }
};

// 8-bit RGB or grey samples, interleaved, without extra samples: read by
// strip or tile straight into the sink's rows, without the RGBA reader's
// packing and unpacking.
bool IsPlainPicture(TIFF* tif) {
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    return bits == 8 && planar == PLANARCONFIG_CONTIG && extra == 0 &&
           ((photometric == PHOTOMETRIC_RGB && samples == 3) ||
            (photometric == PHOTOMETRIC_MINISBLACK && samples == 1));
}

// Grey samples spread to three equal channels, in place from the right.
void SpreadGrey(uint8_t* row, int32_t width) {
    for (int32_t x = width - 1; x >= 0; --x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = row[x];
}

bool DecodePlain(TIFF* tif, const PictureLayout& layout, int samples, const int& errors, PictureSink& sink) {
    const int32_t width = layout.width, height = layout.height;
    if (!TIFFIsTiled(tif)) {
        // Scanlines in order, each straight into its row (grey spread after).
        if (TIFFScanlineSize(tif) != static_cast<tmsize_t>(width) * samples) return false;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = sink.RowFor(y);
            // A damaged strip may leave part of a row unwritten without an
            // error: that part is black, never what the memory held before.
            std::memset(row, 0, 3 * static_cast<size_t>(width));
            if (TIFFReadScanline(tif, row, static_cast<uint32_t>(y), 0) < 0 || errors > 0) return false;
            if (samples == 1) SpreadGrey(row, width);
            sink.RowsDone(y + 1);
        }
        return true;
    }
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    if (tileWidth < 1 || tileLength < 1 ||
        tileBytes != static_cast<tmsize_t>(tileWidth) * tileLength * samples)
        return false;
    std::unique_ptr<uint8_t[]> tile(new (std::nothrow) uint8_t[static_cast<size_t>(tileBytes)]);
    if (!tile) return false;
    for (int32_t y = 0; y < height; y += static_cast<int32_t>(tileLength)) {
        const int32_t rows = std::min<int32_t>(static_cast<int32_t>(tileLength), height - y);
        for (int32_t x = 0; x < width; x += static_cast<int32_t>(tileWidth)) {
            std::memset(tile.get(), 0, static_cast<size_t>(tileBytes));
            if (TIFFReadTile(tif, tile.get(), static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0) < 0 ||
                errors > 0)
                return false;
            const int32_t columns = std::min<int32_t>(static_cast<int32_t>(tileWidth), width - x);
            for (int32_t k = 0; k < rows; ++k) {
                const uint8_t* in = tile.get() + static_cast<size_t>(k) * tileWidth * samples;
                uint8_t* out = sink.RowFor(y + k) + 3 * static_cast<size_t>(x);
                if (samples == 3) {
                    std::memcpy(out, in, 3 * static_cast<size_t>(columns));
                } else {
                    for (int32_t i = 0; i < columns; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
                }
            }
        }
        sink.RowsDone(y + rows);
    }
    return true;
}

// 16-bit CMYK in strips, which libtiff's RGBA reader refuses.
bool IsCmyk16(TIFF* tif) {
    uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, inks = INKSET_CMYK, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    return bits == 16 && samples == 4 && planar == PLANARCONFIG_CONTIG && extra == 0 &&
           photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && !TIFFIsTiled(tif);
}

// Inks inverted as libtiff inverts 8-bit ones: red = (1 - c)(1 - k), rounded to 8 bits.
bool DecodeCmyk16(TIFF* tif, const PictureLayout& layout, const int& errors, PictureSink& sink) {
    const int32_t width = layout.width;
    if (TIFFScanlineSize(tif) != static_cast<tmsize_t>(width) * 8) return false;
    std::unique_ptr<uint16_t[]> line(new (std::nothrow) uint16_t[4 * static_cast<size_t>(width)]);
    if (!line) return false;
    constexpr uint64_t kScale = uint64_t{65535} * 257;
    for (int32_t y = 0; y < layout.height; ++y) {
        std::memset(line.get(), 0, 8 * static_cast<size_t>(width));
        if (TIFFReadScanline(tif, line.get(), static_cast<uint32_t>(y), 0) < 0 || errors > 0) return false;
        const uint16_t* in = line.get();
        uint8_t* out = sink.RowFor(y);
        for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
            const uint64_t clear = 65535 - in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(((65535 - in[c]) * clear + kScale / 2) / kScale);
        }
        sink.RowsDone(y + 1);
    }
    return true;
}

}  // namespace

// A reduced-resolution copy of the main picture that the file holds.
struct ReducedImage {
    tdir_t directory = 0;  // in the chain of directories, when subOffset is 0
    toff_t subOffset = 0;  // a SubIFD of the main picture's directory
    uint32_t width = 0, height = 0;
};

// The most directories looked at for a reduced copy: a pyramid has a few.
constexpr int kMaxReducedLooks = 32;

// The smallest reduced-resolution copy of the main width x height picture
// (a later directory of the chain or a SubIFD marked FILETYPE_REDUCEDIMAGE)
// of the picture's proportions, within a pixel, and at least least on both
// sides; none when there is none. Leaves the directory read changed.
std::optional<ReducedImage> FindReducedImage(TIFF* tif, uint32_t width, uint32_t height, StoredSize least) {
    std::optional<ReducedImage> best;
    auto consider = [&](ReducedImage candidate) {
        uint32_t type = 0, w = 0, h = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &type);
        if (!(type & FILETYPE_REDUCEDIMAGE) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) ||
            !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
            return;
        const int64_t dw = w, dh = h;
        const bool proportions = std::abs(dw * height - dh * width) <= std::max<int64_t>(width, height);
        if (!proportions || w >= width || h >= height || dw < least.width || dh < least.height) return;
        if (best && w >= best->width) return;
        candidate.width = w;
        candidate.height = h;
        best = candidate;
    };
    // SubIFDs of the main picture first: their offsets are read before any moves.
    std::vector<toff_t> subs;
    uint16_t subCount = 0;
    void* subOffsets = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SUBIFD, &subCount, &subOffsets) && subOffsets != nullptr) {
        const auto* offsets = static_cast<const uint64_t*>(subOffsets);
        subs.assign(offsets, offsets + std::min<int>(subCount, kMaxReducedLooks));
    }
    for (const toff_t offset : subs) {
        if (!TIFFSetSubDirectory(tif, offset)) break;
        consider(ReducedImage{0, offset});
    }
    if (!subs.empty() && !TIFFSetDirectory(tif, 0)) return best;
    for (int looked = 0; looked < kMaxReducedLooks && TIFFReadDirectory(tif); ++looked)
        consider(ReducedImage{TIFFCurrentDirectory(tif), 0});
    return best;
}

bool DecodeTiff(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
    MemoryFile file{data, static_cast<toff_t>(size)};
    int errors = 0;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return false;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), CountError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), IgnoreWarning, nullptr);
    std::unique_ptr<TIFF, TiffClose> tif(TIFFClientOpenExt("picture", "rm", &file, ReadProc, WriteProc,
                                                           SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                                           opts.get()));
    if (!tif || errors > 0) return false;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return false;
    if (width < 1 || height < 1) return false;
    if (width > INT32_MAX || height > INT32_MAX || static_cast<uint64_t>(width) * height > limits.maxPixels) {
        sink.TooLarge();
        return false;
    }
    // What the main picture says of itself, before a reduced one is chosen.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    std::vector<uint8_t> iccProfile;
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr)
        iccProfile.assign(static_cast<const uint8_t*>(icc), static_cast<const uint8_t*>(icc) + iccSize);
    PictureLayout layout;
    const StoredSize least =
        sink.UsefulSize(static_cast<int32_t>(width), static_cast<int32_t>(height), orientation);
    if (least.width < static_cast<int32_t>(width) || least.height < static_cast<int32_t>(height)) {
        // A damaged directory met while looking is no fault of the picture
        // chosen: the count starts again once it is read.
        const std::optional<ReducedImage> reduced = FindReducedImage(tif.get(), width, height, least);
        errors = 0;
        const bool selected = !reduced ? TIFFSetDirectory(tif.get(), 0) != 0
                              : reduced->subOffset != 0
                                  ? TIFFSetSubDirectory(tif.get(), reduced->subOffset) != 0
                                  : TIFFSetDirectory(tif.get(), reduced->directory) != 0;
        if (!selected || errors > 0) return false;
        if (reduced) {
            layout.fullWidth = static_cast<int32_t>(width);
            layout.fullHeight = static_cast<int32_t>(height);
            width = reduced->width;
            height = reduced->height;
        }
    }
    uint32_t band = 0;
    if (TIFFIsTiled(tif.get())) {
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &band);
    }
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const uint32_t most =
        compression == COMPRESSION_NONE ? std::min(height, kMaxUncompressedBatchRows) : height;
    // Short strips are read several at a time: each read of the RGBA reader
    // has its own cost.
    band = std::max<uint32_t>(band, 1);
    const uint64_t several = (uint64_t{kMinBatchRows} + band - 1) / band * band;
    layout.batchRows = static_cast<int32_t>(std::min<uint64_t>(several, std::max<uint32_t>(most, 1)));
    layout.orientation = orientation;
    layout.iccProfile = std::move(iccProfile);
    // A band of RGBA rows (a row of tiles for a tiled picture) read at once,
    // and libtiff's own strip or tile buffer beside it.
    uint32_t tileWidth = 0;
    if (TIFFIsTiled(tif.get())) TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth);
    const uint64_t bandRows = std::max<uint64_t>(band, static_cast<uint64_t>(layout.batchRows));
    const uint64_t decoderBytes = uint64_t{8} * std::max<uint64_t>(width, tileWidth) * bandRows;
    if (!sink.Afford(layout.width, layout.height, decoderBytes)) {
        sink.TooLarge();
        return false;
    }

    if (IsPlainPicture(tif.get())) {
        uint16_t samples = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        if (TIFFIsTiled(tif.get())) {
            layout.batchRows = static_cast<int32_t>(std::clamp<uint32_t>(band, 1, height));
        } else {
            layout.batchRows = 1;
        }
        return sink.Begin(layout) && DecodePlain(tif.get(), layout, samples, errors, sink);
    }

    if (IsCmyk16(tif.get())) {
        layout.batchRows = 1;
        return sink.Begin(layout) && DecodeCmyk16(tif.get(), layout, errors, sink);
    }

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message)) return false;
    RgbaReader reader;
    if (!TIFFRGBAImageBegin(&reader.image, tif.get(), 1, message)) return false;
    reader.begun = true;
    // The rows as stored: the orientation is applied after decoding, like
    // every other format's.
    reader.image.req_orientation = reader.image.orientation;

    std::unique_ptr<uint32_t[]> raster(new (std::nothrow)
                                           uint32_t[static_cast<size_t>(width) * layout.batchRows]);
    if (!raster || !sink.Begin(layout)) return false;
    for (int32_t y = 0; y < layout.height; y += layout.batchRows) {
        const int32_t rows = std::min(layout.batchRows, layout.height - y);
        std::memset(raster.get(), 0, sizeof(uint32_t) * width * static_cast<size_t>(rows));
        reader.image.row_offset = y;
        reader.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader.image, raster.get(), width, static_cast<uint32_t>(rows)) || errors > 0)
            return false;
        for (int32_t k = 0; k < rows; ++k) {
            const uint32_t* in = raster.get() + static_cast<size_t>(k) * width;
            uint8_t* out = sink.RowFor(y + k);
            if (reader.image.alpha == 0) {
                for (uint32_t x = 0; x < width; ++x, out += 3) {
                    out[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
                    out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
                    out[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
                }
                continue;
            }
            // Premultiplied by libtiff: over white, a pixel adds the white that shows through.
            for (uint32_t x = 0; x < width; ++x, out += 3) {
                const uint32_t p = in[x];
                const uint32_t clear = 255 - TIFFGetA(p);
                out[0] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(p) + clear));
                out[1] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(p) + clear));
                out[2] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(p) + clear));
            }
        }
        sink.RowsDone(y + rows);
    }
    return true;
}

}  // namespace vellumar
