#include "gallery/thumbnail_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/processors.h"
#include "imaging/memory_budget.h"

namespace vellumar {

int ThumbnailWorkerCount(int jobs) { return jobs > 0 ? jobs : UsableProcessorCount(); }

size_t ThumbnailWindow(int workers, const ThumbnailRequest& request) {
    uint64_t perPicture = 0;
    const DecodeFeeds feeds = FeedsOf(request);
    for (const OutputBox& box : feeds.Boxes())
        perPicture += 3 * static_cast<uint64_t>(std::max(box.width, 1)) *
                      static_cast<uint64_t>(std::max(box.height, 1));
    const uint64_t least = 2 * static_cast<uint64_t>(std::max(workers, 1));
    const uint64_t byBytes = kWaitingBytes / std::max<uint64_t>(perPicture, 1);
    return static_cast<size_t>(std::max(least, std::min<uint64_t>(byBytes, kMostAhead)));
}

namespace {

// One picture of the window: waiting for a worker, being made, or made.
struct Slot {
    explicit Slot(const std::string& pictureName) : name(pictureName) {}
    const std::string name;
    bool started = false;
    bool done = false;
    PictureThumbnail thumbnail;
    std::exception_ptr failure;
};

// Signals sent to the process (SIGINT, SIGTERM and the like) go to a thread
// that does not block them; the workers block them all from their start
// (a thread inherits the mask of the one that starts it), so that a handler
// runs on the pass's thread, as it did before there were workers. Signals
// raised by a fault stay open: blocking them would hide the fault.
class ProcessSignalsBlocked {
  public:
    ProcessSignalsBlocked() {
        sigset_t set;
        sigfillset(&set);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, fault);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~ProcessSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    ProcessSignalsBlocked(const ProcessSignalsBlocked&) = delete;
    ProcessSignalsBlocked& operator=(const ProcessSignalsBlocked&) = delete;

  private:
    sigset_t old_;
};

}  // namespace

// Everything below mutex is read and written under it only, except a slot's
// thumbnail and failure, which the one worker that started the slot writes
// unlocked until it sets done (under the mutex), and the pass reads after.
struct ThumbnailPipeline::Shared {
    Shared(std::string directory, std::vector<std::string> pictureNames, const ThumbnailRequest& thumbRequest,
           int workerCount, size_t windowSize)
        : dir(std::move(directory)),
          names(std::move(pictureNames)),
          workers(std::max(1, workerCount)),
          memory(static_cast<uint64_t>(workers) * kWorkerDecodeBytes),
          request(WithMemory(thumbRequest, &memory)),
          window(windowSize > 0 ? windowSize : ThumbnailWindow(workers, request)) {}

    static ThumbnailRequest WithMemory(ThumbnailRequest request, MemoryBudget* memory) {
        request.memory = memory;
        return request;
    }

    // Adds waiting slots up to the window's size. Under the mutex.
    void Refill() {
        bool added = false;
        while (slots.size() < window && nextToQueue < names.size()) {
            slots.push_back(std::make_unique<Slot>(names[nextToQueue++]));
            added = true;
        }
        if (added) workAvailable.notify_all();
    }

    // The first slot no worker has started, or null. Under the mutex.
    Slot* NextWaiting() {
        for (const auto& slot : slots)
            if (!slot->started) return slot.get();
        return nullptr;
    }

    void WorkerLoop() {
        ThumbnailWorkArea area;
        std::unique_lock lock(mutex);
        for (;;) {
            Slot* slot = nullptr;
            workAvailable.wait(lock, [&] { return stopping || (slot = NextWaiting()) != nullptr; });
            if (stopping) return;
            slot->started = true;
            lock.unlock();
            Make(area, *slot);
            lock.lock();
            slot->done = true;
            slotDone.notify_all();
        }
    }

    void Make(ThumbnailWorkArea& area, Slot& slot) const {
        try {
            slot.thumbnail = MakePictureThumbnail(area, dir, slot.name, request);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    const std::string dir;
    const std::vector<std::string> names;
    const int workers;
    // What the workers' decodes hold together: one share each.
    MemoryBudget memory;
    const ThumbnailRequest request;
    const size_t window;

    std::mutex mutex;
    std::condition_variable workAvailable;    // a slot waits for a worker, or stopping
    std::condition_variable slotDone;         // a worker finished a slot
    std::deque<std::unique_ptr<Slot>> slots;  // in list order, the next one to take first
    size_t nextToQueue = 0;                   // index into names
    bool stopping = false;

    std::unique_ptr<ThumbnailWorkArea> ownArea;  // one worker: the pass makes each thumbnail itself
    size_t nextToTake = 0;                       // one worker: index into names
    std::vector<std::jthread> threads;           // last: joined first, while the rest still exists
};

ThumbnailPipeline::ThumbnailPipeline(std::string dir, std::vector<std::string> names,
                                     const ThumbnailRequest& request, int workers, size_t window)
    : shared_(std::make_unique<Shared>(std::move(dir), std::move(names), request, workers, window)) {
    Shared& s = *shared_;
    const auto threads = std::min<size_t>(static_cast<size_t>(s.workers), s.names.size());
    if (s.workers == 1 || threads == 0) {
        s.ownArea = std::make_unique<ThumbnailWorkArea>();
        return;
    }
    {
        const std::lock_guard lock(s.mutex);
        s.Refill();
    }
    s.threads.reserve(threads);
    const ProcessSignalsBlocked forTheWorkers;
    try {
        for (size_t i = 0; i < threads; ++i) s.threads.emplace_back([&s] { s.WorkerLoop(); });
    } catch (...) {
        // The threads started so far end once they see stopping, and are
        // joined as shared_ goes.
        {
            const std::lock_guard lock(s.mutex);
            s.stopping = true;
        }
        s.workAvailable.notify_all();
        throw;
    }
}

ThumbnailPipeline::~ThumbnailPipeline() {
    Shared& s = *shared_;
    {
        const std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.workAvailable.notify_all();
    s.threads.clear();  // joins; a worker finishes the picture it is making first
}

int ThumbnailPipeline::Workers() const { return shared_->threads.empty() ? 1 : shared_->workers; }

PictureThumbnail ThumbnailPipeline::Take(const std::string& name) {
    Shared& s = *shared_;
    if (s.ownArea) {
        if (s.nextToTake >= s.names.size() || s.names[s.nextToTake] != name)
            throw std::logic_error("thumbnail taken out of list order: " + name);
        ++s.nextToTake;
        PictureThumbnail thumbnail = MakePictureThumbnail(*s.ownArea, s.dir, name, s.request);
        return thumbnail;
    }
    std::unique_ptr<Slot> slot;
    {
        std::unique_lock lock(s.mutex);
        if (s.slots.empty() || s.slots.front()->name != name)
            throw std::logic_error("thumbnail taken out of list order: " + name);
        s.slotDone.wait(lock, [&] { return s.slots.front()->done; });
        slot = std::move(s.slots.front());
        s.slots.pop_front();
        s.Refill();
    }
    if (slot->failure) std::rethrow_exception(slot->failure);
    return std::move(slot->thumbnail);
}

}  // namespace vellumar
