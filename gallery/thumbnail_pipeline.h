// Thumbnails made ahead of the pass on worker threads. The pass takes them
// strictly in list order and does everything else itself, so a run writes the
// same bytes, in the same order, whatever the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gallery/picture_thumbnail.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

// The number of workers a run uses: jobs when it is positive, otherwise one
// per processor the program may run on.
int ThumbnailWorkerCount(int jobs);

// Thumbnails made ahead wait in memory until the pass takes them, so that a
// page's commit (its syncs) on the pass's thread does not stop the workers.
// The most bytes that waiting may take, counted as 3 bytes a pixel of every
// output box (an encoded thumbnail is smaller), and the most pictures.
inline constexpr uint64_t kWaitingBytes = uint64_t{32} << 20;
inline constexpr size_t kMostAhead = 512;

// How many pictures may be in flight or waiting at once for workers making
// thumbnails for request: as many as kWaitingBytes holds, at least 2 x
// workers, at most kMostAhead (or 2 x workers when that is more).
size_t ThumbnailWindow(int workers, const ThumbnailRequest& request);

class ThumbnailPipeline {
  public:
    // names: the pictures of dir in the order the pass takes them. With one
    // worker no thread is started: each thumbnail is made when it is taken.
    // With more, at most window pictures (0: ThumbnailWindow) are in flight
    // or waiting to be taken at any time.
    ThumbnailPipeline(std::string dir, std::vector<std::string> names, const ThumbnailRequest& request,
                      int workers, size_t window = 0);
    // Drops the pictures made or started ahead (waiting for the ones being
    // made to finish); none of them has reached the disk.
    ~ThumbnailPipeline();
    ThumbnailPipeline(const ThumbnailPipeline&) = delete;
    ThumbnailPipeline& operator=(const ThumbnailPipeline&) = delete;

    // The thumbnail of the next picture in the list, which must be name;
    // waits for it when it is not made yet. An exception its making threw
    // (std::bad_alloc, say) is thrown here, at its turn.
    PictureThumbnail Take(const std::string& name);

    int Workers() const;

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace vellumar
