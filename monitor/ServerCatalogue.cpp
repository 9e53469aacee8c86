#include "monitor/ServerCatalogue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Utf16.h"

namespace {

constexpr char kListFile[] = "serverlist.ini";
constexpr size_t kFieldCount = 10;

// The leading decimal integer: blanks skipped, an optional sign, digits up to the first
// other character; nothing numeric gives 0, too large a value the nearest 32-bit limit.
std::int32_t leadingInteger(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The ten fields of a line, or false when it has any other number.
bool splitFields(std::string_view line, std::array<std::string_view, kFieldCount>& fields) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (size_t k = 0; k + 1 < kFieldCount; ++k) {
        auto tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
        if (!tab) return false;
        fields[k] = std::string_view(p, static_cast<size_t>(tab - p));
        p = tab + 1;
    }
    if (std::memchr(p, '\t', static_cast<size_t>(end - p))) return false;
    fields[kFieldCount - 1] = std::string_view(p, static_cast<size_t>(end - p));
    return true;
}

std::shared_ptr<ServerObject> serverFromFields(const std::array<std::string_view, kFieldCount>& f) {
    auto server = std::make_shared<ServerObject>();
    server->setServerName(std::string(f[1]));
    server->setSectionName(std::string(f[0]));
    server->setServerIP(std::string(f[3]));
    server->setServerPort(leadingInteger(f[4]));
    server->setSectionDescription(std::string(f[5]));
    server->setServerDescription(std::string(f[6]));
    return server;
}

ServerCatalogue::ServerList parseServers(std::string_view text) {
    ServerCatalogue::ServerList servers;
    std::array<std::string_view, kFieldCount> fields;
    size_t start = 0;
    for (;;) {
        size_t stop = text.find('\n', start);
        std::string_view line = text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        if (splitFields(line, fields)) servers.push_back(serverFromFields(fields));
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
    return servers;
}

// Section names in order of first appearance, and each section's run of adjacent servers;
// a later run of the same section replaces an earlier one.
void groupSections(ServerCatalogue& catalogue) {
    const auto& servers = catalogue.serverListArray;
    size_t runStart = 0;
    for (size_t i = 1; i <= servers.size(); ++i) {
        if (i < servers.size() && *servers[i]->sectionName() == *servers[runStart]->sectionName()) continue;
        const std::string& name = *servers[runStart]->sectionName();
        auto [entry, isNew] = catalogue.sectionData.try_emplace(name);
        if (isNew) catalogue.sectionList.push_back(name);
        entry->second.assign(servers.begin() + static_cast<std::ptrdiff_t>(runStart),
                             servers.begin() + static_cast<std::ptrdiff_t>(i));
        runStart = i;
    }
}

// A regular file's bytes, mapped read-only for as long as this lives: a large catalogue is
// parsed where it lies instead of being copied first.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            readable_ = true;
            if (size_ > 0) {
                data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (data_ == MAP_FAILED) {
                    data_ = nullptr;
                    readable_ = false;
                }
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool readable() const { return readable_; }
    std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : ""; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    bool readable_ = false;
};

}  // namespace

std::optional<ServerCatalogue> ServerCatalogue::parse(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    if (text.find("error") != std::string_view::npos) return std::nullopt;
    ServerCatalogue catalogue;
    catalogue.serverListArray = parseServers(text);
    groupSections(catalogue);
    return catalogue;
}

std::optional<ServerCatalogue> ServerCatalogue::parseListFile() {
    const MappedFile file(platform::FileManager::documentPath(kListFile));
    if (!file.readable()) return std::nullopt;
    return parse(file.bytes());
}
