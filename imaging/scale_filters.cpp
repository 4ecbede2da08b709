#include "imaging/scale_filters.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/palette_source.h"
#include "imaging/scale_kernels.h"

namespace vellumar {

namespace scale_detail {

namespace {

// Once thumbnail row j is the next to be made, the rows below the first that
// it or any later row reads are done with (firsts[j]: the first source row
// thumbnail row j reads). The suffix minimum keeps this right even where first
// rows do not grow with j.
void SetWindow(ScalePlan& p, std::vector<int32_t> firsts) {
    p.window = 0;
    for (int32_t j = p.rowCount - 1; j >= 0; --j) {
        if (j + 1 < p.rowCount) firsts[j] = std::min(firsts[j], firsts[j + 1]);
        p.window = std::max(p.window, p.needs[j] - firsts[j]);
    }
}

}  // namespace

std::unique_ptr<ScalePlan> MakeScalePlan(int32_t width, int32_t height, const PixelBuffer& thumb,
                                         int32_t quality) {
    auto plan = std::make_unique<ScalePlan>();
    ScalePlan& p = *plan;
    if (width < 1 || height < 1 || thumb.width < 1 || thumb.height < 1 || !thumb.bytes) return plan;
    p.g = MakeGeometry(width, height, thumb.width, thumb.height);
    const Geometry& g = p.g;
    const int32_t tw = g.thumbWidth, th = g.thumbHeight;
    p.rowCount = th;
    p.needs.resize(th);
    if (quality < AverageInteger || quality > BestFloat) quality = GoodFloat;
    if (quality == BestFloat) {
        p.mode = ScalePlan::Mode::Best;
        p.plans.resize(tw);
        for (int32_t i = 0; i < tw; ++i) p.plans[i] = MakeColumnPlan(MakeSpan(i, g.xRatio), width);
        p.accumulators.resize(tw);
        std::vector<int32_t> firsts(th);
        for (int32_t j = 0; j < th; ++j) {
            p.needs[j] = BestRowsNeeded(g, j);
            firsts[j] = BestFirstRow(g, j);
        }
        SetWindow(p, std::move(firsts));
        return plan;
    }
    // Positions: source columns and rows of Average, box origins of Good.
    std::vector<int64_t> x0(tw);
    p.y0.resize(th);
    const bool integer = quality == AverageInteger || quality == GoodInteger;
    for (int32_t i = 0; i < tw; ++i) x0[i] = integer ? i * g.xStep / 128 : RoundedProduct(i, g.xRatio);
    for (int32_t j = 0; j < th; ++j) p.y0[j] = integer ? j * g.yStep / 128 : RoundedProduct(j, g.yRatio);
    // A thumbnail more than twice the picture's size in a direction has empty
    // Good boxes; such a pixel copies the pixel at the box origin.
    const bool box = (quality == GoodInteger || quality == GoodFloat) && g.boxWidth > 0 && g.boxHeight > 0;
    if (!box) {
        p.mode = ScalePlan::Mode::Pick;
        p.columns.resize(tw);
        p.rows.resize(th);
        for (int32_t i = 0; i < tw; ++i) p.columns[i] = Clamp(x0[i], width);
        for (int32_t j = 0; j < th; ++j) {
            p.rows[j] = Clamp(p.y0[j], height);
            p.needs[j] = p.rows[j] + 1;
        }
        SetWindow(p, p.rows);
        return plan;
    }
    p.offsets.resize(static_cast<size_t>(tw) * static_cast<size_t>(g.boxWidth));
    for (int32_t i = 0; i < tw; ++i)
        for (int64_t dx = 0; dx < g.boxWidth; ++dx)
            p.offsets[static_cast<size_t>(i) * g.boxWidth + dx] =
                3 * static_cast<size_t>(Clamp(x0[i] + dx, width));
    std::vector<int32_t> firsts(th);
    for (int32_t j = 0; j < th; ++j) {
        p.needs[j] = Clamp(p.y0[j] + g.boxHeight - 1, height) + 1;
        firsts[j] = Clamp(p.y0[j], height);
    }
    SetWindow(p, std::move(firsts));
    // A column sum holds boxHeight bytes: 16 bits do for boxes up to 257 rows.
    const size_t sumCount = 3 * static_cast<size_t>(width);
    if (static_cast<uint64_t>(g.boxHeight) * 255 <= UINT16_MAX) {
        p.mode = ScalePlan::Mode::Box16;
        p.sums16.resize(sumCount);
    } else if (static_cast<uint64_t>(g.boxHeight) * 255 <= UINT32_MAX) {
        p.mode = ScalePlan::Mode::Box32;
        p.sums32.resize(sumCount);
    } else {
        p.mode = ScalePlan::Mode::Box64;
        p.sums64.resize(sumCount);
    }
    return plan;
}

}  // namespace scale_detail

bool StreamedThumbnail::Start(int32_t width, int32_t height, PixelBuffer& thumb, int32_t quality,
                              int32_t batchRows) {
    scaler_.reset();
    ring_ = PixelBuffer();
    if (width < 1 || height < 1 || batchRows < 1 || !thumb.bytes) return false;
    scaler_.emplace(source_, width, height, thumb, quality);
    const int64_t held = static_cast<int64_t>(scaler_->RowWindow()) + batchRows - 1;
    if (!ring_.Allocate(width, static_cast<int32_t>(std::min<int64_t>(held, height)))) {
        scaler_.reset();
        return false;
    }
    return true;
}

// The sources the program scales from, compiled here once.
template class ThumbnailScaler<PixelBufferSource>;
template class ThumbnailScaler<RowRingSource>;
template class ThumbnailScaler<PaletteSource>;

}  // namespace vellumar
