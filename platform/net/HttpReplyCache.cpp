#include "platform/net/HttpReplyCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/crypto/MD5.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr int kFormat = 2;
constexpr std::string_view kEntryExtension = ".json";
constexpr std::size_t kDigestDigits = 32;

// The entry's file, named by the slot's digest; none without a digest, so nothing is cached.
std::optional<std::string> pathFor(const std::string& slot) {
    auto digest = md5Digest(slot);
    if (!digest) return std::nullopt;
    std::string name;
    for (auto byte : *digest) name += format("%02x", byte);
    return HttpReplyCache::directory() + "/" + name + std::string(kEntryExtension);
}

// Whether `name` is one that pathFor() gives: the cache removes no other file of its folder.
bool isEntryFileName(std::string_view name) {
    return name.size() == kDigestDigits + kEntryExtension.size() && name.ends_with(kEntryExtension) &&
           name.find_first_not_of("0123456789abcdef") == kDigestDigits;
}

// The cache's folder, or the one above it, is a link: it leads to files that are not the
// cache's, which pruning would delete. Then nothing is read or written there.
bool folderIsALink() {
    const fs::path folder(HttpReplyCache::directory());
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(folder, ec)) ||
           fs::is_symlink(fs::symlink_status(folder.parent_path(), ec));
}

// folderIsALink(), said on the console as the reason a write is not made.
bool refusesWrites() {
    if (!folderIsALink()) return false;
    DebugConsole::log("reply cache not written: " + HttpReplyCache::directory() + " or its parent is a link");
    return true;
}

DispatchQueue& writer() {
    static auto* queue = new DispatchQueue("velmora-cache");  // lives as long as the process
    return *queue;
}

// Background writes that have not landed yet, by file: reads of those slots are answered here.
struct Pending {
    std::uint64_t serial = 0;
    std::string slot;
    HttpReplyCache::Stored entry;
};
std::mutex gPendingMutex;
std::map<std::string, Pending>& pending() {
    static auto* writes = new std::map<std::string, Pending>();
    return *writes;
}
std::uint64_t gNextSerial = 1;
std::function<void()>& writeObserver() {
    static auto* observer = new std::function<void()>();
    return *observer;
}

std::optional<HttpReplyCache::Stored> pendingEntry(const std::string& path, const std::string& slot, bool withText) {
    std::lock_guard lock(gPendingMutex);
    auto it = pending().find(path);
    if (it == pending().end() || it->second.slot != slot) return std::nullopt;
    HttpReplyCache::Stored entry = it->second.entry;
    if (!withText) entry.text.reset();
    return entry;
}

std::string headerLine(const std::string& slot, const std::string& key, double savedAt, std::size_t bytes) {
    const Value header(ValueMap{{"format", Value(kFormat)},
                                {"key", Value(key)},
                                {"slot", Value(slot)},
                                {"savedAt", Value(savedAt)},
                                {"bytes", Value(bytes)}});
    // One line, so a newline can only end it; text that is not UTF-8 is replaced (then the key
    // read back differs, and the entry is a miss).
    return header.toCompactJson() + "\n";
}

// The header of an entry: the key, the time and the reply's length, when `line` holds one
// written for `slot`.
struct Header {
    std::string key;
    double savedAt = 0;
    std::size_t bytes = 0;
};
std::optional<Header> parseHeader(std::string_view line, const std::string& slot) {
    const Value header = Value::fromJson(std::string(line));
    const Value& format = header["format"];
    const std::string* key = header["key"].text();
    const std::string* storedSlot = header["slot"].text();
    const Value& savedAt = header["savedAt"];
    const Value& bytes = header["bytes"];
    if (!format.isInteger() || format.integerValue() != kFormat || !key || !storedSlot || *storedSlot != slot)
        return std::nullopt;
    if (!(savedAt.isInteger() || savedAt.isReal()) || !bytes.isInteger() || bytes.integerValue() < 0)
        return std::nullopt;
    return Header{*key, savedAt.doubleValue(), static_cast<std::size_t>(bytes.integerValue())};
}

