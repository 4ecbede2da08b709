#include "imaging/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/file_io.h"

namespace vellumar {

namespace {

// Negative results of LzwReadIndex.
constexpr int32_t LzwOutOfData = -1;
constexpr int32_t LzwBadCodeSize = -2;
constexpr int32_t LzwEndSeen = -3;
constexpr int32_t LzwEndSkipped = -4;

constexpr int32_t kTableEntries = 4096;
constexpr int32_t kStackEntries = 8192;
constexpr size_t kCodeBufferBytes = 280;
// An image above this many pixels is treated as one whose index array cannot
// be allocated: a GIF of a few dozen bytes can declare 65535 x 65535 (4 GiB),
// and handing such a request to the system would let any file exhaust memory.
constexpr size_t kDefaultMaxPixels = size_t{1} << 28;
// Files are read whole; anything above this is no picture we can hold.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

constexpr uint8_t kLabelImage = ',';
constexpr uint8_t kLabelTrailer = ';';
constexpr uint8_t kLabelExtension = '!';
constexpr uint8_t kLabelGraphicControl = 0xF9;
constexpr uint8_t kLabelApplication = 0xFF;

// The file's bytes and the read position. A read past the end copies what is
// there and leaves the rest of the destination as it was.
struct GifInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    bool Ended() const { return pos >= size; }
    void Read(uint8_t* dst, size_t n) {
        const size_t k = std::min(n, size - pos);
        if (k > 0) std::memcpy(dst, data + pos, k);
        pos += k;
    }
    bool ReadByte(uint8_t& b) {
        if (pos >= size) return false;
        b = data[pos++];
        return true;
    }
};

struct CodeReader {
    uint8_t* buffer = nullptr;  // kCodeBufferBytes
    int32_t bitPosition = 0;
    int32_t bitLimit = 0;
    int32_t bytesInBuffer = 2;
    bool done = false;
    bool first = true;
    bool ZeroBlockSeen = false;
};

struct LzwDecoder {
    int32_t MinCodeSize = 0;
    int32_t CodeWidth = 0;
    int32_t ClearCode = 0;
    int32_t EndCode = 0;
    int32_t NextCode = 0;
    int32_t WidthLimit = 0;
    int32_t FirstCode = 0;
    int32_t OldCode = 0;
    int32_t* Prefix = nullptr;
    int32_t* Suffix = nullptr;
    int32_t* Stack = nullptr;
    int32_t StackTop = 0;
    CodeReader reader;
    // The table reset only rewrites what can differ from a reset table: the
    // literal entries when ClearCode changed, else the entries added since.
    int32_t tableClearCode = 0;  // ClearCode of the last reset, 0 before the first
    int32_t tableDirtyEnd = 0;   // entries below this may have been added to
};

// A sub-block that the end of the file cuts short counts as long as what it
// holds, so that a truncated image ends where its data ends instead of going
// on with bytes left in the buffer from the sub-block before.
int32_t ReadDataSubBlock(CodeReader& reader, GifInput& in, uint8_t* buffer) {
    uint8_t length = 0;
    in.ReadByte(length);
    reader.ZeroBlockSeen = length == 0;
    const size_t available = std::min<size_t>(length, in.size - in.pos);
    in.Read(buffer, available);
    return static_cast<int32_t>(available);
}

void SkipDataSubBlocks(CodeReader& reader, GifInput& in) {
    for (;;) {
        uint8_t length = 0;
        in.ReadByte(length);
        reader.ZeroBlockSeen = length == 0;
        if (length == 0) return;
        in.pos += std::min<size_t>(length, in.size - in.pos);
    }
}

void ReadBlockLabel(GifInput& in, uint8_t& label) {
    if (!in.ReadByte(label)) return;
    if (label == kLabelExtension) in.ReadByte(label);
}

void LzwStart(LzwDecoder& d, int32_t minCodeSize) {
    d.MinCodeSize = minCodeSize;
    d.CodeWidth = minCodeSize + 1;
    // Sizes of 12 and more all stop at the first clear code; capping the
    // shift keeps the arithmetic defined for the byte's whole range.
    d.ClearCode = int32_t{1} << std::min(minCodeSize, 12);
    d.EndCode = d.ClearCode + 1;
    d.WidthLimit = 2 * d.ClearCode;
    d.tableDirtyEnd = std::max(d.tableDirtyEnd, d.NextCode);
    d.NextCode = d.ClearCode + 2;
    CodeReader& r = d.reader;
    r.bitPosition = 0;
    r.bitLimit = 0;
    r.bytesInBuffer = 2;
    r.done = false;
    r.first = true;
    r.ZeroBlockSeen = false;
    // Bits past a short sub-block are read from what the buffer holds; clearing
    // it makes them a function of this image alone.
    std::memset(r.buffer, 0, kCodeBufferBytes);
    d.StackTop = 0;
}

void ResetTable(LzwDecoder& d) {
    const int32_t clear = d.ClearCode;
    if (d.tableClearCode != clear) {
        for (int32_t k = 0; k < clear; ++k) {
            d.Prefix[k] = 0;
            d.Suffix[k] = k;
        }
        std::fill(d.Prefix + clear, d.Prefix + kTableEntries, 0);
        std::fill(d.Suffix + clear, d.Suffix + kTableEntries, 0);
        d.tableClearCode = clear;
    } else {
        const int32_t end = std::min(std::max(d.tableDirtyEnd, d.NextCode), kTableEntries);
        if (end > clear) {
            std::fill(d.Prefix + clear, d.Prefix + end, 0);
            std::fill(d.Suffix + clear, d.Suffix + end, 0);
        }
    }
    d.tableDirtyEnd = 0;
}

// Brings the next sub-block in behind the last two bytes; -1 when there is none.
[[gnu::noinline]] bool LzwRefill(CodeReader& r, GifInput& in, int32_t width) {
    if (r.done) return false;
    // A sub-block shorter than the bits a code still needs (legal, if rare)
    // is followed by the next one, so the code never takes bits past the data.
    do {
        r.buffer[0] = r.buffer[r.bytesInBuffer - 2];
        r.buffer[1] = r.buffer[r.bytesInBuffer - 1];
        const int32_t length = ReadDataSubBlock(r, in, r.buffer + 2);
        if (length == 0) r.done = true;
        r.bytesInBuffer = 2 + length;
        r.bitPosition = r.bitPosition - r.bitLimit + 16;
        r.bitLimit = (2 + length) * 8;
    } while (r.bitPosition + width > r.bitLimit && !r.done);
    return true;
}

[[gnu::always_inline]] inline int32_t LzwNextCode(LzwDecoder& d, GifInput& in, int32_t width) {
    CodeReader& r = d.reader;
    if (r.first) [[unlikely]] {
        r.first = false;
        return d.ClearCode;
    }
    if (r.bitPosition + width >= r.bitLimit) [[unlikely]] {
        if (!LzwRefill(r, in, width)) return LzwOutOfData;
    }
    const uint8_t* b = r.buffer + (r.bitPosition >> 3);
    const uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    const int32_t shift = r.bitPosition & 7;
    r.bitPosition += width;
    return static_cast<int32_t>((bits >> shift) & ((uint32_t{1} << width) - 1));
}

// A clear code (the table reset and the first string after it) or the end code.
[[gnu::noinline]] int32_t LzwControlCode(LzwDecoder& d, GifInput& in, int32_t code) {
    if (code == d.ClearCode) {
        if (d.ClearCode >= kTableEntries) return LzwBadCodeSize;
        ResetTable(d);
        d.CodeWidth = d.MinCodeSize + 1;
        d.WidthLimit = 2 * d.ClearCode;
        d.NextCode = d.ClearCode + 2;
        d.StackTop = 0;
        do {
            code = LzwNextCode(d, in, d.CodeWidth);
        } while (code == d.ClearCode);
        if (code < 0) return code;
        d.FirstCode = code;
        d.OldCode = code;
        return code;
    }
    if (d.reader.ZeroBlockSeen) return LzwEndSeen;
    SkipDataSubBlocks(d.reader, in);
    return LzwEndSkipped;
}

[[gnu::always_inline]] inline int32_t LzwReadIndex(LzwDecoder& d, GifInput& in) {
    if (d.StackTop > 0) return d.Stack[--d.StackTop];
    int32_t code = LzwNextCode(d, in, d.CodeWidth);
    if (code < 0) return code;
    if (code == d.ClearCode || code == d.EndCode) [[unlikely]]
        return LzwControlCode(d, in, code);
    const int32_t inCode = code;
    int32_t* const stack = d.Stack;
    int32_t* const prefix = d.Prefix;
    int32_t* const suffix = d.Suffix;
    const int32_t clear = d.ClearCode;
    const int32_t next = d.NextCode;
    int32_t top = 0;
    if (code >= next) {
        stack[top++] = d.FirstCode;
        code = d.OldCode;
    }
    // Corrupt data can chain codes into a cycle; a full stack ends the string.
    while (code >= clear && top < kStackEntries - 1) {
        stack[top++] = suffix[code];
        code = prefix[code];
    }
    const int32_t first = suffix[code];
    d.FirstCode = first;
    stack[top++] = first;
    if (next < kTableEntries) {
        prefix[next] = d.OldCode;
        suffix[next] = first;
        d.NextCode = next + 1;
        if (next + 1 >= d.WidthLimit && d.WidthLimit < kTableEntries) {
            d.WidthLimit *= 2;
            ++d.CodeWidth;
        }
    }
    d.OldCode = inCode;
    d.StackTop = top - 1;
    return stack[top - 1];
}

// Fills one row; false when a negative result ended the image.
template <bool kSkipTransparent>
inline bool DecodeRow(LzwDecoder& d, GifInput& in, uint8_t* row, int32_t width, int32_t transparent) {
    int32_t x = 0;
    while (x < width) {
        if (d.StackTop > 0) {
            // What LzwReadIndex would return pixel by pixel: the stack's top first.
            const int32_t n = std::min(d.StackTop, width - x);
            const int32_t* s = d.Stack + d.StackTop;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t v = *--s;
                if (!kSkipTransparent || v != transparent) row[x] = static_cast<uint8_t>(v);
                ++x;
            }
            d.StackTop -= n;
            continue;
        }
        const int32_t v = LzwReadIndex(d, in);
        if (v < 0) return false;
        if (!kSkipTransparent || v != transparent) row[x] = static_cast<uint8_t>(v);
        ++x;
    }
    return true;
}

}  // namespace

