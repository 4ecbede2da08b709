// A small GIF writer for test fixtures: LZW compression with the usual code
// width rules, interlaced rows, global and local colour tables, graphic
// control extensions, several frames, and the knobs a test needs to write
// streams that are unusual or broken on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumar::test {

struct LzwOptions {
    int minCodeSize = 8;
    // What the encoder does once the table holds 4096 entries: -1 never sends
    // a clear code again (12-bit codes, no new entries), 0 sends one at once,
    // n > 0 sends one after n more codes.
    int clearAfterFull = 0;
    bool endCode = true;  // false leaves the end code out
};

// The code stream of indices (rows already in file order), packed least
// significant bit first, without sub-block framing.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, const LzwOptions& options = {});

// Hand-made code streams: each code is written at the width a decoder reading
// the stream expects at that point (clear and end codes included).
std::vector<uint8_t> PackCodes(const std::vector<int>& codes, int minCodeSize);

// Packs explicit codes of explicit widths.
class LzwCodeWriter {
  public:
    void Put(int code, int width);
    std::vector<uint8_t> Bytes() const;  // the last byte padded with zero bits

  private:
    std::vector<uint8_t> bytes_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// Data sub-blocks of at most blockSize bytes, with the zero-length terminator
// unless terminator is false.
std::vector<uint8_t> PackSubBlocks(const std::vector<uint8_t>& data, int blockSize = 255,
                                   bool terminator = true);

struct GifFrame {
    int width = 1;
    int height = 1;
    std::vector<uint8_t> indices;  // width x height, rows from the top
    bool interlace = false;
    std::vector<uint8_t> localTable;  // RGB triplets, padded to a power of two; empty: none
    bool graphicControl = false;      // a graphic control extension before the image
    bool transparentFlag = false;
    uint8_t transparentIndex = 0;
    LzwOptions lzw;
    int subBlockSize = 255;
    std::optional<std::vector<uint8_t>> codeStream;  // replaces the encoded stream when set
    std::vector<uint8_t> before;                     // raw bytes written before the frame's blocks
};

struct GifFile {
    std::string version = "89a";
    int screenWidth = 0;  // 0: the first frame's size
    int screenHeight = 0;
    std::vector<uint8_t> globalTable;  // RGB triplets, padded to a power of two; empty: none
    std::vector<GifFrame> frames;
    bool trailer = true;
};

std::vector<uint8_t> EncodeGif(const GifFile& file);

// Rows in the order an interlaced image stores them.
std::vector<int> InterlacedRowOrder(int height);

// A colour table of n entries where entry k is (k, 255 - k, k * 7 mod 256).
std::vector<uint8_t> RampTable(int n);

// Photo-like indices: smooth regions with dithering noise, values below colours.
std::vector<uint8_t> PhotoLikeIndices(int width, int height, int colours, uint32_t seed = 1);

}  // namespace vellumar::test
