// The scaling filters' kernels and the scaler's template members: what
// ThumbnailScaler<Source> needs to be compiled for a source type. The sources
// of imaging/scale_filters.h and PaletteSource are compiled once, in
// scale_filters.cpp; include this header only to scale from a source of your
// own (the tests' sources, for one). The contract of a pixel source is at the
// top of imaging/scale_filters.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"

namespace vellumar {

namespace scale_detail {

template <class Source>
concept HasRgbRow = requires(const Source& s) {
    { s.RgbRow(int32_t{0}) } -> std::convertible_to<const uint8_t*>;
};

// Values derived once per thumbnail. Steps are 64-bit: width * 128 overflows
// 32 bits for pictures wider than 16,777,215 pixels.
struct Geometry {
    int32_t width, height, thumbWidth, thumbHeight;
    double xRatio, yRatio;
    int64_t xStep, yStep;
    int64_t boxWidth, boxHeight;
};

inline Geometry MakeGeometry(int32_t width, int32_t height, int32_t thumbWidth, int32_t thumbHeight) {
    Geometry g;
    g.width = width;
    g.height = height;
    g.thumbWidth = thumbWidth;
    g.thumbHeight = thumbHeight;
    g.xRatio = static_cast<double>(static_cast<long double>(width) / static_cast<long double>(thumbWidth));
    g.yRatio = static_cast<double>(static_cast<long double>(height) / static_cast<long double>(thumbHeight));
    g.xStep = (static_cast<int64_t>(width) * 128) / thumbWidth;
    g.yStep = (static_cast<int64_t>(height) * 128) / thumbHeight;
    g.boxWidth = static_cast<int64_t>(rintl(static_cast<long double>(g.xRatio)));
    g.boxHeight = static_cast<int64_t>(rintl(static_cast<long double>(g.yRatio)));
    return g;
}

inline int32_t Clamp(int64_t v, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(size) - 1));
}

// Round(k * ratio) with the product in long double.
inline int64_t RoundedProduct(int32_t k, double ratio) {
    return static_cast<int64_t>(rintl(static_cast<long double>(k) * static_cast<long double>(ratio)));
}

template <class Source>
const uint8_t* RowOrNull(const Source& src, int32_t y) {
    if constexpr (HasRgbRow<Source>) {
        return src.RgbRow(y);
    } else {
        (void)src;
        (void)y;
        return nullptr;
    }
}

template <class Source>
const uint8_t* At(const Source& src, const uint8_t* row, int32_t x, int32_t y) {
    if constexpr (HasRgbRow<Source>) {
        (void)src;
        (void)y;
        return row + 3 * static_cast<size_t>(x);
    } else {
        (void)row;
        return src.Pixel(x, y);
    }
}

inline void Copy3(uint8_t* to, const uint8_t* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// One source pixel per thumbnail pixel of a row, at the columns the table gives.
template <class Source>
void PickRow(const Source& src, const std::vector<int32_t>& columns, int32_t sy, uint8_t* out) {
    const uint8_t* row = RowOrNull(src, sy);
    for (size_t i = 0; i < columns.size(); ++i, out += 3) Copy3(out, At(src, row, columns[i], sy));
}

// sums[k] += row[k] for k < count.
template <class Sum>
void AddRow(Sum* sums, const uint8_t* row, size_t count) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if constexpr (std::is_same_v<Sum, uint16_t>) {
        for (; k + 16 <= count; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            __m128i* s = reinterpret_cast<__m128i*>(sums + k);
            _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(v, zero)));
            _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(v, zero)));
        }
    } else if constexpr (std::is_same_v<Sum, uint32_t>) {
        for (; k + 16 <= count; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            const __m128i lo = _mm_unpacklo_epi8(v, zero);
            const __m128i hi = _mm_unpackhi_epi8(v, zero);
            __m128i* s = reinterpret_cast<__m128i*>(sums + k);
            _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), _mm_unpacklo_epi16(lo, zero)));
            _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(lo, zero)));
            _mm_storeu_si128(s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2), _mm_unpacklo_epi16(hi, zero)));
            _mm_storeu_si128(s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3), _mm_unpackhi_epi16(hi, zero)));
        }
    }
