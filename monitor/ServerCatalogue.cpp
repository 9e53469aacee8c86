#include "monitor/ServerCatalogue.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf16.h"

namespace {

constexpr char kListFile[] = "serverlist.ini";
constexpr size_t kFieldCount = 10;
constexpr size_t kRecordsPerPage = 256;

// Memory for the catalogue's text and line index. A large block gets a mapping of its own in
// 2 MiB pages: faulting in a large text page by 4 KiB page costs more than scanning it. An
// element is left uninitialised when the vector grows, since read() or a copy fills it.
template <class T>
struct BulkAllocator {
    using value_type = T;
    static constexpr size_t kLargePage = size_t{2} << 20;

    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) {}

    static size_t mappedBytes(size_t n) { return (n * sizeof(T) + kLargePage - 1) / kLargePage * kLargePage; }

    T* allocate(size_t n) {
        if (n * sizeof(T) < kLargePage) return std::allocator<T>().allocate(n);
        void* p = ::mmap(nullptr, mappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, mappedBytes(n), MADV_HUGEPAGE);  // only a hint: 4 KiB pages work too
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kLargePage)
            std::allocator<T>().deallocate(p, n);
        else
            ::munmap(p, mappedBytes(n));
    }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const BulkAllocator&, const BulkAllocator&) { return true; }
};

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

// How many tab bytes lie in [p, end), eight bytes at a time: a word XORed with tabs has a
// zero byte where a tab was, and the zero bytes are found without a carry crossing bytes.
size_t countTabs(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    size_t count = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t x = word ^ (kOnes * '\t');
        const std::uint64_t zeroBytes = ~(((x & kLow7) + kLow7) | x | kLow7);
        count += static_cast<size_t>(((zeroBytes >> 7) * kOnes) >> 56);
    }
    return count + static_cast<size_t>(std::count(p, end, '\t'));
}

}  // namespace

// The catalogue's text, where its ten-field lines start, and the records built so far.
class ServerCatalogue::Storage {
public:
    using Bytes = std::vector<char, BulkAllocator<char>>;

    Bytes text;
    std::vector<size_t, BulkAllocator<size_t>> lineStarts;

    std::string_view view() const { return {text.data(), text.size()}; }

    // The i-th ten-field line, without its line feed.
    std::string_view line(size_t i) const {
        const char* start = text.data() + lineStarts[i];
        const char* end = text.data() + text.size();
        auto feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
        return {start, static_cast<size_t>((feed ? feed : end) - start)};
    }

    // Field 1 of the i-th line, found without looking for the line's end: the line has nine tabs.
    std::string_view serverName(size_t i) const {
        const char* start = text.data() + lineStarts[i];
        const char* end = text.data() + text.size();
        auto first = static_cast<const char*>(std::memchr(start, '\t', static_cast<size_t>(end - start))) + 1;
        auto second = static_cast<const char*>(std::memchr(first, '\t', static_cast<size_t>(end - first)));
        return {first, static_cast<size_t>(second - first)};
    }

    std::shared_ptr<ServerObject> record(size_t i) {
        VELMORA_CHECK(platform::RunLoop::isMainThread());
        if (pages_.empty()) pages_.resize((lineStarts.size() + kRecordsPerPage - 1) / kRecordsPerPage);
        auto& page = pages_[i / kRecordsPerPage];
        if (!page) page = std::make_unique<Page>();
        auto& slot = (*page)[i % kRecordsPerPage];
        if (!slot) {
            std::array<std::string_view, kFieldCount> fields;
            splitFields(line(i), fields);
            slot = serverFromFields(fields);
        }
        return slot;
    }

private:
    using Page = std::array<std::shared_ptr<ServerObject>, kRecordsPerPage>;
    std::vector<std::unique_ptr<Page>> pages_;
};

namespace {

// A section's run of adjacent server lines, as line numbers [first, first + count).
struct Run {
    std::string_view section;
    size_t first;
    size_t count;
};

// Notes where each ten-field line starts and returns the runs of adjacent lines of one section.
std::vector<Run> indexLines(ServerCatalogue::Storage& storage) {
    const std::string_view text = storage.view();
    // A ten-field line has at least nine tabs and ends in a line feed or the text's end.
    storage.lineStarts.reserve(text.size() / kFieldCount + 1);
    std::vector<Run> runs;
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        auto feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = feed ? feed : end;
        auto tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(lineEnd - p)));
        if (tab && countTabs(tab + 1, lineEnd) == kFieldCount - 2) {
            const std::string_view section(p, static_cast<size_t>(tab - p));
            const size_t index = storage.lineStarts.size();
            if (runs.empty() || runs.back().section != section) runs.push_back({section, index, 0});
            ++runs.back().count;
            storage.lineStarts.push_back(static_cast<size_t>(p - begin));
        }
        if (!feed) break;
        p = feed + 1;
    }
    return runs;
}

bool isUsable(std::string_view text) {
    return platform::isValidUtf8(text) && text.find("error") == std::string_view::npos;
}

}  // namespace

std::shared_ptr<ServerObject> ServerCatalogue::ServerList::operator[](size_t i) const {
    return storage_->record(first_ + i);
}

std::shared_ptr<ServerObject> ServerCatalogue::ServerList::const_iterator::operator*() const {
    return storage_->record(index_);
}

std::shared_ptr<ServerObject> ServerCatalogue::ServerList::firstNamed(std::string_view name) const {
    for (size_t i = first_; i < first_ + count_; ++i)
        if (storage_->serverName(i) == name) return storage_->record(i);
    return nullptr;
}

std::optional<ServerCatalogue> ServerCatalogue::fromStorage(std::shared_ptr<Storage> storage) {
    ServerCatalogue catalogue;
    for (const Run& run : indexLines(*storage)) {
        auto [entry, isNew] = catalogue.sectionData.try_emplace(std::string(run.section));
        if (isNew) catalogue.sectionList.emplace_back(run.section);
        // A later run of the same section replaces an earlier one.
        entry->second = ServerList(storage, run.first, run.count);
    }
    const size_t count = storage->lineStarts.size();
    catalogue.serverListArray = ServerList(std::move(storage), 0, count);
    return catalogue;
}

std::optional<ServerCatalogue> ServerCatalogue::parse(std::string_view text) {
    if (!isUsable(text)) return std::nullopt;
    auto storage = std::make_shared<Storage>();
    storage->text.assign(text.begin(), text.end());
    return fromStorage(std::move(storage));
}

std::optional<ServerCatalogue> ServerCatalogue::parseListFile() {
    auto bytes = platform::FileManager::contentsAtPath<Storage::Bytes>(platform::FileManager::documentPath(kListFile),
                                                                       kMaxFileBytes);
    if (!bytes || !isUsable({bytes->data(), bytes->size()})) return std::nullopt;
    auto storage = std::make_shared<Storage>();
    storage->text = std::move(*bytes);
    return fromStorage(std::move(storage));
}
