/*
 * Turns the gallery settings, many of them text or bare indexes, into the typed values of a
 * RunPlan. BuildRunPlan converts the number fields, then maps the indexes, where one out of range
 * falls back to a default. The site fields come last and only when SiteDir is set; there a bad
 * LargeSize or LargeQuality throws, so no plan is returned.
 */
#include "model/run_plan.h"

#include <string>

#include "base/errors.h"
#include "base/text.h"

namespace vellumar {

namespace {

ScaleQuality ScalingOf(int32_t index) {
    return index >= AverageInteger && index <= BestFloat ? static_cast<ScaleQuality>(index) : GoodFloat;
}

TextBoxCaseIndex CaseOf(int32_t index) {
    // Any other index leaves the name as it is, as "Unchanged" does.
    return index >= CaseUnchanged && index <= CaseCapitalFirst ? static_cast<TextBoxCaseIndex>(index)
                                                               : CaseUnchanged;
}

// Digits only (no sign, no space), from minimum to maximum.
bool WholeNumber(const std::string& text, int32_t minimum, int32_t maximum, int32_t& out) {
    // Nine digits reach at most 999999999, so value cannot overflow int32_t below. Longer text is
    // refused even when it is only zeros before a small number.
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < minimum || value > maximum) return false;
    out = value;
    return true;
}

}  // namespace

RunPlan BuildRunPlan(const TGallerySettings& settings, const RunOptions& options) {
    RunPlan plan;
    plan.settings = settings;
    plan.options = options;
    // In the order the run met them before it had a plan: the clamped fields
    // of the main window first, then the page names, then the broken size.
    plan.ThumbWidth = StrToInt(settings.ThumbWidth);
    plan.ThumbHeight = StrToInt(settings.ThumbHeight);
    plan.TextBoxHeight = StrToInt(settings.TextBoxHeight);
    plan.TextFontSize = StrToInt(settings.TextFontSize);
    plan.ThumbLine = StrToInt(settings.ThumbLine);
    plan.RowsPerPage = StrToInt(settings.RowsPerPage);
    plan.JQuality = StrToInt(settings.JQuality);
    plan.HTMLDigits = StrToInt(settings.HTMLDigits);
    plan.BrokenThumbSize = StrToInt(settings.BrokenThumbSize);
    plan.Scaling = ScalingOf(settings.SQuality);
    plan.TextBoxCase = CaseOf(settings.TextBoxCase);
    // 2 gives Fast outright; 0 gives Fast with a SiteDir and Exact without; other values give
    // Exact.
    const bool fast = settings.DecodeScale == 2 || (settings.DecodeScale == 0 && !settings.SiteDir.empty());
    plan.Decoding = fast ? DecodeScale::Fast : DecodeScale::Exact;
    if (!settings.SiteDir.empty()) {
        if (!ParseLargeSize(settings.LargeSize, plan.LargeWidth, plan.LargeHeight))
            throw VellumarError("LargeSize \"" + settings.LargeSize +
                                "\" is not W or WxH with sides of 16 to 16384");
        if (settings.LargeQuality < 1 || settings.LargeQuality > 100)
            throw VellumarError("LargeQuality " + std::to_string(settings.LargeQuality) +
                                " is not a number from 1 to 100");
        plan.LargeQuality = settings.LargeQuality;
        // Unlike the two checks above, a mode out of range does not throw: it becomes
        // OriginalsNone.
        plan.Originals = settings.Originals >= OriginalsNone && settings.Originals <= OriginalsSymlink
                             ? static_cast<OriginalsMode>(settings.Originals)
                             : OriginalsNone;
    }
    return plan;
}

bool ParseLargeSize(const std::string& text, int32_t& width, int32_t& height) {
    // "1600x1200" splits at 4 into 1600 and 1200. With no "x", substr takes the whole text, so
    // "1600" gives 1600 by 1600.
    const size_t x = text.find('x');
    if (!WholeNumber(text.substr(0, x), 16, 16384, width)) return false;
    if (x == std::string::npos) {
        height = width;
        return true;
    }
    // "1600x" leaves an empty text here, which WholeNumber refuses; width is already set by then,
    // so false can come with one output changed.
    return WholeNumber(text.substr(x + 1), 16, 16384, height);
}

}  // namespace vellumar
