#include "gallery/thumbnail_settings.h"

#include "base/text.h"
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

ThumbnailRequest ThumbnailRequestFor(const TGallerySettings& settings) {
    ThumbnailRequest request;
    request.boxWidth = StrToInt(settings.ThumbWidth);
    request.boxHeight = StrToInt(settings.ThumbHeight);
    request.scaleQuality = settings.SQuality;
    request.jpegQuality = StrToInt(settings.JQuality);
    request.progressive = settings.PJPEG;
    ConverterOptions& converter = request.converter;
    converter.scalingLetter = ScalingLetter(settings.SEQuality);
    converter.quality = settings.JEQuality;
    converter.boxWidth = settings.ThumbWidth;
    converter.boxHeight = settings.ThumbHeight;
    converter.progressive = settings.PJPEG;
    converter.visible = settings.VisConv;
    return request;
}

}  // namespace vellumar
