/*
 * Turns colour indices into a GIF byte stream. For each frame EncodeGif puts rows in file order,
 * compresses them with LzwEncode, cuts the result with PackSubBlocks and appends it after the
 * frame's headers. LzwEncode decides which codes to send, while WidthTrackingWriter separately
 * follows the decoder's table to choose each code's width, and LzwCodeWriter packs the bits.
 * PackCodes uses the same width tracking for codes chosen by hand.
 */
#include "tests/support/gif_encoder.h"

#include <cmath>
#include <stdexcept>

namespace vellumar::test {

// New bits go above those still waiting, of which there are at most 7 between calls. Codes 4, 6, 5
// at width 3 build up 4, 52, 372; then byte 116 leaves and one bit, 1, remains. The code must fit
// its width, since nothing masks it.
void LzwCodeWriter::Put(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
        bytes_.push_back(static_cast<uint8_t>(bits_ & 0xFF));
        bits_ >>= 8;
        count_ -= 8;
    }
}

// Pads a copy, so the writer's state is untouched and more codes can follow.
std::vector<uint8_t> LzwCodeWriter::Bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (count_ > 0) out.push_back(static_cast<uint8_t>(bits_ & 0xFF));
    return out;
}

namespace {

// Writes codes at the width a decoder expects, following its table code by code.
class WidthTrackingWriter {
  public:
    // The two codes from clear_ up are clear and end, so table entries start at clear_ + 2. A
    // minimum size of 8 gives clear 256, first entry 258, width 9 and limit 512.
    explicit WidthTrackingWriter(int minCodeSize)
        : m_(minCodeSize), clear_(1 << minCodeSize), next_(clear_ + 2), width_(m_ + 1), limit_(2 * clear_) {}

    void Emit(int code) {
        // Written before the state changes: a clear code still has the old width, and only the
        // code after it uses the reset one.
        writer_.Put(code, width_);
        if (code == clear_) {
            next_ = clear_ + 2;
            width_ = m_ + 1;
            limit_ = 2 * clear_;
            afterClear_ = true;
            return;
        }
        if (code == clear_ + 1) return;
        // A decoder builds each entry from the previous code and the current one, so the first
        // code after a clear adds none.
        if (afterClear_) {
            afterClear_ = false;
            return;
        }
        if (next_ < 4096) {
            ++next_;
            // With m_ = 2, next_ starts at 6. The second data code makes it 7 and the third 8, so
            // the fourth is written with 4 bits. Once limit_ is 4096 the width stays at 12.
            if (next_ >= limit_ && limit_ < 4096) {
                limit_ *= 2;
                ++width_;
            }
        }
    }
    std::vector<uint8_t> Bytes() const { return writer_.Bytes(); }

  private:
    int m_, clear_, next_, width_, limit_;
    bool afterClear_ = true;
    LzwCodeWriter writer_;
};

}  // namespace

std::vector<uint8_t> PackCodes(const std::vector<int>& codes, int minCodeSize) {
    WidthTrackingWriter writer(minCodeSize);
    for (int c : codes) writer.Emit(c);
    return writer.Bytes();
}

std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, const LzwOptions& options) {
    const int m = options.minCodeSize;
    if (m < 1 || m > 8) throw std::invalid_argument("LzwEncode: minimum code size 1 to 8");
    const int clear = 1 << m;
    const int end = clear + 1;
    WidthTrackingWriter writer(m);
    auto emit = [&](int code) { writer.Emit(code); };

    // (prefix code, next index) -> code, valid while the stamp matches the generation.
    std::vector<uint32_t> dict(4096 * 256, 0);
    // Starts at 1 so that the zeroed slots match nothing. Raising it empties the table without
    // touching its 1048576 slots.
    uint32_t generation = 1;
    int encNext = clear + 2;
    int codesWhileFull = 0;
    emit(clear);
    if (!indices.empty()) {
        // The mask keeps indices below the clear code: with m = 3, index 9 is coded as 1.
        int current = indices[0] & (clear - 1);
        for (size_t i = 1; i < indices.size(); ++i) {
            const int p = indices[i] & (clear - 1);
            uint32_t& slot = dict[static_cast<size_t>(current) * 256 + static_cast<size_t>(p)];
            // The low 12 bits hold the code and the rest the generation: code 258 in generation 1
            // is stored as 4354. A hit only lengthens the current string; nothing is sent yet.
            if ((slot >> 12) == generation) {
                current = static_cast<int>(slot & 0xFFF);
                continue;
            }
            // Indices 0, 0, 0, 0 with m = 2 send 4 (clear), 0, 6, 0, 5 (end): code 6 is the pair
            // 0, 0 entered after the first 0.
            emit(current);
            if (encNext < 4096) {
                slot = (generation << 12) | static_cast<uint32_t>(encNext);
                ++encNext;
            } else if (options.clearAfterFull >= 0 && ++codesWhileFull > options.clearAfterFull) {
                // The counter is raised before the comparison, so 0 clears after the first code
                // sent with a full table and 2 after the third. The index p has not been sent yet
                // and starts the first string of the new table.
                emit(clear);
                ++generation;
                encNext = clear + 2;
                codesWhileFull = 0;
            }
            current = p;
        }
        // The last string has met no mismatch, so it is still unsent here.
        emit(current);
    }
    if (options.endCode) emit(end);
    return writer.Bytes();
}

