#include "gallery/picture_thumbnail.h"

#include "base/errors.h"
#include "base/text.h"
#include "imaging/decoded_thumb.h"
#include "imaging/gif_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/picture_format.h"

namespace vellumar {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

PictureThumbnail MakePictureThumbnail(ThumbnailWorkArea& area, const std::string& dir,
                                      const std::string& name, const ThumbnailRequest& request) {
    const std::string path = dir + name;
    const std::string lower = ToLowerAscii(name);
    const bool jpeg = Contains(lower, ".jpg") || Contains(lower, ".jpeg");
    // PNG, WebP, TIFF, HEIF and AVIF pictures are known by their bytes,
    // whatever their names; the names say JPEG and GIF.
    const PictureFormat format = SniffPictureFile(path);
    const bool decoded = IsDecodedPathFormat(format);
    PictureThumbnail thumbnail;
    thumbnail.claimsPicture = ClaimsToBePicture(name, format);
    if (!decoded && !jpeg && !Contains(lower, ".gif")) return thumbnail;
    thumbnail.internal = true;
    try {
        thumbnail.made = decoded ? MakeDecodedThumb(format, path, request)
                         : jpeg  ? MakeJpegThumb(path, request)
                                 : MakeGifThumb(area.gif, path, request);
    } catch (const ThumbnailEncodeError& e) {
        thumbnail.encodeError = e.errnum;
    }
    return thumbnail;
}

void WriteWorkFile(const PictureThumbnail& thumbnail, const std::string& workFile) {
    if (thumbnail.encodeError != 0) throw InOutError("write to", workFile, thumbnail.encodeError);
    if (thumbnail.made) WriteThumbnailFile(workFile, thumbnail.made->Jpeg);
}

}  // namespace vellumar
