// The thumbnail request of a run, read from its settings once the run's
// clamps have checked the numbers.
#pragma once

#include "imaging/thumbnail_request.h"

namespace vellumar {

struct TGallerySettings;

// Throws ConversionError when a number does not convert (the run's clamps make
// that unreachable for a run that has started).
ThumbnailRequest ThumbnailRequestFor(const TGallerySettings& settings);

}  // namespace vellumar
