// The thumbnail of a GIF picture, made with Vellumar's own GIF decoder.
#pragma once

#include <string>

#include "imaging/thumb_dims.h"

namespace vellumar {

struct TGallerySettings;
class GifDecoder;

// As MakeJpegThumb, with the GIF decoder; the thumbnail is always baseline.
void MakeGifThumb(GifDecoder& decoder, const std::string& picturePath, const std::string& thumbPath,
                  const TGallerySettings& settings, ThumbDims& dims);

}  // namespace vellumar
