/*
 * Pins the thumbnail filters down in two ways: against small pictures whose results are worked out
 * by hand, and against Reference, a slow version that states the definition of the filters. Most
 * tests build a picture with MakePicture or Row and pass it to Scale, which runs ScaleThumbnail
 * through two kinds of source and compares the bytes before a test looks at them. The sources
 * check the coordinates they are asked for, so a stray read fails a test even where the output
 * comes out right. ThumbnailScaler is driven step by step over a source whose rows become
 * available gradually, and must end with the same bytes as Reference. The last test covers how
 * PixelBuffer sizes, lays out and refuses storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "imaging/pixel_buffer.h"
#include "imaging/scale_kernels.h"
#include "imaging/scale_quality.h"

namespace vellumar {
namespace {

using PixelFunction = std::function<void(int32_t x, int32_t y, uint8_t* rgb)>;

// Pixels are visited row by row from the left, so a callback that draws from a seeded generator
// gives the same picture on each run. The callback gets a pointer to the three bytes of its pixel.
PixelBuffer MakePicture(int32_t width, int32_t height, const PixelFunction& pixel) {
    PixelBuffer picture;
    EXPECT_TRUE(picture.Allocate(width, height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixel(x, y, picture.Row(y) + 3 * x);
    return picture;
}

// A source with only the per-pixel accessor, as the palette source of GIF
// pictures offers; it checks every coordinate it is asked for.
class PixelOnlySource {
  public:
    // Keeps a reference, so the picture must outlive the source.
    explicit PixelOnlySource(const PixelBuffer& picture) : picture_(picture) {}
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        EXPECT_TRUE(x >= 0 && x < picture_.width && y >= 0 && y < picture_.height) << x << "," << y;
        // EXPECT_TRUE records a failure but lets the call go on, so the coordinates are clamped
        // here to keep the read inside the picture's memory after a bad request.
        const int32_t cx = std::clamp(x, 0, picture_.width - 1), cy = std::clamp(y, 0, picture_.height - 1);
        return picture_.Row(cy) + 3 * cx;
    }

  private:
    const PixelBuffer& picture_;
};

// A picture computed on the fly, for sizes too large to hold: channel k of
// pixel (x, y) is byte k of x (the column modulo 2^24; rows all alike).
class ColumnCodeSource {
  public:
    explicit ColumnCodeSource(int32_t width) : width_(width) {}
    // The returned pointer leads to one buffer that the next call overwrites, so a filter has to
    // use the bytes of one pixel before it asks for another.
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        EXPECT_TRUE(x >= 0 && x < width_ && y == 0) << x << "," << y;
        pixel_[0] = static_cast<uint8_t>(x);
        pixel_[1] = static_cast<uint8_t>(x >> 8);
        pixel_[2] = static_cast<uint8_t>(x >> 16);
        return pixel_;
    }

  private:
    int32_t width_;
    // Mutable because Pixel is const yet writes the pixel here.
    mutable uint8_t pixel_[3] = {};
};

// Undoes the coding of ColumnCodeSource: column 200,000 is stored as 64, 13, 3, and 64 + 13 * 256
// + 3 * 65,536 gives 200,000 again. Columns from 2^24 on come back reduced modulo 2^24.
int32_t ColumnCode(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Runs one filter on picture through both kinds of source; they must agree.
PixelBuffer Scale(const PixelBuffer& picture, int32_t thumbWidth, int32_t thumbHeight, int32_t quality) {
    // Two separate outputs, so that the row-wise path and the per-pixel path can be compared byte
    // for byte below. Either one may be returned once they agree.
    PixelBuffer fromRows, fromPixels;
    EXPECT_TRUE(fromRows.Allocate(thumbWidth, thumbHeight));
    EXPECT_TRUE(fromPixels.Allocate(thumbWidth, thumbHeight));
    ScaleThumbnail(PixelBufferSource(picture), picture.width, picture.height, fromRows, quality);
    // This second run is also the bounds check: PixelOnlySource fails the test for a coordinate
    // outside the picture.
    ScaleThumbnail(PixelOnlySource(picture), picture.width, picture.height, fromPixels, quality);
    EXPECT_EQ(0, std::memcmp(fromRows.bytes.get(), fromPixels.bytes.get(), fromRows.ByteCount()));
    return fromRows;
}

// The filters written out pixel by pixel, exactly as they are defined, with
// every read clamped to the picture: what the optimised filters must equal.
std::vector<uint8_t> Reference(const PixelBuffer& src, int32_t tw, int32_t th, int32_t quality) {
    const int32_t w = src.width, h = src.height;
    // Coordinates are 64-bit and may lie past the right or bottom edge, as a box or a rounded
    // position can; such reads repeat the last column or row.
    auto at = [&](int64_t x, int64_t y, int c) {
        x = std::clamp<int64_t>(x, 0, w - 1);
        y = std::clamp<int64_t>(y, 0, h - 1);
        return src.bytes[3 * (y * w + x) + c];
    };
    // The ratio is divided in long double and then narrowed to double, while later products widen
    // again. This order of rounding is part of the definition: for 25 columns to 11 it decides
    // whether a span ends at 25 or a hair above it.
    const double xRatio = static_cast<double>(static_cast<long double>(w) / tw);
    const double yRatio = static_cast<double>(static_cast<long double>(h) / th);
    // Steps of the integer filters, in units of 1/128 source pixel, truncated. 250 columns to 100
    // give 320, so thumbnail pixel 3 sits at 3 * 320 / 128 = 7. The widening comes before the
    // multiplication because a width of 2^24 or more times 128 no longer fits 32 bits.
    const int64_t xStep = int64_t{w} * 128 / tw, yStep = int64_t{h} * 128 / th;
    // With the default rounding mode rintl takes halves to the even neighbour: a ratio of 2.5
    // gives a box 2 wide, 3.5 gives 4, and 0.4 gives 0.
    const int64_t boxWidth = static_cast<int64_t>(rintl(xRatio)),
                  boxHeight = static_cast<int64_t>(rintl(yRatio));
    const int64_t boxArea = boxWidth * boxHeight;
    std::vector<uint8_t> out(3 * static_cast<size_t>(tw) * th);
    for (int32_t j = 0; j < th; ++j) {
        for (int32_t i = 0; i < tw; ++i) {
            uint8_t* o = &out[3 * (static_cast<size_t>(j) * tw + i)];
            for (int c = 0; c < 3; ++c) {
                switch (quality) {
                    case AverageInteger:
                        o[c] = at(i * xStep / 128, j * yStep / 128, c);
                        break;
                    case AverageFloat:
                        // The position is rounded rather than truncated, so at a ratio of 2.5
                        // pixel 1 (2.5) takes column 2 and pixel 3 (7.5) takes column 8.
                        o[c] = at(static_cast<int64_t>(rintl(static_cast<long double>(i) * xRatio)),
                                  static_cast<int64_t>(rintl(static_cast<long double>(j) * yRatio)), c);
                        break;
                    case GoodInteger:
                    case GoodFloat: {
                        int64_t x0 = i * xStep / 128, y0 = j * yStep / 128;
                        // The two Good filters differ just in where the box starts; its size comes
                        // from the rounded ratio in both.
                        if (quality == GoodFloat) {
                            x0 = static_cast<int64_t>(rintl(static_cast<long double>(i) * xRatio));
                            y0 = static_cast<int64_t>(rintl(static_cast<long double>(j) * yRatio));
                        }
                        // A ratio of 0.5 or less in either direction rounds to an empty box. The
                        // pixel at the origin stands in, which also avoids dividing by zero below.
                        if (boxArea == 0) {
                            o[c] = at(x0, y0, c);
                            break;
                        }
                        int64_t sum = 0;
                        for (int64_t dy = 0; dy < boxHeight; ++dy)
                            for (int64_t dx = 0; dx < boxWidth; ++dx) sum += at(x0 + dx, y0 + dy, c);
                        // Integer division drops the fraction: a block of 255, 255, 255, 254 sums
                        // to 1019 and gives 254.
                        o[c] = static_cast<uint8_t>(sum / boxArea);
                        break;
                    }
                    // BestFloat arrives here, but so would a value outside the list, which
                    // ScaleThumbnail treats as GoodFloat. Reference therefore matches the scaler
                    // for the five listed qualities alone.
                    default: {
                        // Both ends of the span are narrowed to double from a long double
                        // expression. The lower end is j * yRatio + yRatio, not the top of the
                        // next pixel, so neighbouring spans need not share the very same edge
                        // value.
                        const double top = static_cast<double>(static_cast<long double>(j) * yRatio);
                        const double bottom =
                            static_cast<double>(static_cast<long double>(j) * yRatio + yRatio);
                        const double left = static_cast<double>(static_cast<long double>(i) * xRatio);
                        const double right =
                            static_cast<double>(static_cast<long double>(i) * xRatio + xRatio);
                        const int64_t firstRow = static_cast<int64_t>(top),
                                      firstCol = static_cast<int64_t>(left);
                        int64_t endRow = static_cast<int64_t>(bottom), endCol = static_cast<int64_t>(right);
                        // Rounds the end up when it has a fraction, making endRow one past the
                        // last row touched: a bottom of 2.5 gives 3, a bottom of exactly 2 stays
                        // 2.
                        if (endRow < bottom) ++endRow;
                        if (endCol < right) ++endCol;
                        double weightSum = 0, sum = 0;
                        for (int64_t y = firstRow; y < endRow; ++y) {
                            double wy = 1;
                            // A span that lies within one row, as in enlargements, weighs its own
                            // height. Otherwise the first and last rows count by the part covered
                            // and the rows between count 1.
                            if (endRow - 1 == firstRow)
                                wy = bottom - top;
                            else if (y == firstRow)
                                wy = 1 - (top - firstRow);
                            else if (y == endRow - 1)
                                wy = 1 - (endRow - bottom);
                            for (int64_t x = firstCol; x < endCol; ++x) {
                                double wx = 1;
                                if (endCol - 1 == firstCol)
                                    wx = right - left;
                                else if (x == firstCol)
                                    wx = 1 - (left - firstCol);
                                else if (x == endCol - 1)
                                    wx = 1 - (endCol - right);
                                // The fractions are added, not multiplied: a corner pixel half
                                // covered both ways weighs 1, not 0.25. It follows that a column
                                // barely touched still weighs about 1 in a fully covered row.
                                const double weight = wx + wy;
                                weightSum += weight;
                                sum += weight * at(x, y, c);
                            }
                        }
                        // Rounds to nearest with halves to even, so a mean of 1.5 gives 2 and so
                        // does 2.5.
                        o[c] = static_cast<uint8_t>(rintl(static_cast<long double>(sum) / weightSum));
                        break;
                    }
                }
            }
        }
    }
    return out;
}

// Picks one value per pixel in row order, starting at byte c and stepping over the other two
// channels.
std::vector<uint8_t> Channel(const PixelBuffer& thumb, int c) {
    std::vector<uint8_t> values;
    for (size_t k = c; k < thumb.ByteCount(); k += 3) values.push_back(thumb.bytes[k]);
    return values;
}

// A picture one row high with equal channels, so that looking at channel 0 is enough. This is a
// free function, apart from the Row member of PixelBuffer.
PixelBuffer Row(const std::vector<uint8_t>& gray) {
    return MakePicture(static_cast<int32_t>(gray.size()), 1,
                       [&](int32_t x, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = gray[x]; });
}

const std::vector<int32_t> kAllQualities = {AverageInteger, AverageFloat, GoodInteger, GoodFloat, BestFloat};

TEST(ScaleFilters, AverageFiltersPickTheColumnsOfTheirPositions) {
    // 250 columns to 100: each source pixel carries its own column number;
    // the other channels carry the row and a constant, which must pass unmixed.
    const PixelBuffer picture = MakePicture(250, 3, [](int32_t x, int32_t y, uint8_t* p) {
        // The column number fits a byte because the picture is 250 wide.
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(10 * y);
        p[2] = 77;
    });
    struct Case {
        int32_t quality;
        std::vector<uint8_t> firstColumns;
    };
    // The ratio of 2.5 puts pixels 3 and 7 at 7.5 and 17.5: truncation gives 7 and 17, rounding to
    // even gives 8 and 18. Pixels 1 and 5, at 2.5 and 12.5, come out alike for both filters.
    for (const Case& c : {Case{AverageInteger, {0, 2, 5, 7, 10, 12, 15, 17}},
                          Case{AverageFloat, {0, 2, 5, 8, 10, 12, 15, 18}}}) {
        SCOPED_TRACE(c.quality);
        const PixelBuffer thumb = Scale(picture, 100, 1, c.quality);
        const std::vector<uint8_t> columns = Channel(thumb, 0);
        EXPECT_EQ(std::vector<uint8_t>(columns.begin(), columns.begin() + 8), c.firstColumns);
        // The last pixel is at 99 * 2.5 = 247.5, which tells truncation from rounding once more.
        EXPECT_EQ(columns.back(), c.quality == AverageInteger ? 247 : 248);
        EXPECT_EQ(Channel(thumb, 1), std::vector<uint8_t>(100, 0));
        EXPECT_EQ(Channel(thumb, 2), std::vector<uint8_t>(100, 77));
    }
}

TEST(ScaleFilters, OneBlockOfFourPixels) {
    // Good truncates the mean, Best rounds it with halves to even.
    struct Case {
        std::vector<uint8_t> block;  // (0,0), (1,0), (0,1), (1,1)
        int32_t quality;
        uint8_t expected;
    };
    // The block 0, 1, 2, 4 has a mean of 1.75, which separates the three behaviours: the Average
    // filters take pixel (0, 0), the Good ones truncate to 1, and Best rounds to 2.
    const std::vector<Case> cases = {
        {{0, 1, 2, 4}, AverageInteger, 0},      {{0, 1, 2, 4}, AverageFloat, 0},
        {{0, 1, 2, 4}, GoodInteger, 1},         {{0, 1, 2, 4}, GoodFloat, 1},
        {{0, 1, 2, 4}, BestFloat, 2},           {{0, 1, 2, 3}, BestFloat, 2},
        {{1, 2, 3, 4}, BestFloat, 2},           {{1, 2, 3, 6}, BestFloat, 3},
        {{1, 2, 3, 4}, GoodFloat, 2},           {{255, 255, 255, 254}, GoodInteger, 254},
        {{255, 255, 255, 255}, BestFloat, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " block " << int(c.block[3]));
        const PixelBuffer picture = MakePicture(2, 2, [&](int32_t x, int32_t y, uint8_t* p) {
            p[0] = c.block[2 * y + x];
            // The inverse here and the constant in the last channel would shift the checked bytes
            // if a filter mixed channels.
            p[1] = static_cast<uint8_t>(255 - c.block[2 * y + x]);
            p[2] = 9;
        });
        const PixelBuffer thumb = Scale(picture, 1, 1, c.quality);
        EXPECT_EQ(thumb.bytes[0], c.expected);
        EXPECT_EQ(thumb.bytes[2], 9);
    }
}

TEST(ScaleFilters, BestWeighsCoverageAsASumOfRowAndColumnFractions) {
    // 5 x 5 to 2 x 2: ratio 2.5. Thumbnail pixel (0, 0) covers rows and columns
    // 0 to 2, the third of each by half: weights 2 inside, 1.5 on the edges,
    // 1 in the corner, 15 in all. One bright pixel at a time reveals its weight.
    const double weights[3][3] = {{2, 2, 1.5}, {2, 2, 1.5}, {1.5, 1.5, 1}};
    // Runs over all 25 positions, not just the nine inside the span, so a filter that read too far
    // would show a value where 0 is expected.
    for (int32_t by = 0; by < 5; ++by) {
        for (int32_t bx = 0; bx < 5; ++bx) {
            SCOPED_TRACE(testing::Message() << "bright pixel " << bx << "," << by);
            const PixelBuffer picture = MakePicture(5, 5, [&](int32_t x, int32_t y, uint8_t* p) {
                p[0] = x == bx && y == by ? 240 : 0;
                p[1] = x == bx && y == by ? 255 : 0;
                p[2] = 0;
            });
            const PixelBuffer thumb = Scale(picture, 2, 2, BestFloat);
            const double w = bx < 3 && by < 3 ? weights[by][bx] : 0;
            // 240 * w / 15: 32, 24 or 16; 255 * w / 15: 34, 25.5 (to 26) or 17.
            EXPECT_EQ(thumb.bytes[0], static_cast<uint8_t>(16 * w));
            EXPECT_EQ(thumb.bytes[1], static_cast<uint8_t>(w == 1.5 ? 26 : 17 * w));
        }
    }
    // All nine distinct: the weighted mean over weightSum 15.
    const PixelBuffer picture = MakePicture(5, 5, [](int32_t x, int32_t y, uint8_t* p) {
        // The largest value is 10 * 24 = 240, so nothing wraps in the byte.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(10 * (5 * y + x));
    });
    const PixelBuffer thumb = Scale(picture, 2, 2, BestFloat);
    // (2*(0+10+50+60) + 1.5*(20+70+100+110) + 1*120) / 15 = 810 / 15 = 54.
    EXPECT_EQ(thumb.bytes[0], 54);
}

TEST(ScaleFilters, GoodBoxWidthIsTheRoundedRatio) {
    // Ratio 2.5: boxes 2 wide (not 3); ratio 3.5: boxes 4 wide. Thumbnail
    // pixel 1 of the 3.5 case starts at column 3 (integer steps) or at
    // Round(3.5) = 4 (float), whose box reaches one column past the picture
    // and takes the last column again.
    struct Case {
        std::vector<uint8_t> picture;
        int32_t quality;
        std::vector<uint8_t> expected;
    };
    // With five columns, pixel 0 averages columns 0 and 1; a box 3 wide would let the 200 in
    // column 2 leak in. With seven, pixel 0 gives 200 / 4 = 50. Pixel 1 then averages columns 3 to
    // 6, (200 + 100) / 4 = 75, or from column 4 on, (0 + 0 + 100 + 100) / 4 = 50.
    const std::vector<Case> cases = {
        {{0, 0, 200, 0, 0}, GoodInteger, {0, 100}},
        {{0, 0, 200, 0, 0}, GoodFloat, {0, 100}},
        {{0, 0, 0, 200, 0, 0, 100}, GoodInteger, {50, 75}},
        {{0, 0, 0, 200, 0, 0, 100}, GoodFloat, {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.size() << " columns, quality " << c.quality);
        EXPECT_EQ(Channel(Scale(Row(c.picture), 2, 1, c.quality), 0), c.expected);
    }
}

TEST(ScaleFilters, PositionsPastTheEdgeTakeTheLastColumn) {
    // Two columns enlarged to five: AverageFloat's position 4 * 0.4 rounds to
    // column 2, one past the picture. Good boxes are empty (Round(0.4) = 0) and
    // take the pixel at the box origin.
    const PixelBuffer two = Row({10, 20});
    struct Case {
        int32_t quality;
        std::vector<uint8_t> expected;
    };
    // The integer step is 2 * 128 / 5 = 51, so column 1 is first reached at pixel 3 (153 / 128).
    // For Best, pixel 2 spans 0.8 to 1.2 and covers 0.2 of each column, hence the even mix of 15.
    for (const Case& c : {Case{AverageInteger, {10, 10, 10, 20, 20}},
                          Case{AverageFloat, {10, 10, 20, 20, 20}}, Case{GoodInteger, {10, 10, 10, 20, 20}},
                          Case{GoodFloat, {10, 10, 20, 20, 20}}, Case{BestFloat, {10, 10, 15, 20, 20}}}) {
        SCOPED_TRACE(c.quality);
        EXPECT_EQ(Channel(Scale(two, 5, 1, c.quality), 0), c.expected);
    }
    // 25 columns to 11: the last span's right end comes out a hair above 25,
    // so column 25 takes part with a tiny weight and reads column 24.
    // Weights: column 22 1 + 3/11, columns 23 and 24 2, the extra one 1:
    // 255 * 3 / (69 / 11) = 121.96.
    std::vector<uint8_t> gray(25, 0);
    gray[24] = 255;
    // If the extra column were left out, the result would be 255 * 2 / (58 / 11), about 97, so
    // this value shows whether the overshoot is kept.
    EXPECT_EQ(Channel(Scale(Row(gray), 11, 1, BestFloat), 0).back(), 122);
    // The same along the rows.
    const PixelBuffer column =
        MakePicture(1, 25, [](int32_t, int32_t y, uint8_t* p) { p[0] = p[1] = p[2] = y == 24 ? 255 : 0; });
    // The thumbnail is one pixel wide, so its last row starts at byte 3 * 10.
    EXPECT_EQ(Scale(column, 1, 11, BestFloat).bytes[3 * 10], 122);
}

TEST(ScaleFilters, OnePixelPictureFillsAnyThumbnail) {
    const PixelBuffer one = MakePicture(1, 1, [](int32_t, int32_t, uint8_t* p) {
        p[0] = 200;
        p[1] = 100;
        p[2] = 0;
    });
    for (int32_t quality : kAllQualities) {
        SCOPED_TRACE(quality);
        // The ratio is 1/75, so the last float position, 74/75, rounds to column 1 and has to be
        // brought back to column 0.
        const PixelBuffer thumb = Scale(one, 75, 75, quality);
        EXPECT_EQ(Channel(thumb, 0), std::vector<uint8_t>(75 * 75, 200));
        EXPECT_EQ(Channel(thumb, 1), std::vector<uint8_t>(75 * 75, 100));
        EXPECT_EQ(Channel(thumb, 2), std::vector<uint8_t>(75 * 75, 0));
    }
}

TEST(ScaleFilters, QualityOutsideTheListUsesGoodFloat) {
    std::mt19937 random(7);
    const PixelBuffer picture = MakePicture(37, 23, [&](int32_t, int32_t, uint8_t* p) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
    });
    const PixelBuffer good = Scale(picture, 10, 6, GoodFloat);
    // Guards the comparison below: if both Good filters gave the same bytes for this picture, a
    // match would not show which of them an unlisted quality falls back to.
    ASSERT_NE(
        0, std::memcmp(good.bytes.get(), Scale(picture, 10, 6, GoodInteger).bytes.get(), good.ByteCount()));
    for (int32_t quality : {-1, 5, 1000}) {
        const PixelBuffer thumb = Scale(picture, 10, 6, quality);
        EXPECT_EQ(0, std::memcmp(thumb.bytes.get(), good.bytes.get(), good.ByteCount())) << quality;
    }
}

TEST(ScaleFilters, EqualThePixelByPixelDefinition) {
    // Reductions by whole, half and odd ratios, enlargements, and lopsided
    // sizes, on random pixels: the row-wise sums and the precomputed tables
    // must give bit for bit what the definition gives.
    struct Size {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    // Among these, 25 to 11 makes the last span overshoot the edge, 101 x 99 to 100 x 98 has
    // ratios just above 1, and 3 x 2 to 187 x 5 enlarges strongly in one direction. 1 x 1 to 1 x 1
    // is a plain copy.
    const std::vector<Size> sizes = {
        {250, 188, 100, 75}, {200, 150, 100, 75}, {640, 480, 100, 75}, {300, 201, 100, 67},
        {5, 5, 2, 2},        {7, 7, 2, 2},        {25, 25, 11, 11},    {3, 3, 2, 2},
        {16, 16, 75, 75},    {2, 3, 5, 7},        {3, 2, 187, 5},      {1000, 4, 100, 1},
        {4, 1000, 1, 75},    {997, 991, 83, 79},  {333, 777, 32, 75},  {101, 99, 100, 98},
        {1, 1, 1, 1},        {6, 1, 4, 1},
    };
    // One generator serves the whole list, so adding or moving a size changes the pictures of the
    // sizes after it.
    std::mt19937 random(1);
    for (const Size& s : sizes) {
        const PixelBuffer picture = MakePicture(s.width, s.height, [&](int32_t, int32_t, uint8_t* p) {
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
        });
        for (int32_t quality : kAllQualities) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " to " << s.thumbWidth << "x"
                                            << s.thumbHeight << ", quality " << quality);
            // Since Scale requires both kinds of source to agree, the comparison with Reference
            // covers the row-wise path and the per-pixel path together.
            const PixelBuffer thumb = Scale(picture, s.thumbWidth, s.thumbHeight, quality);
            const std::vector<uint8_t> expected = Reference(picture, s.thumbWidth, s.thumbHeight, quality);
            EXPECT_EQ(std::vector<uint8_t>(thumb.bytes.get(), thumb.bytes.get() + thumb.ByteCount()),
                      expected);
        }
    }
}

TEST(ScaleFilters, LongPicturesStayInside) {
    // 65,535 pixels in one row or one column, every filter.
    std::mt19937 random(3);
    const PixelBuffer wide = MakePicture(65535, 1, [&](int32_t, int32_t, uint8_t* p) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
    });
    const PixelBuffer tall = MakePicture(1, 65535, [&](int32_t, int32_t, uint8_t* p) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
    });
    for (int32_t quality : kAllQualities) {
        SCOPED_TRACE(quality);
        // The ratio is 655.35, so rounding errors in the step or the position have a hundred
        // pixels over which to build up before the last box or span meets the edge.
        const PixelBuffer thumbWide = Scale(wide, 100, 1, quality);
        EXPECT_EQ(std::vector<uint8_t>(thumbWide.bytes.get(), thumbWide.bytes.get() + thumbWide.ByteCount()),
                  Reference(wide, 100, 1, quality));
        const PixelBuffer thumbTall = Scale(tall, 1, 75, quality);
        EXPECT_EQ(std::vector<uint8_t>(thumbTall.bytes.get(), thumbTall.bytes.get() + thumbTall.ByteCount()),
                  Reference(tall, 1, 75, quality));
    }
}

TEST(ScaleFilters, StepsOfVeryWidePicturesDoNotOverflow) {
    // 25,600,000 columns to 128: width * 128 exceeds 32 bits; the step is
    // 25,600,000 / 128 = 200,000 columns, so thumbnail pixel i shows column
    // 200,000 * i. Best's spans are exactly those 200,000 columns, equally
    // weighted, so its mean is the middle of the span.
    const int32_t width = 25'600'000;
    const ColumnCodeSource source(width);
    for (int32_t quality : {AverageInteger, AverageFloat}) {
        PixelBuffer thumb;
        ASSERT_TRUE(thumb.Allocate(128, 1));
        // The positions need 64 bits as well as the step: in 1/128 columns the step is 25,600,000,
        // and 127 times that is 3,251,200,000, more than INT32_MAX.
        ScaleThumbnail(source, width, 1, thumb, quality);
        // The expected column is masked like the coded one: from i = 84 on, 200,000 * i exceeds
        // 2^24.
        for (int32_t i = 0; i < 128; ++i)
            ASSERT_EQ(ColumnCode(thumb.Row(0) + 3 * i), (200'000 * i) & 0xFFFFFF) << quality;
    }
    PixelBuffer thumb;
    ASSERT_TRUE(thumb.Allocate(128, 1));
    // The 64 columns left over in a span can move the mean by about 0.03 at most, so the rounded
    // result is 127 or 128, both within the tolerance below.
    ScaleThumbnail(source, width, 1, thumb, BestFloat);
    // The low byte of the column runs through 0..255 evenly across a span
    // (200,000 = 781 * 256 + 64), so its mean is close to 127.5.
    for (int32_t i = 0; i < 128; ++i) ASSERT_NEAR(thumb.Row(0)[3 * i], 127.5, 1.0) << i;
}

// Hands out only the rows that are "decoded" so far, and fails the test for
// any other.
template <bool WithRows>
class GrowingSource {
  public:
    // Both arguments are held by reference: the caller raises its own row count and the source
    // sees it at once. The picture and the counter must outlive the source.
    GrowingSource(const PixelBuffer& picture, const int32_t& ready) : picture_(picture), ready_(ready) {}
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        EXPECT_TRUE(x >= 0 && x < picture_.width) << x;
        return Checked(y) + 3 * x;
    }
    // Exists just when WithRows is true, so the two instantiations offer the scaler a source with
    // whole rows and one with single pixels.
    const uint8_t* RgbRow(int32_t y) const requires WithRows { return Checked(y); }

  private:
    // Both accessors come through here, so a row read too early is caught on either path. After a
    // failure the read is clamped to the picture, which is complete in memory even though its rows
    // count as not ready.
    const uint8_t* Checked(int32_t y) const {
        EXPECT_TRUE(y >= 0 && y < ready_) << "row " << y << " of " << ready_ << " ready";
        return picture_.Row(std::clamp(y, 0, picture_.height - 1));
    }
    const PixelBuffer& picture_;
    const int32_t& ready_;
};

template <bool WithRows>
void ScaleWhileRowsArrive(const PixelBuffer& picture, int32_t thumbWidth, int32_t thumbHeight,
                          int32_t quality, int32_t rowsPerStep) {
    int32_t ready = 0;
    const GrowingSource<WithRows> source(picture, ready);
    PixelBuffer thumb;
    ASSERT_TRUE(thumb.Allocate(thumbWidth, thumbHeight));
    // Created while ready is still 0, so the constructor must not touch a source row; doing so
    // would fail the check in GrowingSource.
    ThumbnailScaler scaler(source, picture.width, picture.height, thumb, quality);
    while (ready < picture.height) {
        // The count goes up before Advance, because the scaler may read the new rows during that
        // call. Advance receives the total ready so far, not the number added: 25 rows in steps of
        // 3 give 3, 6 and so on to 24, then 25.
        ready = std::min(picture.height, ready + rowsPerStep);
        scaler.Advance(ready);
    }
    // The loop ends once the last row has been announced, and by then the thumbnail must be
    // complete without a further call.
    EXPECT_TRUE(scaler.Done());
    EXPECT_EQ(std::vector<uint8_t>(thumb.bytes.get(), thumb.bytes.get() + thumb.ByteCount()),
              Reference(picture, thumbWidth, thumbHeight, quality));
}

TEST(ThumbnailScaler, RowsMadeAsTheirSourceRowsArriveEqualTheWholeScale) {
    struct Size {
        int32_t width, height, thumbWidth, thumbHeight, rowsPerStep;
    };
    std::mt19937 random(5);
    // The steps vary against the spans: 7 rows at a time while a thumbnail row covers about 13.3,
    // 16 at a time where it covers 6.4, and an enlargement where one source row feeds several
    // thumbnail rows.
    for (const Size& s : {Size{250, 188, 100, 75, 1}, Size{7, 7, 2, 2, 1}, Size{25, 25, 11, 11, 3},
                          Size{2, 3, 5, 7, 1}, Size{640, 480, 100, 75, 16}, Size{16, 1000, 2, 75, 7}}) {
        const PixelBuffer picture = MakePicture(s.width, s.height, [&](int32_t, int32_t, uint8_t* p) {
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
        });
        for (int32_t quality : kAllQualities) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", quality " << quality);
            ScaleWhileRowsArrive<true>(picture, s.thumbWidth, s.thumbHeight, quality, s.rowsPerStep);
            ScaleWhileRowsArrive<false>(picture, s.thumbWidth, s.thumbHeight, quality, s.rowsPerStep);
        }
    }
}

TEST(PixelBuffer, RefusesSizesItCannotHold) {
    PixelBuffer buffer;
    EXPECT_FALSE(buffer.Allocate(0, 10));
    EXPECT_FALSE(buffer.Allocate(10, -1));
    EXPECT_EQ(buffer.width, 0);
    EXPECT_EQ(buffer.bytes, nullptr);
    ASSERT_TRUE(buffer.Allocate(3, 2));
    // Three bytes a pixel with no padding between rows, which the tests rely on when they index
    // bytes directly.
    EXPECT_EQ(buffer.ByteCount(), 18u);
    EXPECT_EQ(buffer.Row(1) - buffer.Row(0), 9);
    // 3 * 2^31 * 2^31 bytes cannot exist; the count must not wrap into a small one.
    EXPECT_FALSE(buffer.Allocate(INT32_MAX, INT32_MAX));
    // The buffer held a 3 x 2 picture just before, so this shows that a refused size also gives up
    // the earlier storage.
    EXPECT_EQ(buffer.bytes, nullptr);
    // A byte count of 0 is how an impossible size is reported, while 65,535 x 65,535 has to give
    // its true count of 12,884,508,675, which needs more than 32 bits.
    EXPECT_EQ(PixelBufferBytes(INT32_MAX, INT32_MAX), 0u);
    EXPECT_EQ(PixelBufferBytes(65535, 65535), 3ull * 65535 * 65535);
}

}  // namespace
}  // namespace vellumar
