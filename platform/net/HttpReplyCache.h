#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// Replies kept on disk under the application's home, so they outlive the process.
//
// An entry sits in a slot, one file named by the MD5 of the slot's text: a one-line header (the
// entry's key, the slot, the time it was saved and the reply's length, as compact JSON), then
// the reply text exactly as it came (UTF-8 JSON), so an entry is about as large as the reply.
// For most requests the slot is the key itself; a request whose arguments stamp the moment of
// its creation keeps only its newest reply in one slot (see HttpRequest::cacheSlot). The key and
// the slot are stored inside and checked on every read; a file of any other form is a miss and
// is removed.
//
// Writes run on one background thread, in the order they were asked for; until a write has
// landed, reads of its slot are answered from memory. The folder is kept to the newest entries
// within kMaximumEntries and kMaximumTotalBytes; only files named as entries are counted and
// removed, whatever else the folder holds. When the folder or the one above it is a link, there
// is no cache: nothing is read or written (requests go out as without one).
class HttpReplyCache {
public:
    struct Entry {
        Value reply;
        double savedAt = 0;  // seconds since 1970
    };

    // One stored entry as it is read: its key, when it was saved and, when asked for, its reply
    // text (none when only the header was read).
    struct Stored {
        std::string key;
        double savedAt = 0;
        std::shared_ptr<const std::string> text;
    };

    static constexpr std::size_t kMaximumEntries = 256;
    // Every entry of the folder together; the oldest go first.
    static constexpr std::uintmax_t kMaximumTotalBytes = std::uintmax_t(64) * 1024 * 1024;
    // The header line, and the reply text of one entry: a reply of the largest body the
    // transport accepts (16 MB), decoded into UTF-8 from another character set, fits. A file
    // larger than both together is a miss and is removed, as is a damaged one; a reply larger
    // than kMaximumReplyBytes is not stored.
    static constexpr std::size_t kMaximumHeaderBytes = std::size_t(64) * 1024;
    static constexpr std::size_t kMaximumReplyBytes = std::size_t(32) * 1024 * 1024;
    static constexpr std::uintmax_t kMaximumEntryBytes = kMaximumHeaderBytes + kMaximumReplyBytes;

    // <home>/Caches/HttpReplies
    static std::string directory();

    // The parsed reply stored under `key` (its slot being the key itself); none when there is none.
    static std::optional<Entry> load(const std::string& key);
    // The entry of `slot` with its key and time only, read from the header line.
    static std::optional<Stored> loadHeader(const std::string& slot);
    // The entry of `slot` with its reply text.
    static std::optional<Stored> loadText(const std::string& slot);

    // Writes the entry at once, replacing the slot's file atomically, then lets the oldest
    // entries beyond the limits go; false (with a console line) when it cannot be written or
    // the reply is larger than kMaximumReplyBytes.
    static bool store(const std::string& slot, const std::string& key, std::string_view replyText, double savedAt);
    static bool store(const std::string& key, std::string_view replyText, double savedAt) {
        return store(key, key, replyText, savedAt);
    }
    // The same on the cache's background thread; returns at once. Reads of the slot see the
    // entry from now on.
    static void storeInBackground(std::string slot, std::string key, std::shared_ptr<const std::string> replyText,
                                  double savedAt);
    // Waits until every background write asked for so far has landed (tests; before an exit).
    static void waitUntilWritten();

    // Tests: runs on the writing thread just before each background write.
    static void setWriteObserverForTesting(std::function<void()> observer);
};

}  // namespace platform
