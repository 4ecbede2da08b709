// The thumbnail request of a run, read from its plan.
#pragma once

#include "imaging/thumbnail_request.h"

namespace vellumar {

struct RunPlan;
struct TGallerySettings;

ThumbnailRequest ThumbnailRequestFor(const RunPlan& plan);
// The same for the plan of these settings: throws ConversionError when a
// number does not convert.
ThumbnailRequest ThumbnailRequestFor(const TGallerySettings& settings);

}  // namespace vellumar
