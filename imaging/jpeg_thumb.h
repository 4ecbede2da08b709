// The thumbnail of a JPEG picture, made with libjpeg-turbo and the shared filters.
#pragma once

#include <string>

#include "imaging/thumb_dims.h"

namespace vellumar {

struct TGallerySettings;

// Decodes picturePath, fits and scales it by ThumbWidth, ThumbHeight and
// SQuality, and writes thumbPath at JQuality (progressive with PJPEG). A
// picture that cannot be decoded writes nothing, leaves dims as they were and
// returns normally; a thumbnail that cannot be written throws InOutError.
void MakeJpegThumb(const std::string& picturePath, const std::string& thumbPath, const TGallerySettings& settings,
                   ThumbDims& dims);

}  // namespace vellumar
