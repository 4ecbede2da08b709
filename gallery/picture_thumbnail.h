// A picture's thumbnail as the internal paths make it, in memory: which path
// the picture takes, the one function that runs it, and the writing of its
// bytes into the pass's work file once the picture's turn comes.
#pragma once

#include <optional>
#include <string>

#include "imaging/gif_decoder.h"
#include "imaging/picture_sink.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

// What one thread keeps from picture to picture: the GIF decoder's work
// areas. Each thread that makes thumbnails has its own.
struct ThumbnailWorkArea {
    GifDecoder gif;
};

// The outcome of an internal path for one picture. Nothing of it is on disk.
struct PictureThumbnail {
    bool internal = false;                // an internal path takes the picture
    std::optional<ThumbnailResult> made;  // none when the picture could not be decoded
    int encodeError = 0;                  // errno value when the thumbnail could not be encoded
    // The file claims to be a picture (ClaimsToBePicture): only then is it
    // broken when no thumbnail comes of it.
    bool claimsPicture = false;
    // Why none was made: only BadBytes makes the picture broken.
    DecodeFailure failure = DecodeFailure::None;
    int readError = 0;  // errno value of a ReadError
    // For a picture none was made of: why, as exactly as its decoder told.
    FailureReason reason;
};

// Chooses the picture's internal path and runs it: the decoded-picture path
// for bytes of PNG, WebP, TIFF, HEIF or AVIF under any name, otherwise JPEG
// for a name holding ".jpg" or ".jpeg" and GIF for one holding ".gif" (any
// case). A picture of no internal path is left alone (the pass logs it and
// may hand it to the external converter). The file is read once, its head
// first: a file that cannot be opened or read is a ReadError even before its
// path is known (it is the user's picture all the same), one over its path's
// size cap TooLarge, and one whose head is not its format's BadBytes. Safe to
// run on several threads at once, each with its own area.
PictureThumbnail MakePictureThumbnail(ThumbnailWorkArea& area, const std::string& dir,
                                      const std::string& name, const ThumbnailRequest& request);

// Creates name anew in the directory workDir (replacing what is there, never
// following a link) with the thumbnail's bytes when it was made. Throws
// InOutError, naming shownPath, when it cannot be written or was not encoded.
void WriteWorkFile(const PictureThumbnail& thumbnail, int workDir, const std::string& name,
                   const std::string& shownPath);

}  // namespace vellumar