struct GifDecoder::State {
    std::array<uint8_t, 768> GlobalTableArea{};
    std::array<uint8_t, 768> LocalTableArea{};
    std::array<uint8_t, 6> GraphicControl{};
    bool GraphicControlSeen = false;
    std::array<uint8_t, 9> ImageDescriptor{};
    uint8_t MinCodeSizeByte = 0;
    size_t maxPixels = kDefaultMaxPixels;
    bool tooLarge = false;  // the last image was over maxPixels or could not be allocated
    bool ranOut = false;    // the last file ended before its trailer, giving no picture
    // On the heap, exactly sized, so that a read past it is a read past an
    // allocation (which the sanitizers see) rather than into a neighbour.
    std::unique_ptr<uint8_t[]> codeBuffer = std::make_unique<uint8_t[]>(kCodeBufferBytes);
    std::unique_ptr<int32_t[]> prefix;
    std::unique_ptr<int32_t[]> suffix;
    std::unique_ptr<int32_t[]> stack;
    LzwDecoder lzw;

    State() { lzw.reader.buffer = codeBuffer.get(); }

    void AllocateWorkAreas() {
        if (prefix) return;
        prefix = std::make_unique<int32_t[]>(kTableEntries);
        suffix = std::make_unique<int32_t[]>(kTableEntries);
        stack = std::make_unique<int32_t[]>(kStackEntries);
        lzw.Prefix = prefix.get();
        lzw.Suffix = suffix.get();
        lzw.Stack = stack.get();
        lzw.tableClearCode = 0;
    }

