#include "gallery/thumbnail_settings.h"

#include "base/text.h"
#include "gallery/metadata_tags.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// The scaling letter as the drop-down shows it: no item selected (or an index
// a damaged configuration produced) shows no text, so no letter.
std::string ScalingLetter(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(kSEQualityItems.size())) return "";
    return kSEQualityItems[static_cast<size_t>(index)];
}

}  // namespace

ThumbnailRequest ThumbnailRequestFor(const RunPlan& plan) {
    const TGallerySettings& settings = plan.settings;
    ThumbnailRequest request;
    request.boxWidth = plan.ThumbWidth;
    request.boxHeight = plan.ThumbHeight;
    request.scaleQuality = plan.Scaling;
    request.jpegQuality = plan.JQuality;
    request.progressive = settings.PJPEG;
    request.decodeScale = plan.Decoding;
    // Ordered by the date taken, the pass has read every picture's metadata
    // ahead (gallery/picture_order.h).
    request.readMetadata = RunNeedsMetadata(settings) && settings.SortOrder != SortByDateTaken;
    ConverterOptions& converter = request.converter;
    converter.scalingLetter = ScalingLetter(settings.SEQuality);
    converter.quality = settings.JEQuality;
    converter.boxWidth = settings.ThumbWidth;
    converter.boxHeight = settings.ThumbHeight;
    converter.progressive = settings.PJPEG;
    converter.visible = settings.VisConv;
    converter.timeoutSeconds = plan.options.ConverterTimeoutSeconds;
    return request;
}

ThumbnailRequest ThumbnailRequestFor(const TGallerySettings& settings) {
    return ThumbnailRequestFor(BuildRunPlan(settings));
}

}  // namespace vellumar
