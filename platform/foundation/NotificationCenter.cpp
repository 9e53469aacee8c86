/*
 * Keeps a mutex-guarded list of observer registrations, each with its own id, and delivers a post
 * by copying the matching handlers out under the lock and then calling them with the lock
 * released, so a handler may add or remove observers or post again without deadlock. Before each
 * call it checks again by id that the registration still exists, so removals made during a post
 * take effect at once.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated and never freed, so the center is not destroyed at exit while something may still
    // post or remove.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so an observer removed and added again mid-post gets a new id
    // and is not reached by the post already under way.
    entries_.push_back({nextId_++, observer, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::postNotificationName(const std::string& name, Value object) {
    std::vector<std::pair<std::uint64_t, Handler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.name == name) targets.emplace_back(e.id, e.handler);
    }
    Notification note{name, std::move(object)};
    for (auto& [id, handler] : targets) {
        // An observer removed by an earlier handler of this post is not called.
        bool stillThere;
        {
            std::lock_guard lock(mutex_);
            stillThere =
                std::any_of(entries_.begin(), entries_.end(), [id = id](const Entry& e) { return e.id == id; });
        }
        if (stillThere) handler(note);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace platform
