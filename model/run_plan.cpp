#include "model/run_plan.h"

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
    plan.Decoding = settings.DecodeScale == 1 ? DecodeScale::Fast : DecodeScale::Exact;
    return plan;
}

}  // namespace vellumar
