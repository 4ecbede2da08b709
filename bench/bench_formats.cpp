// The decoded path (MakeDecodedThumb: read, decode, turn, convert, scale,
// encode) per format against the format library's bare full decode of the
// same file (read whole, decoded at full size into 8-bit RGB or RGBA, nothing
// else), side by side in one run, on a photo-like picture of about 4
// megapixels made by ImageMagick in every main variant.
//
// Usage: bench_formats [repetitions]
#include <libheif/heif.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "imaging/decoded_thumb.h"
#include "imaging/picture_format.h"
#include "tests/support/format_pictures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vellumar;

// Processor time of this process: other programs on a shared machine stay out.
double Now() {
    timespec t;
    // This clock adds up the time of all threads in the process, so work spread over several
    // threads is not made to look cheaper. Time spent waiting for the disk is not counted.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Called inside the timed part of the bare decode, because MakeDecodedThumb is given a path and
// its time includes reading too.
FileBytes ReadAll(const std::string& path) {
    FileBytes file;
    ReadWholeFile(path, PTRDIFF_MAX, file);
    return file;
}

volatile uint8_t sink;  // keeps the decodes from being optimised away

void BarePng(const FileBytes& f) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, f.data.get(), f.size);
    spng_ihdr ihdr{};
    spng_get_ihdr(ctx, &ihdr);
    // Only truecolour with alpha is decoded to four channels. The other PNG variants, the 16-bit
    // one included, come out as 8-bit RGB, so the reduction to 8 bits is part of the time measured
    // here.
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t size = 0;
    spng_decoded_image_size(ctx, fmt, &size);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    spng_decode_image(ctx, out.get(), size, fmt, 0);
    sink = out[size / 2];
    spng_ctx_free(ctx);
}

void BareWebP(const FileBytes& f) {
    WebPBitstreamFeatures features;
    WebPGetFeatures(f.data.get(), f.size, &features);
    int w = 0, h = 0;
    uint8_t* out = features.has_alpha ? WebPDecodeRGBA(f.data.get(), f.size, &w, &h)
                                      : WebPDecodeRGB(f.data.get(), f.size, &w, &h);
    // The buffer holds 3 or 4 bytes per pixel, so index w * h lies inside it for either layout.
    sink = out[static_cast<size_t>(w) * h];
    // The pixels were allocated by libwebp, so they go back through its own free function.
    WebPFree(out);
}

