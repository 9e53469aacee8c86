#include "platform/net/HttpReplyCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// The entry's file, named by the slot's digest; none without a digest, so nothing is cached.
std::optional<std::string> pathFor(const std::string& slot) {
    auto digest = md5Digest(slot);
    if (!digest) return std::nullopt;
    std::string name;
    for (auto byte : *digest) name += format("%02x", byte);
    return HttpReplyCache::directory() + "/" + name + ".json";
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
    nlohmann::json header{{"format", kFormat}, {"key", key}, {"slot", slot}, {"savedAt", savedAt}, {"bytes", bytes}};
    // Compact, so a newline can only end it; text that is not UTF-8 is replaced (then the key
    // read back differs, and the entry is a miss).
    return header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The header of the current form: the key, the time and the reply's length, when `line`
// holds one written for `slot`.
struct Header {
    std::string key;
    double savedAt = 0;
    std::size_t bytes = 0;
};
std::optional<Header> parseHeader(std::string_view line, const std::string& slot) {
    nlohmann::json header = nlohmann::json::parse(line, nullptr, false);
    if (!header.is_object()) return std::nullopt;
    auto format = header.find("format");
    auto key = header.find("key");
    auto storedSlot = header.find("slot");
    auto savedAt = header.find("savedAt");
    auto bytes = header.find("bytes");
    if (format == header.end() || !format->is_number_integer() || *format != kFormat) return std::nullopt;
    if (key == header.end() || !key->is_string() || storedSlot == header.end() || !storedSlot->is_string() ||
        savedAt == header.end() || !savedAt->is_number() || bytes == header.end() || !bytes->is_number_unsigned())
        return std::nullopt;
    if (storedSlot->get_ref<const std::string&>() != slot) return std::nullopt;
    return Header{key->get<std::string>(), savedAt->get<double>(), bytes->get<std::size_t>()};
}

// An entry of the earlier form, one JSON object {"key", "savedAt", "reply" as text}, kept by
// its key (the slot of every entry then).
std::optional<HttpReplyCache::Stored> parseEarlierForm(const std::string& file, const std::string& slot) {
    Value stored = Value::fromJson(file);
    const std::string* key = stored["key"].text();
    const std::string* reply = stored["reply"].text();
    if (!key || *key != slot || !reply || !stored["savedAt"].isNumber()) return std::nullopt;
    return HttpReplyCache::Stored{*key, stored["savedAt"].doubleValue(), std::make_shared<const std::string>(*reply)};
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

// Up to `limit` bytes from the start of the file (never blocking on a FIFO).
std::optional<std::string> readPrefix(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        ssize_t n = ::read(fd, bytes.data() + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::optional<HttpReplyCache::Stored> read(const std::string& slot, bool withText) {
    auto path = pathFor(slot);
    if (!path) return std::nullopt;
    if (auto entry = pendingEntry(*path, slot, withText)) return entry;
    auto file = statFile(*path);
    if (!file) return std::nullopt;
    const auto [size, id] = *file;
    if (size > HttpReplyCache::kMaximumEntryBytes) {
        DebugConsole::log("reply cache entry over " + std::to_string(HttpReplyCache::kMaximumEntryBytes) +
                          " bytes removed unread");
        removeIfStill(*path, id);
        return std::nullopt;
    }

    std::optional<std::string> bytes = withText ? FileManager::contentsAtPath(*path, HttpReplyCache::kMaximumEntryBytes)
                                                : readPrefix(*path, static_cast<std::size_t>(std::min<std::uintmax_t>(
                                                                        size, HttpReplyCache::kMaximumHeaderBytes)));
    if (!bytes) return std::nullopt;
    const std::size_t newline = bytes->find('\n');
    if (newline != std::string::npos && newline < HttpReplyCache::kMaximumHeaderBytes) {
        if (auto header = parseHeader(std::string_view(*bytes).substr(0, newline), slot)) {
            const std::size_t bodyBytes = (withText ? bytes->size() : static_cast<std::size_t>(size)) - newline - 1;
            if (header->bytes == bodyBytes && bodyBytes <= HttpReplyCache::kMaximumReplyBytes) {
                HttpReplyCache::Stored entry{std::move(header->key), header->savedAt, nullptr};
                if (withText) {
                    bytes->erase(0, newline + 1);
                    entry.text = std::make_shared<const std::string>(std::move(*bytes));
                }
                return entry;
            }
        }
    }
    // Not the current form: perhaps the earlier one, which needs the whole file.
    if (!withText) bytes = FileManager::contentsAtPath(*path, HttpReplyCache::kMaximumEntryBytes);
    if (bytes && bytes->size() <= HttpReplyCache::kMaximumEntryBytes) {
        if (auto entry = parseEarlierForm(*bytes, slot)) {
            if (!withText) entry->text.reset();
            return entry;
        }
    }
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
        if (path.extension() != ".json" || FileManager::isTemporaryFileName(path.filename().string())) continue;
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

// FileManager::writeAtomically for a file of two parts, so the reply, megabytes perhaps, is not
// copied behind its header first: a locked temporary file of the same name pattern beside the
// target, flushed, then renamed over it.
bool writeAtomically(const std::string& path, std::string_view header, std::string_view body, std::string* error) {
    const fs::path target(path);
    std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".velmora-tmp-XXXXXX")).string();
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    auto abandon = [&](const char* what) {
        *error = std::string(what) + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        ::close(fd);
        return false;
    };
    // Held until the rename, so that a clean-up at another start leaves this file alone.
    ::flock(fd, LOCK_EX);
    for (std::string_view part : {header, body}) {
        while (!part.empty()) {
            ssize_t n = ::write(fd, part.data(), part.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return abandon("cannot write");
            part.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (::fsync(fd) != 0) return abandon("cannot flush");
    ::fchmod(fd, 0644);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot rename");
    ::close(fd);
    return true;
}

bool write(const std::string& path, const std::string& slot, const std::string& key, std::string_view replyText,
           double savedAt) {
    if (replyText.size() > HttpReplyCache::kMaximumReplyBytes) {
        DebugConsole::log("reply cache not written: reply over " + std::to_string(HttpReplyCache::kMaximumReplyBytes) +
                          " bytes");
        return false;
    }
    const std::string folder = fs::path(path).parent_path().string();
    FileManager::createDirectoryAtPath(folder);
    std::string error;
    if (!writeAtomically(path, headerLine(slot, key, savedAt, replyText.size()), replyText, &error)) {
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
    if (!path || !replyText) return;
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