// The file's identity when it was read, so that only that file is removed as damaged, never
// one that a write put in its place meanwhile.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

void removeIfStill(const std::string& path, FileId id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_dev == id.device && st.st_ino == id.inode) ::unlink(path.c_str());
}

// The file's size and identity; none when it is not a regular file.
std::optional<std::pair<std::uintmax_t, FileId>> statFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::make_pair(static_cast<std::uintmax_t>(st.st_size), FileId{st.st_dev, st.st_ino});
}

// The entry that `bytes` (the whole file, or its start when `withText` is false; `size` bytes in
// all) holds for `slot`; none when it is damaged or another slot's.
std::optional<HttpReplyCache::Stored> parseEntry(std::string& bytes, const std::string& slot, bool withText,
                                                 std::uintmax_t size) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string::npos || newline >= HttpReplyCache::kMaximumHeaderBytes) return std::nullopt;
    auto header = parseHeader(std::string_view(bytes).substr(0, newline), slot);
    if (!header) return std::nullopt;
    const std::size_t bodyBytes = (withText ? bytes.size() : static_cast<std::size_t>(size)) - newline - 1;
    if (header->bytes != bodyBytes || bodyBytes > HttpReplyCache::kMaximumReplyBytes) return std::nullopt;
    HttpReplyCache::Stored entry{std::move(header->key), header->savedAt, nullptr};
    if (withText) {
        bytes.erase(0, newline + 1);
        entry.text = std::make_shared<const std::string>(std::move(bytes));
    }
    return entry;
}

std::optional<HttpReplyCache::Stored> read(const std::string& slot, bool withText) {
    auto path = pathFor(slot);
    if (!path) return std::nullopt;
    if (auto entry = pendingEntry(*path, slot, withText)) return entry;
    if (folderIsALink()) return std::nullopt;
    auto file = statFile(*path);
    if (!file) return std::nullopt;
    const auto [size, id] = *file;
    if (size > HttpReplyCache::kMaximumEntryBytes) {
        DebugConsole::log("reply cache entry over " + std::to_string(HttpReplyCache::kMaximumEntryBytes) +
                          " bytes removed unread");
        removeIfStill(*path, id);
        return std::nullopt;
    }

    std::optional<std::string> bytes =
        withText
            ? FileManager::contentsAtPath(*path, HttpReplyCache::kMaximumEntryBytes)
            : FileManager::prefixAtPath(
                  *path, static_cast<std::size_t>(std::min<std::uintmax_t>(size, HttpReplyCache::kMaximumHeaderBytes)));
    if (!bytes) return std::nullopt;
    if (auto entry = parseEntry(*bytes, slot, withText, size)) return entry;
    removeIfStill(*path, id);  // damaged, or stored for another slot: of no use to anyone
    return std::nullopt;
}

// Lets the oldest entries beyond the limits go, and any too large to be read; `kept`, just
// written, counts as the newest.
void prune(const std::string& folder, const std::string& kept) {
    struct File {
        fs::file_time_type written;
        std::uintmax_t size;
        fs::path path;
    };
    std::error_code ec;
    std::vector<File> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path& path = entry.path();
        if (!isEntryFileName(path.filename().string())) continue;
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        auto written = entry.last_write_time(fileError);
        auto size = fileError ? 0 : entry.file_size(fileError);
        if (!fileError) files.push_back({written, size, path});
    }
    const fs::path keptPath(kept);
    std::sort(files.begin(), files.end(), [&keptPath](const File& a, const File& b) {
        const bool aKept = a.path == keptPath;
        const bool bKept = b.path == keptPath;
        if (aKept != bKept) return aKept;
        return a.written > b.written;
    });
    std::uintmax_t total = 0;
    std::size_t count = 0;
    for (const File& file : files) {
        // A file past an entry's bound (written by an earlier version) could never be read.
        if (count < HttpReplyCache::kMaximumEntries && total + file.size <= HttpReplyCache::kMaximumTotalBytes &&
            file.size <= HttpReplyCache::kMaximumEntryBytes) {
            ++count;
            total += file.size;
        } else {
            fs::remove(file.path, ec);
        }
    }
}

