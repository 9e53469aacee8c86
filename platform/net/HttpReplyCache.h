#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// Parsed replies kept on disk under the application's home, so they outlive the process.
// Each entry is one file named by the MD5 of its key; the key is stored inside and checked.
// Keys that hold a time stamp make a new entry on every call, so only the newest entries are
// kept.
class HttpReplyCache {
public:
    struct Entry {
        Value reply;
        double savedAt = 0;  // seconds since 1970
    };

    // <home>/Caches/HttpReplies
    static std::string directory();
    static std::optional<Entry> load(const std::string& key);
    static constexpr std::size_t kMaximumEntries = 256;

    // Replaces the entry atomically, then lets the oldest entries beyond kMaximumEntries go;
    // false (with a console line) when it cannot be written.
    static bool store(const std::string& key, const Value& reply, double savedAt);
};

}  // namespace platform
