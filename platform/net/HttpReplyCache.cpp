#include "platform/net/HttpReplyCache.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/crypto/MD5.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"

namespace platform {

namespace {

// The entry's file, named by the key's digest; none without a digest, so nothing is cached.
std::optional<std::string> pathFor(const std::string& key) {
    auto digest = md5Digest(key);
    if (!digest) return std::nullopt;
    std::string name;
    for (auto byte : *digest) name += format("%02x", byte);
    return HttpReplyCache::directory() + "/" + name + ".json";
}

// Removes the oldest entries beyond the limit.
void prune() {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> entries;
    for (const auto& entry : std::filesystem::directory_iterator(HttpReplyCache::directory(), ec)) {
        if (entry.path().extension() != ".json") continue;
        auto written = entry.last_write_time(ec);
        if (!ec) entries.emplace_back(written, entry.path());
    }
    if (entries.size() <= HttpReplyCache::kMaximumEntries) return;
    const auto excess = static_cast<std::ptrdiff_t>(entries.size() - HttpReplyCache::kMaximumEntries);
    std::nth_element(entries.begin(), entries.begin() + excess, entries.end());
    for (auto it = entries.begin(); it != entries.begin() + excess; ++it) std::filesystem::remove(it->second, ec);
}

}  // namespace

std::string HttpReplyCache::directory() { return FileManager::homeDirectory() + "/Caches/HttpReplies"; }

std::optional<HttpReplyCache::Entry> HttpReplyCache::load(const std::string& key) {
    auto path = pathFor(key);
    if (!path) return std::nullopt;
    auto text = FileManager::contentsAtPath(*path);
    if (!text) return std::nullopt;
    Value file = Value::fromJson(*text);
    const std::string* storedKey = file["key"].text();
    const std::string* reply = file["reply"].text();
    if (!storedKey || *storedKey != key || !reply || !file["savedAt"].isNumber()) return std::nullopt;
    Value parsed = Value::fromJson(*reply);
    if (parsed.isNone()) return std::nullopt;
    return Entry{std::move(parsed), file["savedAt"].doubleValue()};
}

bool HttpReplyCache::store(const std::string& key, const Value& reply, double savedAt) {
    auto path = pathFor(key);
    if (!path) return false;
    FileManager::createDirectoryAtPath(directory());
    // The reply is kept as text, so the file nests no deeper than the reply itself.
    ValueMap file{{"key", Value(key)}, {"savedAt", Value(savedAt)}, {"reply", Value(reply.toJson())}};
    std::string error;
    if (FileManager::writeAtomically(*path, Value(std::move(file)).toJson(), &error)) {
        prune();
        return true;
    }
    DebugConsole::log("reply cache not written: " + error);
    return false;
}

}  // namespace platform
