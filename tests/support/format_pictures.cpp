/*
 * Builds repeatable test pictures, stores them as Netpbm or PNG, and reads back what ImageMagick
 * makes of other files. Pixels travel as a RawPicture, whose bytes must hold width * height *
 * channels samples (twice the bytes at depth 16). PhotoScene paints over the output of
 * PhotoPixels, and DecodeWithConvert goes through RunTool and exchanges data with the child
 * process through files next to the input. Failures to encode or decode are thrown, while RunTool
 * reports its own as exit codes.
 */
#include "tests/support/format_pictures.h"

#include <fcntl.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vellumar::test {

RawPicture PhotoPixels(int width, int height, bool alpha) {
    RawPicture p;
    p.width = width;
    p.height = height;
    p.channels = alpha ? 4 : 3;
    p.bytes.resize(static_cast<size_t>(width) * height * p.channels);
    // The fixed start makes the pixels depend on the size and the alpha flag alone, so repeated
    // calls agree.
    uint32_t noise = 777;
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    uint8_t* out = p.bytes.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Bits 16 to 19 give 0 to 15, so grain runs from -8 to 7. One value serves all three
            // colours of a pixel, which changes its brightness rather than its hue.
            const int grain = static_cast<int>((noise >> 16) & 15) - 8;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            *out++ = clamp(static_cast<int>(20 + 200 * fx + 30 * std::sin(fy * 17)) + grain);
            *out++ = clamp(static_cast<int>(30 + 180 * fy + 40 * std::cos(fx * 11)) + grain);
            *out++ = clamp(static_cast<int>(120 + 80 * std::sin((fx + fy) * 7)) + grain);
            // fx stays below 1, so the last column is not quite opaque: a width of 4 gives alpha
            // 0, 63, 127 and 191.
            if (alpha) *out++ = clamp(static_cast<int>(255 * fx));
        }
    }
    return p;
}

RawPicture PhotoScene(int width, int height, uint32_t seed) {
    RawPicture p = PhotoPixels(width, height);
    // Seed 0 gives state 1. The sequence of draws below is part of the picture: adding or
    // reordering a call to next changes everything painted after it.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&](int range) {
        state = state * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat with short periods in a generator that
        // wraps at 2^32. range must be above zero, as it is the divisor.
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    auto put = [&](int x, int y, int r, int g, int b) {
        // The stride of 3 relies on PhotoPixels having been called without alpha. Nothing is
        // clipped here, so callers keep x and y inside the picture.
        uint8_t* px = p.bytes.data() + 3 * (static_cast<size_t>(y) * width + x);
        px[0] = static_cast<uint8_t>(r);
        px[1] = static_cast<uint8_t>(g);
        px[2] = static_cast<uint8_t>(b);
    };
    // Discs of flat colour with hard edges.
    for (int d = 0; d < 12; ++d) {
        // For widths under 6, width / 6 is 0, and the max keeps the divisor in next at 1. A width
        // of 60 gives radii from 4 to 13. Separate declarators are evaluated left to right, which
        // fixes the order of the draws.
        const int cx = next(width), cy = next(height), radius = 4 + next(std::max(1, width / 6));
        const int r = next(256), g = next(256), b = next(256);
        for (int y = std::max(0, cy - radius); y < std::min(height, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x < std::min(width, cx + radius); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) put(x, y, r, g, b);
    }
    // A patch of stripes, 2 to 5 pixels apart, light and dark.
    const int period = 2 + next(4), x0 = next(width / 2 + 1), y0 = next(height / 2 + 1);
    // Stripes follow the picture's own columns, not x0: with period 3, columns 0 to 2 are light
    // and 3 to 5 dark wherever the patch starts.
    for (int y = y0; y < std::min(height, y0 + height / 4); ++y)
        for (int x = x0; x < std::min(width, x0 + width / 4); ++x)
            if ((x / period) % 2 == 0)
                put(x, y, 240, 240, 230);
            else
                put(x, y, 15, 20, 30);
    // One-pixel lines across the picture.
    for (int l = 0; l < 6; ++l) {
        // Drawn last, so the lines stay visible over discs and stripes. Within a round the dark
        // column overwrites the light row where they cross.
        const int y = next(height), x = next(width);
        for (int i = 0; i < width; ++i) put(i, y, 250, 250, 250);
        for (int j = 0; j < height; ++j) put(x, j, 5, 5, 5);
    }
    return p;
}

void WriteNetpbm(const std::string& path, const RawPicture& picture) {
    std::string header;
    // PPM has no alpha channel, so four-channel pictures need PAM. Both headers end in a newline,
    // and the samples must follow it directly.
    if (picture.channels == 3) {
        header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    } else {
        header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height) +
                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    }
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), picture.bytes.begin(), picture.bytes.end());
    WriteFile(path, bytes);
}

