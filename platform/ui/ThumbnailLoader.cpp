/*
 * Caches thumbnails decoded on a shared concurrent queue, for main-thread use. want sets the order
 * of paths to decode and startDecodes starts jobs up to the limit; each job pulls paths from the
 * shared Queue, decodes outside the lock and posts the image to the main thread, where store adds
 * it to a least-recently-used cache and calls the handler.
 */
#include "platform/ui/ThumbnailLoader.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/foundation/Check.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

std::shared_ptr<Image> ThumbnailLoader::decodeFile(const std::string& path, Size pixels) {
    auto image = Image::imageWithContentsOfFile(path, pixels);
    if (!image) return nullptr;
    // Crops the centre to at most the requested pixels, rounded up. A 200×150 image asked for
    // 100×100 gives a 100×100 crop from (50, 25); one no larger than asked is returned whole.
    const double width = std::min<double>(image->pixelWidth(), std::ceil(pixels.width));
    const double height = std::min<double>(image->pixelHeight(), std::ceil(pixels.height));
    if (width == image->pixelWidth() && height == image->pixelHeight()) return image;
    const double x = std::floor((image->pixelWidth() - width) / 2), y = std::floor((image->pixelHeight() - height) / 2);
    return image->cropped(Rect(x, y, width, height));
}

const DispatchQueue& ThumbnailLoader::decodeQueue() {
    static auto* queue = new DispatchQueue("velmora-thumbs", kConcurrentDecodes);  // lives as long as the process
    return *queue;
}

// What the decoding jobs share with the loader; it outlives a loader whose jobs still run.
struct ThumbnailLoader::Queue {
    Size pixels;
    Decoder decode;
    std::mutex lock;
    std::deque<std::string> waiting;
    std::unordered_set<std::string> decoding;
    // running counts jobs not yet returned; started counts every decode begun; decoding holds
    // paths decoded but not yet handled on the main thread, so want does not queue them twice.
    int running = 0;
    size_t started = 0;
    bool stopped = false;
};

std::shared_ptr<ThumbnailLoader> ThumbnailLoader::create(Size pixels, size_t capacity, Handler loaded, Decoder decode) {
    VELMORA_CHECK(RunLoop::isMainThread());
    return std::shared_ptr<ThumbnailLoader>(
        new ThumbnailLoader(pixels, capacity, std::move(loaded), decode ? std::move(decode) : decodeFile));
}

ThumbnailLoader::ThumbnailLoader(Size pixels, size_t capacity, Handler loaded, Decoder decode)
    : capacity_(std::max<size_t>(capacity, 1)), loaded_(std::move(loaded)), queue_(std::make_shared<Queue>()) {
    queue_->pixels = pixels;
    queue_->decode = std::move(decode);
}

ThumbnailLoader::~ThumbnailLoader() {
    std::lock_guard guard(queue_->lock);
    // Jobs return at their next check; a decode already running still posts its result, which is
    // dropped because the loader can no longer be locked.
    queue_->stopped = true;
    queue_->waiting.clear();
}

std::shared_ptr<Image> ThumbnailLoader::thumbnail(const std::string& path) {
    VELMORA_CHECK(RunLoop::isMainThread());
    auto found = entries_.find(path);
    // Null both when nothing is stored and when the file could not be decoded; isUnreadable tells
    // them apart.
    if (found == entries_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return found->second.image;
}

bool ThumbnailLoader::isUnreadable(const std::string& path) const {
    VELMORA_CHECK(RunLoop::isMainThread());
    auto found = entries_.find(path);
    return found != entries_.end() && !found->second.image;
}

size_t ThumbnailLoader::decodesStarted() const {
    std::lock_guard guard(queue_->lock);
    return queue_->started;
}

void ThumbnailLoader::want(const std::vector<std::string>& paths) {
    VELMORA_CHECK(RunLoop::isMainThread());
    {
        std::lock_guard guard(queue_->lock);
        // The new list replaces every path still waiting, in the given order, which jobs take from
        // the front.
        queue_->waiting.clear();
        for (const auto& path : paths) {
            if (auto found = entries_.find(path); found != entries_.end())
                // Wanted again: the last to be dropped from the cache.
                recency_.splice(recency_.begin(), recency_, found->second.recency);
            else if (!queue_->decoding.count(path))
                queue_->waiting.push_back(path);
        }
    }
    startDecodes();
}

void ThumbnailLoader::startDecodes() {
    int jobs = 0;
    {
        std::lock_guard guard(queue_->lock);
        // Only as many new jobs as free slots and waiting paths; jobs already running also take
        // the new paths.
        jobs = std::min(kConcurrentDecodes - queue_->running, static_cast<int>(queue_->waiting.size()));
        queue_->running += std::max(jobs, 0);
    }
    std::weak_ptr<ThumbnailLoader> weak = weak_from_this();
    for (int i = 0; i < jobs; ++i) decodeQueue().async([queue = queue_, weak] { work(queue, weak); });
}

// One job: decodes what is waiting, most wanted first, until nothing is.
void ThumbnailLoader::work(const std::shared_ptr<Queue>& queue, const std::weak_ptr<ThumbnailLoader>& loader) {
    for (;;) {
        std::string path;
        {
            std::lock_guard guard(queue->lock);
            if (queue->stopped || queue->waiting.empty()) {
                --queue->running;
                return;
            }
            path = std::move(queue->waiting.front());
            queue->waiting.pop_front();
            queue->decoding.insert(path);
            ++queue->started;
        }
        // Decoded outside the lock so other jobs and the main thread are not held up.
        auto image = queue->decode(path, queue->pixels);
        DispatchQueue::main().async([queue, loader, path, image = std::move(image)]() mutable {
            {
                std::lock_guard guard(queue->lock);
                queue->decoding.erase(path);
            }
            // A null image is stored too, marking the path unreadable.
            if (auto self = loader.lock()) self->store(path, std::move(image));
        });
    }
}

void ThumbnailLoader::store(const std::string& path, std::shared_ptr<Image> image) {
    // A path stored again replaces its entry. With capacity 2, storing A, B, C evicts A, the least
    // recently used.
    if (auto found = entries_.find(path); found != entries_.end()) {
        recency_.erase(found->second.recency);
        entries_.erase(found);
    }
    recency_.push_front(path);
    entries_.emplace(path, Entry{std::move(image), recency_.begin()});
    while (entries_.size() > capacity_) {
        entries_.erase(recency_.back());
        recency_.pop_back();
    }
    if (loaded_) loaded_(path);
}

}  // namespace platform