std::vector<uint8_t> PackSubBlocks(const std::vector<uint8_t>& data, int blockSize, bool terminator) {
    // The length takes one byte, and a length of 0 would read as the terminator.
    if (blockSize < 1 || blockSize > 255) throw std::invalid_argument("PackSubBlocks: block size 1 to 255");
    std::vector<uint8_t> out;
    // 600 bytes at block size 255 become blocks of 255, 255 and 90. Empty data leaves just the
    // terminator.
    for (size_t i = 0; i < data.size(); i += static_cast<size_t>(blockSize)) {
        const size_t n = std::min(data.size() - i, static_cast<size_t>(blockSize));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> rows;
    static constexpr int kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    // Height 8 gives 0, 4, 2, 6, 1, 3, 5, 7. A pass that starts at or below the bottom edge adds
    // nothing.
    for (const auto& pass : kPasses)
        for (int r = pass[0]; r < height; r += pass[1]) rows.push_back(r);
    return rows;
}

namespace {

// Low byte first: 300 is written as 44, 1. Values above 65535 lose their upper bits.
void PutWord(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The size field of a table and its bytes padded to 2^(field + 1) entries.
int TableField(const std::vector<uint8_t>& table, std::vector<uint8_t>& padded) {
    // An incomplete last triplet counts as an entry. Five entries give field 2 and a table of 8
    // entries, 24 bytes; beyond 256 entries, field stops at 7 and the resize cuts the rest off.
    const size_t entries = (table.size() + 2) / 3;
    int field = 0;
    while ((size_t{2} << field) < entries && field < 7) ++field;
    padded = table;
    padded.resize(3 * (size_t{2} << field), 0);
    return field;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifFile& file) {
    const std::string signature = "GIF" + file.version;
    std::vector<uint8_t> out(signature.begin(), signature.end());
    const int sw = file.screenWidth ? file.screenWidth : (file.frames.empty() ? 1 : file.frames[0].width);
    const int sh = file.screenHeight ? file.screenHeight : (file.frames.empty() ? 1 : file.frames[0].height);
    PutWord(out, sw);
    PutWord(out, sh);
    std::vector<uint8_t> global;
    if (!file.globalTable.empty()) {
        const int field = TableField(file.globalTable, global);
        // The top bit announces the table, the next three the colour resolution, and the low three
        // its size. The table itself must wait until the background and aspect bytes are out.
        out.push_back(static_cast<uint8_t>(0x80 | 0x70 | field));
    } else {
        out.push_back(0);
    }
    out.push_back(0);  // background
    out.push_back(0);  // aspect
    out.insert(out.end(), global.begin(), global.end());

    for (const GifFrame& f : file.frames) {
        out.insert(out.end(), f.before.begin(), f.before.end());
        if (f.graphicControl) {
            const uint8_t gce[] = {
                0x21, 0xF9, 4, static_cast<uint8_t>(f.transparentFlag ? 1 : 0), 0, 0, f.transparentIndex, 0};
            out.insert(out.end(), std::begin(gce), std::end(gce));
        }
        out.push_back(',');
        PutWord(out, 0);
        PutWord(out, 0);
        PutWord(out, f.width);
        PutWord(out, f.height);
        std::vector<uint8_t> local;
        uint8_t packed = f.interlace ? 0x40 : 0;
        // TableField also fills local here, so the table written below matches the size just
        // packed.
        if (!f.localTable.empty()) packed |= static_cast<uint8_t>(0x80 | TableField(f.localTable, local));
        out.push_back(packed);
        out.insert(out.end(), local.begin(), local.end());
        out.push_back(static_cast<uint8_t>(f.lzw.minCodeSize));
        std::vector<uint8_t> stream;
        if (f.codeStream) {
            // A ready-made stream skips the size check and the compression, yet is still preceded
            // by lzw.minCodeSize and cut into sub-blocks.
            stream = *f.codeStream;
        } else {
            if (f.indices.size() != static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
                throw std::invalid_argument("EncodeGif: indices do not match the frame size");
            std::vector<uint8_t> ordered;
            if (f.interlace) {
                ordered.reserve(f.indices.size());
                for (int r : InterlacedRowOrder(f.height)) {
                    // Rows are picked from top-down storage in file order, so callers pass indices
                    // the same way whether or not the frame is interlaced.
                    auto row = f.indices.begin() + static_cast<std::ptrdiff_t>(r) * f.width;
                    ordered.insert(ordered.end(), row, row + f.width);
                }
            }
            stream = LzwEncode(f.interlace ? ordered : f.indices, f.lzw);
        }
        const std::vector<uint8_t> blocks = PackSubBlocks(stream, f.subBlockSize);
        out.insert(out.end(), blocks.begin(), blocks.end());
    }
    if (file.trailer) out.push_back(';');
    return out;
}

std::vector<uint8_t> RampTable(int n) {
    std::vector<uint8_t> t;
    for (int k = 0; k < n; ++k) {
        t.push_back(static_cast<uint8_t>(k));
        t.push_back(static_cast<uint8_t>(255 - k));
        // Wraps modulo 256: entry 100 is (100, 155, 188).
        t.push_back(static_cast<uint8_t>(k * 7));
    }
    return t;
}

std::vector<uint8_t> PhotoLikeIndices(int width, int height, int colours, uint32_t seed) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            const double v =
                0.5 + 0.25 * std::sin(fx * 9 + std::cos(fy * 5)) + 0.2 * std::cos(fy * 13 - fx * 3);
            // v lies between 0.05 and 0.95 and the noise adds -1, 0 or 1, so the clamp below is
            // needed: with 16 colours k can reach -1.
            int k = static_cast<int>(v * (colours - 1)) + static_cast<int>((noise >> 16) % 3) - 1;
            k = k < 0 ? 0 : k >= colours ? colours - 1 : k;
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(k);
        }
    }
    return out;
}

}  // namespace vellumar::test
