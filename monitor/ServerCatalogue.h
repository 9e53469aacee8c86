#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/ServerObject.h"

// One parse of the catalogue "serverlist.ini": the servers in file order, the section names
// in order of first appearance, and each section's run of adjacent servers (for a section
// whose lines are not adjacent, its last run).
//
// The parse keeps the text and where its server lines start; a line's record is built the
// first time it is asked for and kept, so that asking again (through any list of this
// catalogue or of a copy, which share the text) gives the same record. A parse may run on any
// thread and builds no record; the catalogue is then handed to the main thread, where it, its
// copies and their lists are used from then on: building a record is not locked.
struct ServerCatalogue {
    // The bound of "serverlist.ini": a file past it is treated like an unreadable one, so the
    // caller keeps what it held and nothing is reported. Room for a million server lines (about
    // 90 MB) and for any body the catalogue download accepts (URLConnection::kMaximumBodySize).
    static constexpr size_t kMaxFileBytes = size_t{128} << 20;

    // The shared text, its line index and the records built so far (ServerCatalogue.cpp).
    class Storage;

    // A read-only run of the catalogue's servers.
    class ServerList {
    public:
        class const_iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = std::shared_ptr<ServerObject>;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::shared_ptr<ServerObject>;

            const_iterator() = default;
            std::shared_ptr<ServerObject> operator*() const;
            const_iterator& operator++() {
                ++index_;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator before = *this;
                ++index_;
                return before;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

        private:
            friend class ServerList;
            const_iterator(Storage* storage, size_t index) : storage_(storage), index_(index) {}
            Storage* storage_ = nullptr;
            size_t index_ = 0;  // in the whole catalogue
        };
        using iterator = const_iterator;

        ServerList() = default;

        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        // The record of the i-th server (i < size()), built on first use; main thread only, as
        // are the iterators and firstNamed().
        std::shared_ptr<ServerObject> operator[](size_t i) const;
        std::shared_ptr<ServerObject> front() const { return (*this)[0]; }
        std::shared_ptr<ServerObject> back() const { return (*this)[count_ - 1]; }
        const_iterator begin() const { return {storage_.get(), first_}; }
        const_iterator end() const { return {storage_.get(), first_ + count_}; }

        // The first server whose name is `name`, or none; only the matching record is built.
        std::shared_ptr<ServerObject> firstNamed(std::string_view name) const;

    private:
        friend struct ServerCatalogue;
        ServerList(std::shared_ptr<Storage> storage, size_t first, size_t count)
            : storage_(std::move(storage)), first_(first), count_(count) {}

        std::shared_ptr<Storage> storage_;
        size_t first_ = 0;
        size_t count_ = 0;
    };

    ServerList serverListArray;
    std::vector<std::string> sectionList;
    std::unordered_map<std::string, ServerList> sectionData;

    // The catalogue in `text` (copied), or none when the text is not UTF-8 or contains "error"
    // anywhere. Lines are split on "\n" and fields on "\t"; only lines of exactly ten fields
    // make servers, everything else is passed over.
    static std::optional<ServerCatalogue> parse(std::string_view text);

    // "serverlist.ini" in the documents folder, by the rules of parse(); none when the file
    // is missing, larger than kMaxFileBytes or unusable, so a caller keeps what it held.
    static std::optional<ServerCatalogue> parseListFile();

private:
    static std::optional<ServerCatalogue> fromStorage(std::shared_ptr<Storage> storage);
};