#endif
    for (; k < count; ++k) sums[k] = static_cast<Sum>(sums[k] + row[k]);
}

// sums[k] += rowA[k] + rowB[k] for k < count, two rows per pass over the sums.
inline void AddTwoRows(uint16_t* sums, const uint8_t* rowA, const uint8_t* rowB, size_t count) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= count; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + k));
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        __m128i* s = reinterpret_cast<__m128i*>(sums + k);
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), lo));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), hi));
    }
#endif
    for (; k < count; ++k) sums[k] = static_cast<uint16_t>(sums[k] + rowA[k] + rowB[k]);
}

// The box filters: each thumbnail channel is the truncated mean of a box of
// boxWidth x boxHeight source pixels. The sums of one thumbnail row are built
// column by column first (a pass over whole source rows from y0 down), then
// added up box by box through offsets (the clamped source column of each box
// column, boxWidth per thumbnail pixel); integer sums do not depend on the
// order of the additions, so this equals the box loop pixel by pixel.
template <class Sum, class Source>
void BoxRow(const Source& src, const Geometry& g, const std::vector<size_t>& offsets, int64_t y0,
            std::vector<Sum>& sums, uint8_t* out) {
    const size_t rowCount = sums.size();
    std::fill(sums.begin(), sums.end(), Sum{0});
    int64_t dy = 0;
    if constexpr (HasRgbRow<Source> && std::is_same_v<Sum, uint16_t>) {
        for (; dy + 1 < g.boxHeight; dy += 2)
            AddTwoRows(sums.data(), src.RgbRow(Clamp(y0 + dy, g.height)),
                       src.RgbRow(Clamp(y0 + dy + 1, g.height)), rowCount);
    }
    for (; dy < g.boxHeight; ++dy) {
        const int32_t y = Clamp(y0 + dy, g.height);
        if constexpr (HasRgbRow<Source>) {
            AddRow(sums.data(), src.RgbRow(y), rowCount);
        } else {
            for (int32_t x = 0; x < g.width; ++x) {
                const uint8_t* p = src.Pixel(x, y);
                Sum* column = &sums[3 * static_cast<size_t>(x)];
                column[0] = static_cast<Sum>(column[0] + p[0]);
                column[1] = static_cast<Sum>(column[1] + p[1]);
                column[2] = static_cast<Sum>(column[2] + p[2]);
            }
        }
    }
    const uint64_t area = static_cast<uint64_t>(g.boxWidth) * static_cast<uint64_t>(g.boxHeight);
    const size_t* offset = offsets.data();
    for (int32_t i = 0; i < g.thumbWidth; ++i, out += 3) {
        uint64_t s0 = 0, s1 = 0, s2 = 0;
        for (int64_t dx = 0; dx < g.boxWidth; ++dx, ++offset) {
            s0 += sums[*offset];
            s1 += sums[*offset + 1];
            s2 += sums[*offset + 2];
        }
        out[0] = static_cast<uint8_t>(s0 / area);
        out[1] = static_cast<uint8_t>(s1 / area);
        out[2] = static_cast<uint8_t>(s2 / area);
    }
}

// Coverage of the source cells [first, end) by the span [low, high): the
// weight of the first cell, of the last cell, and of a cell covered alone.
struct Span {
    int64_t first = 0;
    int64_t end = 0;
    double firstWeight = 1;
    double lastWeight = 1;
};

inline Span MakeSpan(int32_t k, double ratio) {
    const long double product = static_cast<long double>(k) * static_cast<long double>(ratio);
    const double low = static_cast<double>(product);
    const double high = static_cast<double>(product + static_cast<long double>(ratio));
    Span s;
    s.first = static_cast<int64_t>(low);
    s.end = static_cast<int64_t>(high);
    if (static_cast<double>(s.end) < high) ++s.end;
    if (s.end - 1 == s.first) {
        s.firstWeight = high - low;
        s.lastWeight = s.firstWeight;
    } else {
        s.firstWeight = 1 - (low - static_cast<double>(s.first));
        s.lastWeight = 1 - (static_cast<double>(s.end) - high);
    }
    return s;
}

