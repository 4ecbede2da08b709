// The thumbnail of a JPEG picture, made with libjpeg-turbo and the shared filters.
#pragma once

#include <optional>
#include <string>

#include "imaging/thumbnail_request.h"

namespace vellumar {

// Decodes picturePath, fits and scales it into the request's box with its
// filter, and writes thumbPath at its quality (progressive when asked). A
// picture that cannot be decoded writes nothing and gives no result; a
// thumbnail that cannot be written throws InOutError.
std::optional<ThumbnailResult> MakeJpegThumb(const std::string& picturePath, const std::string& thumbPath,
                                             const ThumbnailRequest& request);

}  // namespace vellumar
