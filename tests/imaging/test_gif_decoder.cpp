/*
 * Feeds GIF files to GifDecoder and checks the size, colour indices and colour table it returns,
 * or that it returns nothing. Files are described as GifFile and GifFrame values and turned into
 * bytes by EncodeGif; where a stream must be irregular, a test supplies the code stream itself.
 * Many tests also decode the same bytes with giflib, so a fault in the test's own encoder can be
 * told from one in the decoder. Several tests reuse one decoder on purpose, because a load must
 * not depend on the files loaded before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "imaging/gif_decoder.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/giflib_oracle.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::EncodeGif;
using test::GifFile;
using test::GifFrame;
using test::PackCodes;
using test::RampTable;

GifFrame Frame(int w, int h, std::vector<uint8_t> indices) {
    GifFrame f;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    return f;
}

// Indices where every pixel differs from its neighbours and none is 0, so a
// pixel that was never stored (0) or came from elsewhere stands out.
std::vector<uint8_t> Distinct(int w, int h, int colours) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    // The values run from 1 to colours - 1, so colours must be at least 2. With 5 colours, pixels
    // 0, 1 and 2 get 1, 2 and 3, and pixel 7 gets 1 + (259 + 1) % 4 = 1; the i / 7 term shifts the
    // pattern so that it does not simply repeat.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(1 + (i * 37 + i / 7) % (colours - 1));
    return v;
}

// The global table gets as many entries as colours says; the frame's minimum code size is not
// adjusted to it, so callers that need a smaller one set it themselves.
GifFile OneFrame(GifFrame frame, int colours = 256) {
    GifFile file;
    file.globalTable = RampTable(colours);
    file.frames.push_back(std::move(frame));
    return file;
}

std::optional<GifPicture> Load(GifDecoder& d, const std::vector<uint8_t>& bytes) {
    return d.LoadGif(bytes.data(), bytes.size());
}

TEST(GifDecoder, OnePixelWithTwoEntryTable) {
    for (uint8_t index : {uint8_t{0}, uint8_t{1}}) {
        GifFile file;
        file.globalTable = {10, 20, 30, 40, 50, 60};
        GifFrame f = Frame(1, 1, {index});
        // GIF uses a minimum code size of 2 even where one bit per pixel would do.
        f.lzw.minCodeSize = 2;
        file.frames.push_back(f);
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(file));
        ASSERT_TRUE(pic) << int(index);
        EXPECT_EQ(pic->Width, 1);
        EXPECT_EQ(pic->Height, 1);
        EXPECT_EQ(pic->Indices, std::vector<uint8_t>{index});
        // File order R, G, B is the pixel buffer's order; undefined entries are black.
        const std::vector<uint8_t> firstTwo(pic->ColourTable.begin(), pic->ColourTable.begin() + 6);
        EXPECT_EQ(firstTwo, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
        EXPECT_TRUE(std::all_of(pic->ColourTable.begin() + 6, pic->ColourTable.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(GifDecoder, InterlacedRowsAreFilledInPassOrder) {
    struct Case {
        int height;
        std::vector<int> order;  // the row that the k-th stored row goes to
    };
    // Passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. Height 10 gives 0 8, then 4,
    // then 2 6, then 1 3 5 7 9. Height 3 has no row 4, so its second pass is empty and the order
    // is 0, 2, 1.
    const Case cases[] = {{3, {0, 2, 1}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}};
    for (const Case& c : cases) {
        const int w = 5;
        // The k-th row of the stream holds the value k + 1 in every pixel.
        std::vector<uint8_t> stream;
        for (int k = 0; k < c.height; ++k) stream.insert(stream.end(), w, static_cast<uint8_t>(k + 1));
        GifFrame f = Frame(w, c.height, {});
        f.interlace = true;
        // The rows are already in stored order, so they go in as a finished code stream instead of
        // as indices.
        f.codeStream = test::LzwEncode(stream);
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(OneFrame(f)));
        ASSERT_TRUE(pic);
        ASSERT_EQ(pic->Height, c.height);
        for (int k = 0; k < c.height; ++k)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pic->Indices[static_cast<size_t>(c.order[k]) * w + x], k + 1)
                    << "height " << c.height << " stored row " << k;
    }
}

TEST(GifDecoder, AnimationYieldsItsLastFrameAtItsOwnSize) {
    GifFile file;
    file.globalTable = RampTable(256);
    file.screenWidth = 200;
    file.screenHeight = 100;
    // The three frames differ in size from one another and from the 200 x 100 screen, so the size
    // alone tells which one was delivered.
    file.frames = {Frame(30, 20, Distinct(30, 20, 256)), Frame(7, 50, Distinct(7, 50, 200)),
                   Frame(40, 30, Distinct(40, 30, 100))};
    GifDecoder decoder;
    const std::vector<uint8_t> bytes = EncodeGif(file);
    auto pic = Load(decoder, bytes);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Width, 40);
    EXPECT_EQ(pic->Height, 30);
    EXPECT_EQ(pic->Indices, Distinct(40, 30, 100));
    auto oracle = test::GiflibDecodeLast(bytes);
    ASSERT_TRUE(oracle);
    EXPECT_EQ(pic->Indices, oracle->indices);
}

TEST(GifDecoder, LocalTableAppliesToItsImageOnly) {
    std::vector<uint8_t> local(12, 0);
    // Four entries with the bytes 200 to 211.
    for (size_t i = 0; i < local.size(); ++i) local[i] = static_cast<uint8_t>(200 + i);
    GifFrame withLocal = Frame(4, 4, Distinct(4, 4, 4));
    withLocal.localTable = local;
    const GifFrame plain = Frame(4, 4, Distinct(4, 4, 4));
    const std::vector<uint8_t> global = RampTable(4);

    struct Case {
        std::vector<GifFrame> frames;
        std::vector<uint8_t> expectedTable;
    };
    // The second case shows that a local table does not carry over to a later image without one;
    // the third, that a local table replaces the global one.
    const Case cases[] = {{{withLocal}, local}, {{withLocal, plain}, global}, {{plain, withLocal}, local}};
    for (const Case& c : cases) {
        GifFile file;
        file.globalTable = global;
        file.frames = c.frames;
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(file));
        ASSERT_TRUE(pic);
        EXPECT_TRUE(std::equal(c.expectedTable.begin(), c.expectedTable.end(), pic->ColourTable.begin()));
        // Both tables are 12 bytes long, so what follows must be black whichever one applied.
        EXPECT_TRUE(std::all_of(pic->ColourTable.begin() + 12, pic->ColourTable.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(GifDecoder, ColourEntriesAFileLeavesUndefinedAreBlackWhateverCameBefore) {
    GifDecoder decoder;
    // A full table with local tables too, then files with a short table and with none.
    GifFile full = OneFrame(Frame(2, 2, {1, 2, 3, 4}));
    // Non-zero filler in both tables makes a leftover entry visible in the loads that follow.
    full.globalTable = std::vector<uint8_t>(768, 0xAB);
    full.frames[0].localTable = std::vector<uint8_t>(768, 0xCD);
    ASSERT_TRUE(Load(decoder, EncodeGif(full)));

    GifFile shortTable = OneFrame(Frame(2, 2, {0, 1, 1, 0}), 2);
    GifFile noTable = shortTable;
    noTable.globalTable.clear();
    for (const GifFile& file : {shortTable, noTable}) {
        auto pic = Load(decoder, EncodeGif(file));
        ASSERT_TRUE(pic);
        // For the file without a table this is 0, so the whole colour table must be black.
        const size_t defined = file.globalTable.size();
        EXPECT_TRUE(std::equal(file.globalTable.begin(), file.globalTable.end(), pic->ColourTable.begin()));
        EXPECT_TRUE(std::all_of(pic->ColourTable.begin() + static_cast<std::ptrdiff_t>(defined),
                                pic->ColourTable.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(GifDecoder, TransparencyLeavesPixelsUnstoredOnlyInInterlacedImages) {
    const int w = 6, h = 9;
    const std::vector<uint8_t> indices = Distinct(w, h, 5);  // values 1..4
    const uint8_t transparent = 3;
    for (bool interlace : {false, true}) {
        GifFrame f = Frame(w, h, indices);
        f.interlace = interlace;
        f.graphicControl = true;
        f.transparentFlag = true;
        f.transparentIndex = transparent;
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(OneFrame(f, 8)));
        ASSERT_TRUE(pic);
        std::vector<uint8_t> expected = indices;
        // In an interlaced image a transparent pixel is skipped and keeps the 0 that the index
        // array starts with; otherwise its index is stored like the rest.
        if (interlace) std::replace(expected.begin(), expected.end(), transparent, uint8_t{0});
        EXPECT_EQ(pic->Indices, expected) << "interlace " << interlace;
        if (!interlace) {
            // giflib returns the transparent index as it stands in the stream, so it can be
            // compared only where the decoder stores it too.
            EXPECT_EQ(pic->Indices, test::GiflibDecodeLast(EncodeGif(OneFrame(f, 8)))->indices);
        }
        // Were the transparent index absent from the picture, the checks above would prove
        // nothing.
        ASSERT_NE(std::count(indices.begin(), indices.end(), transparent), 0);

        // Without the flag the index is an ordinary one.
        f.transparentFlag = false;
        auto opaque = Load(decoder, EncodeGif(OneFrame(f, 8)));
        ASSERT_TRUE(opaque);
        EXPECT_EQ(opaque->Indices, indices);
    }
}

TEST(GifDecoder, GraphicControlOfAnEarlierFileDoesNotApply) {
    GifDecoder decoder;
    GifFrame f = Frame(4, 8, Distinct(4, 8, 5));
    // Transparency shows only in interlaced images, so only such a frame can reveal a flag left
    // over from the first load.
    f.interlace = true;
    f.graphicControl = true;
    f.transparentFlag = true;
    f.transparentIndex = 2;
    ASSERT_TRUE(Load(decoder, EncodeGif(OneFrame(f, 8))));
    f.graphicControl = false;
    auto pic = Load(decoder, EncodeGif(OneFrame(f, 8)));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Indices, f.indices);
}

TEST(GifDecoder, MinimumCodeSizeOfTwelveOrMoreStoresNoPixel) {
    // Codes start one bit wider than the minimum code size. From 12 on that is 13 bits or more,
    // beyond the 12 bits a GIF code may have, so the data is passed over and the picture keeps its
    // size with all pixels 0.
    for (int size : {12, 13, 255}) {
        GifFrame f = Frame(8, 3, {});
        f.lzw.minCodeSize = size;
        f.codeStream = std::vector<uint8_t>(40, 0x5A);
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(OneFrame(f)));
        ASSERT_TRUE(pic) << size;
        EXPECT_EQ(pic->Width, 8);
        EXPECT_EQ(pic->Height, 3);
        EXPECT_EQ(pic->Indices, std::vector<uint8_t>(24, 0));
    }
}

// The decoded pixels are a prefix of the picture, then at most the string of
// the one code that the cut went through, then zeros. Returns the prefix's
// length, or -1 when the pixels do not look like that.
size_t DecodedPrefix(const std::vector<uint8_t>& got, const std::vector<uint8_t>& full) {
    // The full picture must hold no 0 and be at least as long as the decoded one: a 0 in it would
    // match an unstored pixel and lengthen the prefix.
    constexpr size_t kOneCodesString = 16;
    size_t p = 0;
    while (p < got.size() && got[p] == full[p]) ++p;
    // With a prefix of 100, pixels 100 to 115 may hold anything, and from 116 on they must be 0.
    for (size_t i = p + kOneCodesString; i < got.size(); ++i)
        if (got[i] != 0) return static_cast<size_t>(-1);
    return p;
}

TEST(GifDecoder, DataCutOffKeepsTheUpperRows) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> indices = Distinct(w, h, 256);
    const std::vector<uint8_t> bytes = EncodeGif(OneFrame(Frame(w, h, indices)));
    // Header and screen descriptor take 13 bytes, the global table 256 * 3 = 768, the image
    // descriptor with its separator 10 and the minimum code size 1. The cuts therefore fall inside
    // the compressed data, at or after byte 792.
    const size_t dataStart = 13 + 768 + 10 + 1;
    GifDecoder decoder;
    size_t lastPrefix = 0;
    for (double fraction : {0.25, 0.5, 0.75}) {
        const size_t cut =
            dataStart + static_cast<size_t>(static_cast<double>(bytes.size() - dataStart) * fraction);
        auto pic = decoder.LoadGif(bytes.data(), cut);
        ASSERT_TRUE(pic) << fraction;
        // The index array has its full size even when the data ends early.
        ASSERT_EQ(pic->Indices.size(), indices.size());
        const size_t prefix = DecodedPrefix(pic->Indices, indices);
        ASSERT_NE(prefix, static_cast<size_t>(-1)) << "pixels after the cut must stay 0";
        // lastPrefix starts at 0, so even the first cut must deliver pixels, and a later cut must
        // deliver more.
        EXPECT_GT(prefix, lastPrefix);
        EXPECT_LT(prefix, indices.size());
        lastPrefix = prefix;
    }
}

TEST(GifDecoder, CodeTableFillingUpWithAndWithoutClear) {
    // Noise of 256 colours fills the 4096-entry table many times over.
    const int w = 300, h = 200;
    const std::vector<uint8_t> indices = test::PhotoLikeIndices(w, h, 256, 7);
    std::vector<uint8_t> noiseBytes(indices.size());
    uint32_t s = 99;
    // A linear congruential generator that wraps modulo 2^32. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    for (auto& v : noiseBytes) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    const std::vector<uint8_t>& noise = noiseBytes;
    for (const std::vector<uint8_t>* picture : {&indices, &noise}) {
        // Once the table is full, codes stay 12 bits wide and no entry is added until a clear code
        // comes. The pixels must be the same wherever the encoder puts that code.
        for (int clearAfterFull : {-1, 0, 1, 100}) {
            GifFrame f = Frame(w, h, *picture);
            f.lzw.clearAfterFull = clearAfterFull;
            const std::vector<uint8_t> bytes = EncodeGif(OneFrame(f));
            GifDecoder decoder;
            auto pic = Load(decoder, bytes);
            ASSERT_TRUE(pic);
            EXPECT_EQ(pic->Indices, *picture) << "clear after full " << clearAfterFull;
            // giflib must read the same file correctly, which shows that the encoder's handling of
            // the full table is valid.
            auto oracle = test::GiflibDecodeLast(bytes);
            ASSERT_TRUE(oracle);
            EXPECT_EQ(oracle->indices, *picture) << "giflib, clear after full " << clearAfterFull;
        }
    }
}

TEST(GifDecoder, FilesWithoutAnImageYieldNone) {
    // Signature and a 10 x 10 screen whose flags are 0: no global table follows, so a tail starts
    // right at the first block.
    const std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0};
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> v = head;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const std::vector<std::vector<uint8_t>> files = {
        {},
        {'G', 'I', 'F'},
        head,
        with({';'}),
        with({0x21, 0xFE, 3, 'a', 'b', 'c', 0, ';'}),
        with({0x21, 0xF9, 4, 1, 0, 0, 0, 0, ';'}),
        with({','}),  // a separator as the file's last byte is never decoded
    };
    GifDecoder decoder;
    for (size_t i = 0; i < files.size(); ++i) EXPECT_FALSE(Load(decoder, files[i])) << "file " << i;
}

TEST(GifDecoder, AnImageWithASideOfZeroOrTooLargeMakesTheWholeFileNone) {
    struct Case {
        int w, h;
    };
    // 65535 fits the 16-bit fields of the format, but two such sides make 4294836225 pixels.
    for (const Case& c : {Case{0, 5}, Case{5, 0}, Case{65535, 65535}}) {
        GifFile file = OneFrame(Frame(4, 4, Distinct(4, 4, 256)));
        GifFrame bad = Frame(c.w, c.h, {});
        bad.codeStream = test::LzwEncode({1, 2, 3});
        // The bad image stands between two good ones: neither the earlier nor the later one may be
        // delivered in its place.
        file.frames.push_back(bad);
        file.frames.push_back(Frame(3, 3, Distinct(3, 3, 256)));
        GifDecoder decoder;
        EXPECT_FALSE(Load(decoder, EncodeGif(file))) << c.w << "x" << c.h;
    }
}

TEST(GifDecoder, ExtensionsAreSkipped) {
    // The unknown extension carries ',' and ';', the bytes that start an image and end the file. A
    // decoder that searched for them instead of following the block lengths would stop at the
    // wrong place.
    const std::vector<uint8_t> extensions = {
        0x21, 0xFE, 5,   'h', 'e', 'l', 'l', 'o', 0,  // comment
        0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
        'E',  '2',  '.', '0', 3,   1,   0,   0,   0,  // loop
        0x21, 0x01, 12,  0,   0,   0,   0,   8,   0,   8,
        0,    8,    8,   1,   0,   2,   'h', 'i', 0,  // plain text
        0x21, 0x77, 2,   ',', ';', 0,                 // unknown
    };
    GifFrame f = Frame(9, 7, Distinct(9, 7, 256));
    f.before = extensions;
    GifDecoder decoder;
    auto pic = Load(decoder, EncodeGif(OneFrame(f)));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Indices, f.indices);
}

TEST(GifDecoder, MissingTrailerStillDeliversTheImage) {
    GifFile file = OneFrame(Frame(5, 5, Distinct(5, 5, 256)));
    file.trailer = false;
    GifDecoder decoder;
    auto pic = Load(decoder, EncodeGif(file));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Indices, file.frames[0].indices);
}

TEST(GifDecoder, RepeatedDecodesGiveTheSameResult) {
    GifFile a = OneFrame(Frame(33, 17, test::PhotoLikeIndices(33, 17, 256)));
    a.frames[0].interlace = true;
    GifFile b = OneFrame(Frame(8, 8, Distinct(8, 8, 4)), 4);
    b.frames[0].lzw.minCodeSize = 2;
    const std::vector<uint8_t> bytesA = EncodeGif(a), bytesB = EncodeGif(b);
    GifDecoder decoder;
    auto first = Load(decoder, bytesA);
    // A smaller picture with a shorter table and another code size comes between the two loads of
    // the first file, so state that survives a load would show up in the third result.
    auto other = Load(decoder, bytesB);
    auto again = Load(decoder, bytesA);
    ASSERT_TRUE(first && other && again);
    EXPECT_EQ(first->Indices, a.frames[0].indices);
    EXPECT_EQ(other->Indices, b.frames[0].indices);
    EXPECT_EQ(again->Indices, first->Indices);
    EXPECT_EQ(again->ColourTable, first->ColourTable);
    GifDecoder fresh;
    EXPECT_EQ(Load(fresh, bytesA)->Indices, first->Indices);
}

TEST(GifDecoder, CorruptCodeChainsTerminate) {
    struct Case {
        const char* what;
        int minCodeSize;
        std::vector<int> codes;
    };
    // m = 2: clear 4, end 5. Code 7 ahead of the table makes 7 the last code,
    // so the next entry (7) gets itself as its prefix; code 7 then loops.
    // m = 3: clear 8, end 9. Entries 11 and 12 end up as each other's prefix.
    const Case cases[] = {
        {"self-referential prefix", 2, {4, 0, 7, 1, 7, 7, 5}},
        {"two-entry cycle", 3, {8, 0, 12, 11, 1, 11, 12, 9}},
    };
    // In the second case 0 is the first code. Then 12 adds entry 10 with prefix 0, 11 adds entry
    // 11 with prefix 12, and 1 adds entry 12 with prefix 11. The codes 11 and 12 that follow run
    // round this cycle.
    for (const Case& c : cases) {
        // 90000 pixels are far more than the bound of 3 * 8192 = 24576 below, so a full picture
        // cannot pass for a stopped loop.
        GifFrame f = Frame(300, 300, {});
        f.lzw.minCodeSize = c.minCodeSize;
        f.codeStream = PackCodes(c.codes, c.minCodeSize);
        GifDecoder decoder;
        auto pic = Load(decoder, EncodeGif(OneFrame(f, 1 << c.minCodeSize)));
        ASSERT_TRUE(pic) << c.what;
        EXPECT_EQ(pic->Indices.size(), 300u * 300u);
        // Each looping code yields at most a stack's worth of pixels, after which
        // the end code ends the image: most of the picture stays unstored.
        const auto stored =
            std::find_if(pic->Indices.rbegin(), pic->Indices.rend(), [](uint8_t v) { return v; });
        // The distance from the reverse end counts the pixels up to and including the last
        // non-zero one; it is 0 if there is none.
        const size_t lastStored = static_cast<size_t>(pic->Indices.rend() - stored);
        // A decoder that just dropped the looping codes would store only a few pixels and fail
        // here.
        EXPECT_GT(lastStored, 8u) << c.what;
        EXPECT_LE(lastStored, 3u * 8192u) << c.what;
    }
}

TEST(GifDecoder, TruncatedAtEveryByteNeverFails) {
    GifFile file = OneFrame(Frame(12, 10, Distinct(12, 10, 16)), 16);
    file.frames[0].lzw.minCodeSize = 4;
    file.frames[0].graphicControl = true;
    file.frames.push_back(Frame(6, 11, Distinct(6, 11, 16)));
    file.frames[1].interlace = true;
    file.frames[1].lzw.minCodeSize = 4;
    file.frames[1].localTable = RampTable(16);
    const std::vector<uint8_t> bytes = EncodeGif(file);
    GifDecoder decoder;
    // Runs from no bytes at all up to the whole file, with one decoder for all lengths.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        auto pic = decoder.LoadGif(bytes.data(), n);
        if (pic) {
            ASSERT_EQ(pic->Indices.size(), static_cast<size_t>(pic->Width) * pic->Height);
            // The widths 12 and 6 tell which of the two frames a cut file delivered.
            const auto& expected = pic->Width == 12 ? file.frames[0].indices : file.frames[1].indices;
            ASSERT_TRUE(pic->Width == 12 || pic->Width == 6);
            // Only the first frame can be checked as a prefix. The second is interlaced, so a cut
            // leaves gaps between its rows rather than one empty end.
            if (pic->Width == 12) {
                ASSERT_NE(DecodedPrefix(pic->Indices, expected), static_cast<size_t>(-1)) << n;
            }
        }
    }
    // The loop accepts a load without a picture, so the whole file must be shown to give one.
    EXPECT_TRUE(decoder.LoadGif(bytes.data(), bytes.size()));
}

TEST(GifDecoder, ShortSubBlocksDecodeAsGiflibDoes) {
    // One-byte sub-blocks are legal; codes of 9 to 12 bits then span several.
    const int w = 70, h = 60;
    // With a block size of 1 even a 9-bit code crosses a length byte, so bits left over from one
    // sub-block must be kept for the next.
    for (int blockSize : {1, 2, 3, 254}) {
        GifFrame f = Frame(w, h, test::PhotoLikeIndices(w, h, 256, 3));
        f.subBlockSize = blockSize;
        const std::vector<uint8_t> bytes = EncodeGif(OneFrame(f));
        GifDecoder decoder;
        auto pic = Load(decoder, bytes);
        auto oracle = test::GiflibDecodeLast(bytes);
        ASSERT_TRUE(pic && oracle);
        EXPECT_EQ(oracle->indices, f.indices);
        EXPECT_EQ(pic->Indices, oracle->indices) << "block size " << blockSize;
    }
}

TEST(GifDecoder, AgreesWithGiflibOverSizesCodeSizesAndInterlace) {
    const int sizes[][2] = {{1, 1},   {2, 3},   {7, 1},    {1, 9},    {16, 16},
                            {31, 17}, {100, 3}, {129, 65}, {320, 240}};
    GifDecoder decoder;
    for (int bits = 1; bits <= 8; ++bits) {
        const int colours = 1 << bits;
        // One-bit pictures still use a minimum code size of 2; from two bits on it equals the bit
        // depth.
        const int minCodeSize = std::max(2, bits);
        for (const auto& s : sizes) {
            for (bool interlace : {false, true}) {
                const std::vector<uint8_t> indices =
                    test::PhotoLikeIndices(s[0], s[1], colours, static_cast<uint32_t>(s[0] * 31 + bits));
                GifFrame f = Frame(s[0], s[1], indices);
                f.interlace = interlace;
                f.lzw.minCodeSize = minCodeSize;
                // The same picture from two encoders, so agreement does not rest on the habits of
                // one. Eight depths, nine sizes and two row orders make 288 files for the one
                // decoder.
                const std::vector<std::vector<uint8_t>> files = {
                    EncodeGif(OneFrame(f, colours)),
                    test::GiflibEncode(s[0], s[1], indices, bits, interlace)};
                for (const auto& bytes : files) {
                    auto oracle = test::GiflibDecodeLast(bytes);
                    auto pic = Load(decoder, bytes);
                    ASSERT_TRUE(oracle && pic);
                    // The reference is checked against the source first; a failure here points to
                    // the file, a later one to the decoder.
                    ASSERT_EQ(oracle->indices, indices);
                    ASSERT_EQ(pic->Width, s[0]);
                    ASSERT_EQ(pic->Height, s[1]);
                    ASSERT_EQ(pic->Indices, oracle->indices)
                        << s[0] << "x" << s[1] << " bits " << bits << " interlace " << interlace;
                }
            }
        }
    }
}

TEST(GifDecoder, LoadsFromAFile) {
    test::TempDir dir;
    GifFile file = OneFrame(Frame(20, 10, Distinct(20, 10, 256)));
    test::WriteFile(dir / "a.gif", EncodeGif(file));
    GifDecoder decoder;
    auto pic = decoder.LoadGif(dir / "a.gif");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Indices, file.frames[0].indices);
    EXPECT_FALSE(decoder.LoadGif(dir / "missing.gif"));
    // A directory is a path that exists but cannot be read as a file; it too gives no picture.
    EXPECT_FALSE(decoder.LoadGif(dir.path()));
}

TEST(GifDecoder, PixelLimitBoundsTheIndexArray) {
    test::GifFile file;
    file.globalTable = test::RampTable(4);
    test::GifFrame f;
    f.width = 20;
    f.height = 10;
    f.indices.assign(200, 3);
    f.lzw.minCodeSize = 2;
    file.frames.push_back(f);
    const std::vector<uint8_t> bytes = test::EncodeGif(file);
    GifDecoder decoder;
    // The limit is inclusive: 20 * 10 = 200 pixels pass at 200 and are refused at 199. The second
    // load uses the same bytes, so only the limit can make the difference.
    decoder.SetPixelLimit(200);
    auto pic = decoder.LoadGif(bytes.data(), bytes.size());
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Indices, f.indices);
    decoder.SetPixelLimit(199);
    EXPECT_FALSE(decoder.LoadGif(bytes.data(), bytes.size()));
}

TEST(GifDecoder, EarlyEndCodeResumesAtTheNextBlock) {
    // m = 2: clear, 1, 2, 3 take 3 bits each and the end code 4, 16 bits in all,
    // so the end code is read only after the terminator ("end seen"). With junk
    // after the end code in further sub-blocks, those are skipped ("end skipped").
    std::vector<uint8_t> endAtBoundary = test::PackCodes({4, 1, 2, 3, 5}, 2);
    // The fourth code fills the 3-bit range with entry 7, which makes the end code 4 bits wide: 4
    // * 3 + 4 = 16 bits. A stream of another length would miss the case meant here.
    ASSERT_EQ(endAtBoundary.size(), 2u);
    std::vector<uint8_t> endThenJunk = endAtBoundary;
    // 400 bytes are more than one sub-block can hold, as its length byte stops at 255. Commas and
    // semicolons would pass for an image or the end of the file if the skipping lost its place.
    for (int i = 0; i < 400; ++i) endThenJunk.push_back(i % 2 ? ',' : ';');
    for (const auto* stream : {&endAtBoundary, &endThenJunk}) {
        test::GifFile file;
        file.globalTable = test::RampTable(4);
        // The frame has 16 pixels, but its stream holds only three before the end code.
        test::GifFrame early;
        early.width = 4;
        early.height = 4;
        early.lzw.minCodeSize = 2;
        early.codeStream = *stream;
        test::GifFrame second;
        second.width = 3;
        second.height = 2;
        second.indices = {3, 2, 1, 1, 2, 3};
        second.lzw.minCodeSize = 2;
        // With a second image the decoder must find the next block at the right byte; without one
        // the incomplete image itself is the result.
        for (bool withSecond : {false, true}) {
            file.frames = {early};
            if (withSecond) file.frames.push_back(second);
            GifDecoder decoder;
            const std::vector<uint8_t> bytes = test::EncodeGif(file);
            auto pic = decoder.LoadGif(bytes.data(), bytes.size());
            ASSERT_TRUE(pic);
            if (withSecond) {
                EXPECT_EQ(pic->Width, 3);
                EXPECT_EQ(pic->Indices, second.indices) << "junk " << (stream == &endThenJunk);
            } else {
                // The 13 pixels after the end code were never stored and stay 0.
                std::vector<uint8_t> expected(16, 0);
                expected[0] = 1, expected[1] = 2, expected[2] = 3;
                EXPECT_EQ(pic->Indices, expected);
            }
        }
    }
}

}  // namespace
}  // namespace vellumar