struct Accumulator {
    double weight, c0, c1, c2;
};

// Byte values as doubles, so that a term is one multiplication from memory.
struct ByteDoubles {
    double value[256];
    constexpr ByteDoubles() : value() {
        for (int k = 0; k < 256; ++k) value[k] = k;
    }
};
inline constexpr ByteDoubles kByteDoubles{};

inline void Accumulate(Accumulator& a, double w, const uint8_t* p) {
    a.weight += w;
    a.c0 += w * kByteDoubles.value[p[0]];
    a.c1 += w * kByteDoubles.value[p[1]];
    a.c2 += w * kByteDoubles.value[p[2]];
}

inline uint8_t RoundedMean(double sum, double weight) {
    const long double v = rintl(static_cast<long double>(sum) / static_cast<long double>(weight));
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A thumbnail column's source columns, as the row loop walks them: the first
// column, the inner ones (weight 1), inner ones past the right edge (which read
// the last column), and the last column.
struct ColumnPlan {
    enum Kind : uint8_t { Empty, Single, Several } kind;
    bool simple;         // Several, with no inner column past the edge
    int32_t first;       // clamped
    int32_t innerBegin;  // first + 1
    int32_t innerEnd;    // inner columns inside the picture end here
    int64_t pastInner;   // inner columns past the right edge
    int32_t last;        // clamped
    double firstWeight, lastWeight;
};

inline ColumnPlan MakeColumnPlan(const Span& span, int32_t width) {
    ColumnPlan plan{};
    plan.firstWeight = span.firstWeight;
    plan.lastWeight = span.lastWeight;
    plan.first = Clamp(span.first, width);
    plan.last = Clamp(span.end - 1, width);
    if (span.end <= span.first) {
        // Only a ratio far below one column could make a span empty.
        plan.kind = ColumnPlan::Empty;
    } else if (span.end - 1 == span.first) {
        plan.kind = ColumnPlan::Single;
    } else {
        plan.kind = ColumnPlan::Several;
        // Only the last column of a span can lie past the right edge, and then
        // by less than one column; the general case is kept all the same.
        const int64_t innerEnd = std::min<int64_t>(span.end - 1, width);
        plan.innerBegin = static_cast<int32_t>(span.first + 1);
        plan.innerEnd = static_cast<int32_t>(std::max<int64_t>(innerEnd, span.first + 1));
        plan.pastInner = std::max<int64_t>(0, span.end - 1 - plan.innerEnd);
        plan.simple = plan.pastInner == 0 && span.first < width;
    }
    return plan;
}

// One source row's terms of one thumbnail pixel, columns from the left. The
// sums are worked on in a local copy: the pixel bytes could alias the sums in
// memory, which would keep the compiler from holding them in registers.
template <class Source>
void AddColumns(Accumulator& sums, const Source& src, const uint8_t* row, int32_t sy, const ColumnPlan& c,
                double wy, double inner, int32_t lastColumn) {
    if (c.kind == ColumnPlan::Empty) return;
    Accumulator a = sums;
    Accumulate(a, c.firstWeight + wy, At(src, row, c.first, sy));
    if (c.kind == ColumnPlan::Several) {
        for (int32_t x = c.innerBegin; x < c.innerEnd; ++x) Accumulate(a, inner, At(src, row, x, sy));
        for (int64_t k = 0; k < c.pastInner; ++k) Accumulate(a, inner, At(src, row, lastColumn, sy));
        Accumulate(a, c.lastWeight + wy, At(src, row, c.last, sy));
    }
    sums = a;
}

// An inner column's term with the products of the row's inner weight looked up:
// products[v] is inner * v, the very product Accumulate would form.
inline void AccumulateInner(Accumulator& a, double inner, const double* products, uint32_t v0, uint32_t v1,
                            uint32_t v2) {
    a.weight += inner;
    a.c0 += products[v0];
    a.c1 += products[v1];
    a.c2 += products[v2];
}

// AddColumns for two neighbouring thumbnail pixels at once, whose inner
// columns advance in step: two independent chains of additions instead of one,
// each still in its own order.
inline void AddColumnsPair(Accumulator& sumsA, Accumulator& sumsB, const uint8_t* row, const ColumnPlan& ca,
                           const ColumnPlan& cb, double wy, double inner, const double* products,
                           int32_t width) {
    Accumulator a = sumsA, b = sumsB;
    Accumulate(a, ca.firstWeight + wy, row + 3 * static_cast<size_t>(ca.first));
    Accumulate(b, cb.firstWeight + wy, row + 3 * static_cast<size_t>(cb.first));
    const uint8_t* pa = row + 3 * static_cast<size_t>(ca.innerBegin);
    const uint8_t* pb = row + 3 * static_cast<size_t>(cb.innerBegin);
    const int32_t na = ca.innerEnd - ca.innerBegin, nb = cb.innerEnd - cb.innerBegin;
    // Four bytes are read per pixel in step, which needs a pixel after it in the row.
    const int32_t both = std::max(0, std::min({na, nb, width - 1 - cb.innerBegin}));
    for (int32_t k = 0; k < both; ++k, pa += 3, pb += 3) {
        uint32_t va, vb;
        std::memcpy(&va, pa, 4);
        std::memcpy(&vb, pb, 4);
        AccumulateInner(a, inner, products, va & 0xFF, (va >> 8) & 0xFF, (va >> 16) & 0xFF);
        AccumulateInner(b, inner, products, vb & 0xFF, (vb >> 8) & 0xFF, (vb >> 16) & 0xFF);
    }
    for (int32_t k = both; k < na; ++k, pa += 3) AccumulateInner(a, inner, products, pa[0], pa[1], pa[2]);
    for (int32_t k = both; k < nb; ++k, pb += 3) AccumulateInner(b, inner, products, pb[0], pb[1], pb[2]);
    Accumulate(a, ca.lastWeight + wy, row + 3 * static_cast<size_t>(ca.last));
    Accumulate(b, cb.lastWeight + wy, row + 3 * static_cast<size_t>(cb.last));
    sumsA = a;
    sumsB = b;
}

// Every source pixel the thumbnail pixel's area touches, weighted by the sum
// (not the product) of its row and column coverage. The sums of all pixels of
// thumbnail row j advance together, source row by source row; each pixel still
// adds its terms in its own order (rows from the top, columns from the left),
// which the floating-point result depends on.
template <class Source>
void BestRow(const Source& src, const Geometry& g, const std::vector<ColumnPlan>& columns,
             std::vector<Accumulator>& sums, int32_t j, uint8_t* out) {
    double products[256];
    const int32_t lastColumn = g.width - 1;
    const Span rows = MakeSpan(j, g.yRatio);
    std::fill(sums.begin(), sums.end(), Accumulator{0, 0, 0, 0});
    for (int64_t y = rows.first; y < rows.end; ++y) {
        const double wy = rows.end - 1 == rows.first ? rows.firstWeight
                          : y == rows.first          ? rows.firstWeight
                          : y == rows.end - 1        ? rows.lastWeight
                                                     : 1.0;
        const int32_t sy = Clamp(y, g.height);
        const uint8_t* row = RowOrNull(src, sy);
        const double inner = 1.0 + wy;
        int32_t i = 0;
        if constexpr (HasRgbRow<Source>) {
            for (int v = 0; v < 256; ++v) products[v] = inner * kByteDoubles.value[v];
            for (; i + 1 < g.thumbWidth; i += 2) {
                const ColumnPlan& ca = columns[i];
                const ColumnPlan& cb = columns[i + 1];
                if (ca.simple && cb.simple) {
                    AddColumnsPair(sums[i], sums[i + 1], row, ca, cb, wy, inner, products, g.width);
                } else {
                    AddColumns(sums[i], src, row, sy, ca, wy, inner, lastColumn);
                    AddColumns(sums[i + 1], src, row, sy, cb, wy, inner, lastColumn);
                }
            }
        }
        for (; i < g.thumbWidth; ++i) AddColumns(sums[i], src, row, sy, columns[i], wy, inner, lastColumn);
    }
    for (int32_t i = 0; i < g.thumbWidth; ++i, out += 3) {
        const Accumulator& a = sums[i];
        if (!(a.weight > 0)) {
            // Unreachable for real sizes (every span covers a cell); kept so
            // that a degenerate ratio cannot divide by zero.
            Copy3(out, src.Pixel(columns[i].first, Clamp(rows.first, g.height)));
            continue;
        }
        out[0] = RoundedMean(a.c0, a.weight);
        out[1] = RoundedMean(a.c1, a.weight);
        out[2] = RoundedMean(a.c2, a.weight);
    }
}

// The last source row thumbnail row j of BestFloat reads, plus one.
inline int32_t BestRowsNeeded(const Geometry& g, int32_t j) {
    const Span rows = MakeSpan(j, g.yRatio);
    return std::max(Clamp(rows.end - 1, g.height), Clamp(rows.first, g.height)) + 1;
}

// The first source row thumbnail row j of BestFloat reads.
inline int32_t BestFirstRow(const Geometry& g, int32_t j) {
    return Clamp(MakeSpan(j, g.yRatio).first, g.height);
}

// The filter chosen for one thumbnail, its tables and its work areas, made by
// MakeScalePlan (scale_filters.cpp) whatever the source.
struct ScalePlan {
    enum class Mode { Pick, Box16, Box32, Box64, Best };
    Geometry g{};
    Mode mode = Mode::Pick;
    int32_t rowCount = 0;
    int32_t window = 0;
    std::vector<int32_t> needs;    // thumbnail row j reads source rows below needs[j]
    std::vector<int32_t> columns;  // Pick: the source column of each thumbnail column
    std::vector<int32_t> rows;     // Pick: the source row of each thumbnail row
    std::vector<int64_t> y0;       // Box: the first source row of each thumbnail row
    std::vector<size_t> offsets;   // Box: the source byte of each box column
    std::vector<uint16_t> sums16;
    std::vector<uint32_t> sums32;
    std::vector<uint64_t> sums64;
    std::vector<ColumnPlan> plans;  // Best
    std::vector<Accumulator> accumulators;
};

// The plan for a width x height picture into thumb with the filter quality;
// an empty one (no rows) when a side is below 1 or thumb holds no pixels.
std::unique_ptr<ScalePlan> MakeScalePlan(int32_t width, int32_t height, const PixelBuffer& thumb,
                                         int32_t quality);

}  // namespace scale_detail

