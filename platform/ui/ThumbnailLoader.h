#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform {

// Thumbnails of picture files, decoded off the main thread and kept in a cache of bounded size.
// want() names the files wanted now, most wanted first; they are decoded on the global queue,
// a few at a time, and each result comes back on the main thread through the run loop, where
// the handler hears of it. Files no longer wanted are not decoded. A thumbnail covers the given
// size (aspect fill) and is cut to it, centred, so each costs the same whatever the picture.
// Use from the main thread only.
class ThumbnailLoader : public std::enable_shared_from_this<ThumbnailLoader> {
public:
    using Handler = std::function<void(const std::string& path)>;

    static std::shared_ptr<ThumbnailLoader> create(Size pixels, size_t capacity, Handler loaded);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // The cached thumbnail; none while it is not decoded, or when the file is no readable picture.
    std::shared_ptr<Image> thumbnail(const std::string& path);
    bool isUnreadable(const std::string& path) const;
    // Replaces the files still waiting; those cached or being decoded are left alone.
    void want(const std::vector<std::string>& paths);

    size_t capacity() const { return capacity_; }
    size_t cachedCount() const { return entries_.size(); }
    // Decodes begun so far.
    size_t decodesStarted() const;

    // Decodes at once; the global queue keeps a thread for other work.
    static constexpr int kConcurrentDecodes = 3;

private:
    struct Queue;
    struct Entry {
        std::shared_ptr<Image> image;  // none: unreadable
        std::list<std::string>::iterator recency;
    };

    ThumbnailLoader(Size pixels, size_t capacity, Handler loaded);
    static void work(const std::shared_ptr<Queue>& queue, const std::weak_ptr<ThumbnailLoader>& loader);
    void startDecodes();
    void store(const std::string& path, std::shared_ptr<Image> image);

    size_t capacity_;
    Handler loaded_;
    std::shared_ptr<Queue> queue_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recency_;  // most recently used first
};

}  // namespace platform