// The handle passed to the libtiff callbacks: a file already in memory and the current read
// position. It only borrows the bytes, so the FileBytes must outlive the TIFF opened on it.
struct MemoryTiff {
    const FileBytes* f;
    toff_t at = 0;
};
tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemoryTiff*>(h);
    // Bytes left from the current position, 0 at the end. With 100 bytes, at = 90 and n = 20, 10
    // bytes are copied, 10 is returned and at becomes 100.
    const auto left = static_cast<tmsize_t>(m->f->size - std::min<toff_t>(m->at, m->f->size));
    n = std::min(n, left);
    std::memcpy(buf, m->f->data.get() + m->at, static_cast<size_t>(n));
    m->at += static_cast<toff_t>(n);
    return n;
}
// The picture is only read, so any write is answered with an error.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    // The base is the start, the current position or the file's size, to which off is added: at
    // 100, SEEK_CUR with 20 gives 120. libtiff expects the new position back.
    m->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->f->size) + off;
    return m->at;
}
// Nothing to release here: the caller owns the bytes.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->f->size; }
int TiffMap(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<MemoryTiff*>(h);
    *base = m->f->data.get();
    *size = m->f->size;
    return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's cheapest full decode of the file: every strip or tile decoded
// into one buffer when the samples are 8-bit RGB as stored, else its RGBA
// reader for the whole picture.
void BareTiff(const FileBytes& f) {
    MemoryTiff m{&f};
    // The m in the mode turns off libtiff's memory mapping, so the file's data is fetched through
    // TiffSeek and TiffRead.
    TIFF* tif = TIFFClientOpen("bench", "rm", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                               TiffUnmap);
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted getter supplies the standard's value when a file leaves the tag out, so the
    // test below has something to go by.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The CMYK variant has four samples and the 16-bit one has 16 bits, so both take the RGBA
    // reader in the other branch.
    if (bits == 8 && samples == 3 && photometric == PHOTOMETRIC_RGB) {
        const bool tiled = TIFFIsTiled(tif);
        const tmsize_t piece = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
        const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        // Pieces are stored one after another, not assembled into rows of the picture, and each
        // gets the full piece size. Edge tiles are padded: 2448 x 1632 in 256 x 256 tiles needs 10
        // x 7 = 70 tiles of 196,608 bytes, more than the picture's own 11,985,408 bytes.
        std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(piece) * pieces]);
        for (uint32_t i = 0; i < pieces; ++i) {
            uint8_t* at = out.get() + static_cast<size_t>(piece) * i;
            if (tiled) {
                TIFFReadEncodedTile(tif, i, at, piece);
            } else {
                TIFFReadEncodedStrip(tif, i, at, piece);
            }
        }
        sink = out[static_cast<size_t>(piece) * pieces / 2];
    } else {
        std::unique_ptr<uint32_t[]> raster(new uint32_t[static_cast<size_t>(w) * h]);
        // Fills one 32-bit RGBA value per pixel, top row first; the final 1 makes libtiff stop at
        // the first error.
        TIFFReadRGBAImageOriented(tif, w, h, raster.get(), ORIENTATION_TOPLEFT, 1);
        sink = static_cast<uint8_t>(raster[static_cast<size_t>(w) * h / 2]);
    }
    TIFFClose(tif);
}