template <class Source>
ThumbnailScaler<Source>::ThumbnailScaler(const Source& src, int32_t width, int32_t height, PixelBuffer& thumb,
                                         int32_t quality)
    : src_(src), thumb_(thumb), plan_(scale_detail::MakeScalePlan(width, height, thumb, quality)) {
    rowCount_ = plan_->rowCount;
    window_ = plan_->window;
}

template <class Source>
ThumbnailScaler<Source>::~ThumbnailScaler() = default;

template <class Source>
void ThumbnailScaler<Source>::Advance(int32_t rowsReady) {
    while (next_ < rowCount_ && plan_->needs[next_] <= rowsReady) MakeRow(next_++);
}

template <class Source>
void ThumbnailScaler<Source>::MakeRow(int32_t j) {
    using namespace scale_detail;
    uint8_t* out = thumb_.Row(j);
    scale_detail::ScalePlan& p = *plan_;
    switch (p.mode) {
        case ScalePlan::Mode::Pick:
            PickRow(src_, p.columns, p.rows[j], out);
            break;
        case ScalePlan::Mode::Box16:
            BoxRow(src_, p.g, p.offsets, p.y0[j], p.sums16, out);
            break;
        case ScalePlan::Mode::Box32:
            BoxRow(src_, p.g, p.offsets, p.y0[j], p.sums32, out);
            break;
        case ScalePlan::Mode::Box64:
            BoxRow(src_, p.g, p.offsets, p.y0[j], p.sums64, out);
            break;
        case ScalePlan::Mode::Best:
            BestRow(src_, p.g, p.plans, p.accumulators, j, out);
            break;
    }
}

}  // namespace vellumar
