// What a run tells about each directory, page and picture as it goes, for a
// report of the run. Every call has a no-op default, so an observer overrides
// only what it needs; RunContext::Report() reaches the run's observer (a
// no-op one when none is set). The calls come after the file operations they
// describe, from the thread that runs the pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/failure_reason.h"

namespace vellumar {

// Why a picture made no thumbnail.
enum class BrokenReason {
    Unreadable,         // the decoder (or the converter) made no thumbnail of it
    ThumbnailTooSmall,  // a thumbnail was made but not larger than BrokenThumbSize
    UnknownFormat,      // a name the internal decoders do not take, converter off
};

// Where a broken picture ended up.
enum class BrokenPlace {
    MovedToBroken,      // moved into the directory's "broken" folder
    NameTakenInBroken,  // left in place: its name is taken in "broken"
    MoveFailed,         // left in place: the move failed for another reason (MoveError)
    MoveBrokenOff,      // left in place: MoveBroken is off
};

struct PagedPicture {
    std::string Name;           // the picture's file name in the directory
    std::string Page;           // the index page it is on
    std::string ThumbnailPath;  // where its thumbnail was put
    bool ThumbnailKept = true;  // false: a file in the way kept the thumbnail from its place
    int32_t PictureWidth = 0;   // 0 when the converter made the thumbnail
    int32_t PictureHeight = 0;
    int32_t ThumbnailWidth = 0;
    int32_t ThumbnailHeight = 0;
};

struct BrokenPicture {
    std::string Name;
    BrokenReason Reason = BrokenReason::Unreadable;
    BrokenPlace Place = BrokenPlace::MoveBrokenOff;
    int MoveError = 0;  // the errno value of a failed move
    // Why its decoder or the converter made no thumbnail (None when one was
    // made, too small, or none was tried).
    FailureReason Failure;
};

// A picture left out of the page, neither paged nor broken: something that is
// not a regular file (a directory, a FIFO, a socket) has its thumbnail's or
// link page's name. Nothing is moved.
struct LeftOutPicture {
    std::string Name;
    std::string InTheWay;  // the path of what holds the name
};

// Why a picture was left where it is without being judged: nothing of it is
// the picture's fault, so it is not moved and stays new for a later run.
enum class UnreadReason {
    ReadError,  // it could not be opened or read (Error holds the errno value)
    Removed,    // it was gone when its turn came: listed, then removed or renamed
    TooLarge,   // it is over a limit of the decoders (pixels, memory, file size)
};

struct UnreadPicture {
    std::string Name;
    UnreadReason Reason = UnreadReason::ReadError;
    int Error = 0;  // the errno value of a ReadError or a removal
};

// What a site run did with one album.
struct SiteAlbumOutcome {
    std::string Album;                   // its directory's name on the site
    std::string Library;                 // the picture directory it is made from, ending with "/"
    bool Written = false;                // the album was made again (otherwise nothing of it was written)
    std::vector<std::string> Added;      // pictures new to the album
    std::vector<std::string> Updated;    // pictures whose file changed
    std::vector<std::string> Removed;    // pictures gone from the library, and their files from the site
    std::vector<BrokenPicture> LeftOut;  // pictures that are not on the site, left where they are
    std::string Error;                   // why the album could not be made; empty when it was
};

class PassObserver {
  public:
    virtual ~PassObserver() = default;
    // dir ends with "/" in every call.
    virtual void DirectoryStarted(const std::string& /*dir*/) {}
    // A directory of the run that is not there (reported before its pass).
    virtual void DirectoryMissing(const std::string& /*dir*/) {}
    // A picture passed over because its thumbnail exists.
    virtual void PictureAlreadyDone(const std::string& /*dir*/, const std::string& /*name*/) {}
    virtual void PicturePaged(const std::string& /*dir*/, const PagedPicture& /*picture*/) {}
    virtual void PictureBroken(const std::string& /*dir*/, const BrokenPicture& /*picture*/) {}
    virtual void PictureLeftOut(const std::string& /*dir*/, const LeftOutPicture& /*picture*/) {}
    // A picture left in place, neither on a page nor broken: the external
    // converter cannot be started, or Abort ended it. It stays new for a
    // later run.
    virtual void PictureLeftInPlace(const std::string& /*dir*/, const std::string& /*name*/) {}
    // A file that is not a picture (no picture extension, no picture bytes)
    // and made no thumbnail: left where it is, neither paged nor broken.
    virtual void NotAPicture(const std::string& /*dir*/, const std::string& /*name*/) {}
    // A RAW file shown as the JPEG beside it (PairRawWithJpeg): left where it
    // is, linked from the JPEG's link page.
    virtual void RawShownAsJpeg(const std::string& /*dir*/, const std::string& /*raw*/,
                                const std::string& /*jpeg*/) {}
    virtual void PictureNotRead(const std::string& /*dir*/, const UnreadPicture& /*picture*/) {}
    // A directory skipped: another run is working in it (the batch program does not wait).
    virtual void DirectoryBusy(const std::string& /*dir*/) {}
    // An index page completed and closed.
    virtual void PageCreated(const std::string& /*dir*/, const std::string& /*page*/) {}
    virtual void DirectoryFinished(const std::string& /*dir*/) {}
    // An album index of a recursive run made or changed (path: the file).
    virtual void AlbumIndexWritten(const std::string& /*path*/) {}
    // An album index not written: a file of its name is the user's own.
    virtual void AlbumIndexRefused(const std::string& /*path*/) {}
    // Site mode: an album is done (made again, or found unchanged).
    virtual void SiteAlbumFinished(const SiteAlbumOutcome& /*album*/) {}
};

// An observer that ignores every call.
PassObserver& NoPassObserver();

// "unreadable", "thumbnail too small", "unknown format"
const char* BrokenReasonText(BrokenReason reason);
// "moved to broken", "name taken in broken", "move failed", "MoveBroken off"
const char* BrokenPlaceText(BrokenPlace place);
// "read error", "removed during the run", "too large"
const char* UnreadReasonText(UnreadReason reason);

}  // namespace vellumar
