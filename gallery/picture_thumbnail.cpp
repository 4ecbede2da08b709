#include "gallery/picture_thumbnail.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "base/file_at.h"
#include "base/file_io.h"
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
    const bool gif = Contains(lower, ".gif");
    PictureThumbnail thumbnail;
    const auto unread = [&thumbnail](int err) {
        thumbnail.internal = true;
        thumbnail.failure = DecodeFailure::ReadError;
        thumbnail.readError = err;
        return thumbnail;
    };
    if (const int err = FaultAt("read picture")) return unread(err);
    // PNG, WebP, TIFF, HEIF and AVIF pictures are known by their bytes,
    // whatever their names; the names say JPEG and GIF.
    uint8_t head[kSniffBytes];
    size_t headSize = 0;
    int err = 0;
    if (ReadFileHead(path, head, sizeof head, headSize, &err) != FileRead::Read) return unread(err);
    const PictureFormat format = FormatOfFile(name, SniffPictureFormat(head, headSize));
    const bool decoded = IsDecodedPathFormat(format);
    thumbnail.claimsPicture = ClaimsToBePicture(name, format);
    if (IsVideoFormat(format)) {
        // Videos are known by their bytes too; they are read where they lie,
        // never whole.
        thumbnail.internal = true;
        try {
            thumbnail.made = MakeVideoThumb(format, path, request, &thumbnail.failure, &thumbnail.readError);
        } catch (const ThumbnailEncodeError& e) {
            thumbnail.encodeError = e.errnum;
        }
        return thumbnail;
    }
    if (!decoded && !jpeg && !gif) return thumbnail;
    thumbnail.internal = true;

    // libjpeg refuses anything that does not begin with the SOI marker, and
    // the GIF path anything not beginning with "GIF": the read looks at that
    // first and spares reading a large file of another kind.
    const size_t cap = decoded ? kDecodedMaxFileBytes : jpeg ? kJpegMaxFileBytes : kGifMaxFileBytes;
    const std::string_view signature = decoded ? std::string_view()
                                       : jpeg  ? std::string_view("\xFF\xD8", 2)
                                               : "GIF";
    FileBytes file;
    err = 0;
    switch (ReadWholeFile(path, cap, file, signature, &err)) {
        case FileRead::Read:
            break;
        case FileRead::NotOpened:
            return unread(err);
        case FileRead::Failed:
            if (err != ENOMEM) return unread(err);
            thumbnail.failure = DecodeFailure::TooLarge;
            return thumbnail;
        case FileRead::Refused:
            thumbnail.failure = err == EFBIG ? DecodeFailure::TooLarge : DecodeFailure::BadBytes;
            return thumbnail;
    }
    try {
        FailureReason* reason = &thumbnail.reason;
        thumbnail.made =
            decoded
                ? MakeDecodedThumb(format, file.data.get(), file.size, request, &thumbnail.failure, reason)
            : jpeg ? MakeJpegThumb(file.data.get(), file.size, request, &thumbnail.failure, reason)
                   : MakeGifThumb(area.gif, file.data.get(), file.size, request, &thumbnail.failure, reason);
    } catch (const ThumbnailEncodeError& e) {
        thumbnail.encodeError = e.errnum;
    }
    return thumbnail;
}

void WriteWorkFile(const PictureThumbnail& thumbnail, int workDir, const std::string& name,
                   const std::string& shownPath) {
    if (thumbnail.encodeError != 0) throw InOutError("write to", shownPath, thumbnail.encodeError);
    if (!thumbnail.made) return;
    // A new file in the work directory's own descriptor, never through a
    // link at its name or at any directory on the way to it.
    RemoveFileAt(workDir, name);
    UniqueFd file;
    if (const int err = CreateFileAt(workDir, name, file)) throw InOutError("create", shownPath, err);
    const std::vector<uint8_t>& bytes = thumbnail.made->Jpeg;
    if (const int err = WriteAll(file.Get(), bytes.data(), bytes.size()))
        throw InOutError("write to", shownPath, err);
}

}  // namespace vellumar