    // Every decode is a function of its own file: the areas that records and
    // tables are read into start out as zeros (colour entries black).
    void StartFile() {
        GlobalTableArea.fill(0);
        LocalTableArea.fill(0);
        GraphicControl.fill(0);
        GraphicControlSeen = false;
        ImageDescriptor.fill(0);
        MinCodeSizeByte = 0;
    }
};

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

size_t TableBytes(uint8_t packed) { return size_t{3} << ((packed & 7) + 1); }

// One image, descriptor to pixel data. False when the whole file yields none
// (a side of 0, or the index array cannot be had).
template <typename State>
bool DecodeGifImage(State& st, GifInput& in, std::optional<GifPicture>& result) {
    in.Read(st.ImageDescriptor.data(), st.ImageDescriptor.size());
    const uint8_t* desc = st.ImageDescriptor.data();
    const uint8_t packed = desc[8];
    const bool interlaced = (packed & 0x40) != 0;
    const std::array<uint8_t, 768>* table = &st.GlobalTableArea;
    if (packed & 0x80) {
        in.Read(st.LocalTableArea.data(), TableBytes(packed));
        table = &st.LocalTableArea;
    }
    const int32_t width = Word(desc + 4);
    const int32_t height = Word(desc + 6);
    if (width == 0 || height == 0) return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > st.maxPixels) {
        st.tooLarge = true;
        return false;
    }

    result.reset();  // the image before is replaced; free it before the next allocation
    GifPicture picture;
    try {
        picture.Indices.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
        st.tooLarge = true;
        return false;
    }
    picture.Width = width;
    picture.Height = height;
    picture.ColourTable = *table;

    in.Read(&st.MinCodeSizeByte, 1);
    st.AllocateWorkAreas();
    LzwStart(st.lzw, st.MinCodeSizeByte);

    const bool skipTransparent = interlaced && st.GraphicControlSeen && (st.GraphicControl[1] & 1) != 0;
    const int32_t transparent = st.GraphicControl[4];

    // The hot loop works on local copies of the decoder and the input.
    LzwDecoder d = st.lzw;
    GifInput local = in;
    uint8_t* const indices = picture.Indices.data();
    bool complete = true;
    auto decodeRow = [&](int32_t row) {
        uint8_t* out = indices + static_cast<size_t>(row) * static_cast<size_t>(width);
        return skipTransparent ? DecodeRow<true>(d, local, out, width, transparent)
                               : DecodeRow<false>(d, local, out, width, transparent);
    };
    if (!interlaced) {
        for (int32_t row = 0; row < height && complete; ++row) complete = decodeRow(row);
    } else {
        static constexpr int32_t kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        for (const auto& pass : kPasses) {
            for (int32_t row = pass[0]; row < height && complete; row += pass[1]) complete = decodeRow(row);
            if (!complete) break;
        }
    }
    st.lzw = d;
    in = local;
    if (complete) {
        uint8_t discarded;
        in.ReadByte(discarded);
    }
    result = std::move(picture);
    return true;
}

