// What a site run reads from its plan: the web-size copies' request, and the
// two digests an album's manifest keeps, one of what its thumbnails and
// copies depend on, one of what its pages depend on, so that a change of a
// setting or of a frame file makes the album again.
#pragma once

#include <cstdint>

#include "imaging/web_copy.h"

namespace vellumar {

struct RunPlan;

WebCopyRequest WebCopyRequestFor(const RunPlan& plan);

// Digests over the plan's settings (and, for pages, the bytes of the frame files).
uint64_t PicturesDigest(const RunPlan& plan);
uint64_t PagesDigest(const RunPlan& plan);

}  // namespace vellumar