bool write(const std::string& path, const std::string& slot, const std::string& key, std::string_view replyText,
           double savedAt) {
    if (replyText.size() > HttpReplyCache::kMaximumReplyBytes) {
        DebugConsole::log("reply cache not written: reply over " + std::to_string(HttpReplyCache::kMaximumReplyBytes) +
                          " bytes");
        return false;
    }
    if (refusesWrites()) return false;
    const std::string folder = fs::path(path).parent_path().string();
    std::string error;
    // The header and the reply, megabytes perhaps, go in as two parts: the reply is not copied.
    if (!FileManager::writeAtomically(path, {headerLine(slot, key, savedAt, replyText.size()), replyText}, &error)) {
        DebugConsole::log("reply cache not written: " + error);
        return false;
    }
    prune(folder, path);
    return true;
}

}  // namespace

std::string HttpReplyCache::directory() { return FileManager::homeDirectory() + "/Caches/HttpReplies"; }

std::optional<HttpReplyCache::Entry> HttpReplyCache::load(const std::string& key) {
    auto stored = loadText(key);
    if (!stored || stored->key != key) return std::nullopt;
    Value parsed = Value::fromJson(*stored->text);
    if (parsed.isNone()) return std::nullopt;
    // Filled in place: moving a whole Entry into the optional trips gcc's uninitialised-use
    // analysis of Value's variant.
    std::optional<Entry> entry(std::in_place);
    entry->reply = std::move(parsed);
    entry->savedAt = stored->savedAt;
    return entry;
}

std::optional<HttpReplyCache::Stored> HttpReplyCache::loadHeader(const std::string& slot) { return read(slot, false); }

std::optional<HttpReplyCache::Stored> HttpReplyCache::loadText(const std::string& slot) { return read(slot, true); }

bool HttpReplyCache::store(const std::string& slot, const std::string& key, std::string_view replyText,
                           double savedAt) {
    auto path = pathFor(slot);
    return path && write(*path, slot, key, replyText, savedAt);
}

void HttpReplyCache::storeInBackground(std::string slot, std::string key, std::shared_ptr<const std::string> replyText,
                                       double savedAt) {
    auto path = pathFor(slot);
    if (!path || !replyText || refusesWrites()) return;
    if (replyText->size() > kMaximumReplyBytes) {
        DebugConsole::log("reply cache not written: reply over " + std::to_string(kMaximumReplyBytes) + " bytes");
        return;
    }
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(gPendingMutex);
        serial = gNextSerial++;
        pending()[*path] = Pending{serial, slot, Stored{key, savedAt, replyText}};
    }
    writer().async([path = *path, slot = std::move(slot), key = std::move(key), text = std::move(replyText), savedAt,
                    serial]() mutable {
        std::function<void()> observer;
        {
            std::lock_guard lock(gPendingMutex);
            observer = writeObserver();
        }
        if (observer) observer();
        write(path, slot, key, *text, savedAt);
        std::lock_guard lock(gPendingMutex);
        auto it = pending().find(path);
        // A later write of the same slot stays pending until it lands itself.
        if (it != pending().end() && it->second.serial == serial) pending().erase(it);
    });
}

void HttpReplyCache::waitUntilWritten() { writer().waitUntilIdle(); }

void HttpReplyCache::setWriteObserverForTesting(std::function<void()> observer) {
    std::lock_guard lock(gPendingMutex);
    writeObserver() = std::move(observer);
}

}  // namespace platform