// Serves both HEIC and AVIF, since libheif picks the decoder from the file's contents.
void BareHeif(const FileBytes& f) {
    heif_context* ctx = heif_context_alloc();
    // The context reads straight from f's memory, so f must stay alive until heif_context_free.
    heif_context_read_from_memory_without_copy(ctx, f.data.get(), f.size, nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(ctx, &handle);
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_image* image = nullptr;
    // Asking for interleaved RGB makes the colour conversion from the coded form part of the
    // measured decode.
    heif_decode_image(handle, &image, heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    int stride = 0;
    // stride is the length of a row in bytes, padding included, so this reads the first byte of
    // the second row.
    sink = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride)[stride];
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(ctx);
}

// Interruptions and cold caches only add time, so the smallest value is the steadiest measure. v
// must not be empty, which the minimum of three repetitions in main ensures.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    // Without an argument 7 runs are made. An argument below 3, or one that is not a number (atoi
    // gives 0), becomes 3.
    const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    test::TempDir dir;
    const int width = 2448, height = 1632;
    // Two lossless sources, one without and one with alpha, from which every variant below is
    // converted.
    test::WriteNetpbm(dir / "photo.ppm", test::PhotoPixels(width, height));
    test::WriteNetpbm(dir / "photo.pam", test::PhotoPixels(width, height, true));
    // One row of the table: how convert makes the file and which two decoders are compared on it.
    // alpha selects the source picture, options go to convert between input and output, and bare
    // is the library-only decode.
    struct Variant {
        const char* label;
        const char* file;
        bool alpha;
        std::vector<std::string> options;
        PictureFormat format;
        void (*bare)(const FileBytes&);
    };
    const std::vector<Variant> variants = {
        {"PNG RGB", "rgb.png", false, {}, PictureFormat::Png, BarePng},
        {"PNG RGBA", "rgba.png", true, {}, PictureFormat::Png, BarePng},
        {"PNG 16-bit",
         "rgb16.png",
         false,
         {"-depth", "16", "-evaluate", "multiply", "0.93"},
         PictureFormat::Png,
         BarePng},
        {"WebP lossy", "lossy.webp", false, {"-quality", "85"}, PictureFormat::WebP, BareWebP},
        {"WebP lossless",
         "lossless.webp",
         false,
         {"-define", "webp:lossless=true"},
         PictureFormat::WebP,
         BareWebP},
        {"WebP alpha", "alpha.webp", true, {"-quality", "85"}, PictureFormat::WebP, BareWebP},
        {"TIFF LZW", "lzw.tif", false, {"-compress", "LZW"}, PictureFormat::Tiff, BareTiff},
        {"TIFF none", "none.tif", false, {"-compress", "None"}, PictureFormat::Tiff, BareTiff},
        {"TIFF tiled",
         "tiled.tif",
         false,
         {"-define", "tiff:tile-geometry=256x256", "-compress", "Zip"},
         PictureFormat::Tiff,
         BareTiff},
        {"TIFF CMYK",
         "cmyk.tif",
         false,
         {"-colorspace", "CMYK", "-compress", "LZW"},
         PictureFormat::Tiff,
         BareTiff},
        {"TIFF 16-bit",
         "rgb16.tif",
         false,
         {"-depth", "16", "-evaluate", "multiply", "0.93", "-compress", "Zip"},
         PictureFormat::Tiff,
         BareTiff},
        {"HEIC", "photo.heic", false, {"-quality", "85"}, PictureFormat::Heif, BareHeif},
        {"AVIF", "photo.avif", false, {"-quality", "85"}, PictureFormat::Avif, BareHeif},
    };
    const double target = 1.15;
    std::printf(
        "MakeDecodedThumb (GoodFloat, the default, and BestFloat) against the library's bare full decode, "
        "%dx%d, processor time, fastest of %d runs (ratio = thumb / decode, target %.2f)\n\n",
        width, height, repetitions, target);
    std::printf("%-14s %10s %10s %8s %10s %8s\n", "format", "decode ms", "Good ms", "ratio", "Best ms",
                "ratio");
    bool allMet = true;
    for (const Variant& v : variants) {
        const std::string path = dir / v.file;
        std::vector<std::string> args{"convert", dir / (v.alpha ? "photo.pam" : "photo.ppm")};
        args.insert(args.end(), v.options.begin(), v.options.end());
        // The output name comes last, after the options that apply to it; its extension tells
        // ImageMagick which format to write.
        args.push_back(path);
        // A format that ImageMagick cannot write here is reported and counts as a missed target,
        // but the remaining variants still run.
        if (test::RunTool(args) != 0) {
            std::printf("%-14s could not be made\n", v.label);
            allMet = false;
            continue;
        }
        std::vector<double> bare, good, best;
        v.bare(ReadAll(path));  // warm the page cache and the allocator
        // The bare decode and both thumbnail qualities take turns within each repetition, so a
        // change in the machine's state affects all three alike.
        for (int r = 0; r < repetitions; ++r) {
            double t = Now();
            // The file's bytes are a temporary, released at the end of this statement, so reading
            // and freeing them both fall inside the measured time.
            v.bare(ReadAll(path));
            bare.push_back(Now() - t);
            for (int32_t q : {GoodFloat, BestFloat}) {
                ThumbnailRequest request;
                request.scaleQuality = q;
                t = Now();
                const auto made = MakeDecodedThumb(v.format, path, request);
                (q == GoodFloat ? good : best).push_back(Now() - t);
                if (!made) std::printf("%s: no thumbnail\n", v.label);
            }
        }
        const double b = Fastest(bare), g = Fastest(good), s = Fastest(best);
        // Only GoodFloat is held to the target; BestFloat is printed for comparison. With a bare
        // decode of 40 ms, 44 ms gives 1.10 and meets it, while 48 ms gives 1.20 and misses.
        const bool met = g / b <= target;
        allMet = allMet && met;
        std::printf("%-14s %10.1f %10.1f %8.3f %10.1f %8.3f%s\n", v.label, 1e3 * b, 1e3 * g, g / b, 1e3 * s,
                    s / b, met ? "" : "  (MISSED)");
    }
    std::printf("\n%s\n", allMet ? "target met for every format (GoodFloat)" : "some targets missed");
    // The exit status is 0 whether or not the targets were met, so a script has to read the
    // printed verdict.
    return 0;
}
