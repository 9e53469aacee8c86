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

class DispatchQueue;

// Thumbnails of picture files, decoded off the main thread and kept in a cache of bounded size.
// want() names the files wanted now, most wanted first; they are decoded on a queue of the
// loaders' own, a few at a time, and each result comes back on the main thread, where the
// handler hears of it. Files no longer wanted are not decoded. A thumbnail covers the given size
// (aspect fill) and is cut to it, centred, so each costs the same whatever the picture. The
// least recently used thumbnail goes first when the cache is full. Use from the main thread
// only; a loader let go while it decodes drops what it was still to decode and hears of nothing.
class ThumbnailLoader : public std::enable_shared_from_this<ThumbnailLoader> {
public:
    using Handler = std::function<void(const std::string& path)>;
    // Runs on the loaders' queue; none when the file is no readable picture.
    using Decoder = std::function<std::shared_ptr<Image>(const std::string& path, Size pixels)>;

    // The picture reduced to cover `pixels` and cut to it, centred.
    static std::shared_ptr<Image> decodeFile(const std::string& path, Size pixels);
    static std::shared_ptr<ThumbnailLoader> create(Size pixels, size_t capacity, Handler loaded,
                                                   Decoder decode = decodeFile);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;
    ThumbnailLoader(ThumbnailLoader&&) = delete;
    ThumbnailLoader& operator=(ThumbnailLoader&&) = delete;

    // The cached thumbnail (now the most recently used); none while it is not decoded, or when
    // the file is no readable picture.
    std::shared_ptr<Image> thumbnail(const std::string& path);
    bool isUnreadable(const std::string& path) const;
    // Replaces the files still waiting; those cached (now the most recently used) or being
    // decoded are left alone.
    void want(const std::vector<std::string>& paths);

    size_t capacity() const { return capacity_; }
    size_t cachedCount() const { return entries_.size(); }
    // Decodes begun so far.
    size_t decodesStarted() const;

    // The queue every loader decodes on, kConcurrentDecodes wide: others' work never waits
    // behind thumbnails, nor thumbnails behind it.
    static const DispatchQueue& decodeQueue();
    static constexpr int kConcurrentDecodes = 3;

private:
    struct Queue;
    struct Entry {
        std::shared_ptr<Image> image;  // none: unreadable
        std::list<std::string>::iterator recency;
    };

    ThumbnailLoader(Size pixels, size_t capacity, Handler loaded, Decoder decode);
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