template <typename State>
std::optional<GifPicture> DecodeGifFile(State& st, const uint8_t* data, size_t size) {
    st.StartFile();
    GifInput in{data, size, 0};
    std::array<uint8_t, 6> header{};
    in.Read(header.data(), header.size());
    std::array<uint8_t, 7> screen{};
    in.Read(screen.data(), screen.size());
    if (screen[4] & 0x80) in.Read(st.GlobalTableArea.data(), TableBytes(screen[4]));

    std::optional<GifPicture> result;
    st.GraphicControlSeen = false;
    uint8_t label = 0;
    ReadBlockLabel(in, label);
    while (label != kLabelTrailer && !in.Ended()) {
        if (label == kLabelGraphicControl) {
            in.Read(st.GraphicControl.data(), st.GraphicControl.size());
            st.GraphicControlSeen = true;
            ReadBlockLabel(in, label);
        }
        if (label == kLabelImage) {
            if (!DecodeGifImage(st, in, result)) {
                st.ranOut = in.Ended();
                return std::nullopt;
            }
        } else if (label == kLabelApplication) {
            std::array<uint8_t, 12> head{};
            in.Read(head.data(), head.size());
            SkipDataSubBlocks(st.lzw.reader, in);
        } else {
            SkipDataSubBlocks(st.lzw.reader, in);
        }
        ReadBlockLabel(in, label);
    }
    st.ranOut = !result && label != kLabelTrailer;
    return result;
}

}  // namespace

GifDecoder::GifDecoder() : state_(std::make_unique<State>()) {}
GifDecoder::~GifDecoder() = default;

void GifDecoder::SetPixelLimit(size_t maxPixels) { state_->maxPixels = maxPixels; }

std::optional<GifPicture> GifDecoder::LoadGif(const uint8_t* data, size_t size) {
    state_->tooLarge = false;
    state_->ranOut = false;
    return DecodeGifFile(*state_, data, size);
}

bool GifDecoder::RefusedTooLarge() const { return state_->tooLarge; }

bool GifDecoder::RanOutOfData() const { return state_->ranOut; }

std::optional<GifPicture> GifDecoder::LoadGif(const std::string& path) {
    FileBytes file;
    if (ReadWholeFile(path, kMaxFileBytes, file) != FileRead::Read) return std::nullopt;
    return LoadGif(file.data.get(), file.size);
}

}  // namespace vellumar
