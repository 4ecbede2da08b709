// The thumbnail of a JPEG picture, made with libjpeg-turbo and the shared filters.
#pragma once

#include <optional>
#include <string>

#include "imaging/thumbnail_request.h"

namespace vellumar {

// Decodes picturePath, fits and scales it into the request's box with its
// filter, and encodes the thumbnail in memory at its quality (progressive when
// asked). A picture that cannot be decoded gives no result; a thumbnail that
// cannot be encoded throws ThumbnailEncodeError. Writes nothing to disk, and
// any number of calls may run at once on different threads.
std::optional<ThumbnailResult> MakeJpegThumb(const std::string& picturePath, const ThumbnailRequest& request);

}  // namespace vellumar