std::vector<uint8_t> EncodePng(const RawPicture& picture, const PngExtras& extras) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Must be set before encoding; it makes libspng collect the file in memory, where
    // spng_get_png_buffer finds it.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(picture.width);
    ihdr.height = static_cast<uint32_t>(picture.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = picture.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // The chunk structs take non-const pointers, hence the copies. They are declared at function
    // level so that they still exist when the image is encoded.
    std::vector<uint8_t> exif = extras.exif, icc = extras.icc;
    if (!exif.empty()) {
        spng_exif chunk{exif.size(), reinterpret_cast<char*>(exif.data())};
        spng_set_exif(ctx, &chunk);
    }
    if (!icc.empty()) {
        spng_iccp chunk{};
        std::strcpy(chunk.profile_name, "test profile");
        chunk.profile_len = icc.size();
        chunk.profile = reinterpret_cast<char*>(icc.data());
        spng_set_iccp(ctx, &chunk);
    }
    // SPNG_FMT_PNG means the samples already have the layout given in ihdr, so a byte count that
    // does not match the size and channels is an error. SPNG_ENCODE_FINALIZE also writes the
    // closing chunk.
    int err = spng_encode_image(ctx, picture.bytes.data(), picture.bytes.size(), SPNG_FMT_PNG,
                                SPNG_ENCODE_FINALIZE);
    if (err != 0) {
        spng_ctx_free(ctx);
        throw std::runtime_error(std::string("spng encode: ") + spng_strerror(err));
    }
    size_t size = 0;
    // The buffer now belongs to the caller, so it is copied and then released with free, apart
    // from the context.
    void* data = spng_get_png_buffer(ctx, &size, &err);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::free(data);
    spng_ctx_free(ctx);
    return bytes;
}

int RunTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call. posix_spawnp needs the
    // null at the end, and argv must hold at least the program name.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly. 127 is also what a shell reports for a
    // missing command, so callers just test for non-zero.
    if (err != 0) return 127;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 127;
    // A child ended by a signal has no exit status, so 128 stands in for it and still counts as
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool HaveTool(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Without a further colon, find returns npos and min turns it into the length. For
    // "/usr/bin:/bin" start goes 0, 9, 14, and 14 exceeds the length 13, which ends the loop.
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

RawPicture DecodeWithConvert(const std::string& path, bool alpha, int depth) {
    // Both output names derive from path, so its directory must be writable and two decodes of one
    // path must not overlap.
    const std::string out = path + ".raw";
    // Only the first picture of a sequence; no profile conversion, no gamma.
    const std::string what = path + "[0]";
    const std::string format = std::string(alpha ? "rgba:" : "rgb:") + out;
    if (RunTool({"convert", what, "-depth", std::to_string(depth), "-endian", "MSB", format}) != 0)
        throw std::runtime_error("convert could not decode " + path);
    // Raw samples carry no header, so a second run asks for the width and height.
    const std::string sizeFile = path + ".size";
    if (RunTool({"convert", what, "-format", "%w %h", "info:" + sizeFile}) != 0)
        throw std::runtime_error("convert could not size " + path);
    RawPicture p;
    if (std::sscanf(ReadFile(sizeFile).c_str(), "%d %d", &p.width, &p.height) != 2)
        throw std::runtime_error("no size for " + path);
    p.channels = alpha ? 4 : 3;
    const std::string bytes = ReadFile(out);
    p.bytes.assign(bytes.begin(), bytes.end());
    // A 10x4 RGB picture needs 120 bytes at depth 8 and 240 at depth 16. The check catches a
    // channel or depth mismatch before the samples are used.
    const size_t expected = static_cast<size_t>(p.width) * p.height * p.channels * (depth / 8);
    if (p.bytes.size() != expected) throw std::runtime_error("unexpected raw size for " + path);
    if (depth == 16) {
        // Most significant byte first, as asked; made host order.
        for (size_t i = 0; i + 1 < p.bytes.size(); i += 2) {
            // Bytes 0x12, 0x34 become the value 0x1234, and memcpy stores it in the machine's own
            // order, so this works on either endianness and needs no alignment.
            const uint16_t v = static_cast<uint16_t>((p.bytes[i] << 8) | p.bytes[i + 1]);
            std::memcpy(&p.bytes[i], &v, 2);
        }
    }
    std::remove(out.c_str());
    std::remove(sizeFile.c_str());
    return p;
}

// The result is 26 bytes: 8 of header, 2 of entry count, 12 of entry and 4 for the next offset.
// The orientation lands in byte 18, the low byte of the value, so only 0 to 255 can be stored.
std::vector<uint8_t> ExifWithOrientation(int orientation) {
    // Little-endian TIFF header, IFD0 at offset 8 with one entry: Orientation
    // (0x0112), SHORT, count 1, the value; no next IFD.
    return {
        'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation),
        0,   0,   0,  0, 0, 0, 0};
}

}  // namespace vellumar::test
