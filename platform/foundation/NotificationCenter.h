/*
 * Declares the payload of a notification and a mutex-guarded registry of named observers; handlers
 * run on the posting thread, in the order they were added, before postNotificationName returns.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
    std::string name;
    Value object;
};

// Named notifications, posted synchronously to every observer of the name.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `observer` only identifies the registration for removal.
    void addObserver(const void* observer, const std::string& name, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    void postNotificationName(const std::string& name, Value object = Value());
    size_t observerCount(const std::string& name) const;
    void resetForTesting();

private:
    // The id tells registrations apart even when one observer adds the same name twice: removal
    // matches by observer (and name), while a post rechecks each target by id.
    struct Entry {
        std::uint64_t id;
        const void* observer;
        std::string name;
        Handler handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform
