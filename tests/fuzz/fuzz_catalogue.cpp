// Any bytes: the parse either refuses them or gives a catalogue whose parts agree, whose
// servers are the ten-field lines of a plain split, and whose lists hand out one record a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "monitor/ServerCatalogue.h"

namespace {

// Section and server name of each line of exactly nine tabs, split byte by byte.
std::vector<std::pair<std::string_view, std::string_view>> tenFieldLines(std::string_view text) {
    // Every newline starts a new line, so text without one is a single line and a trailing newline
    // adds an empty last line.
    std::vector<std::pair<std::string_view, std::string_view>> out;
    size_t start = 0;
    for (;;) {
        const size_t stop = text.find('\n', start);
        // When no newline remains, substr with npos takes the rest of the text as the last line.
        const std::string_view line = text.substr(start, stop == std::string_view::npos ? stop : stop - start);
        size_t tabs = 0;
        for (char c : line) tabs += c == '\t';
        if (tabs == 9) {
            // The section is the text before the first tab and the name the text between the first
            // two tabs; for "S\tN\t…" with nine tabs this gives ("S", "N"). Only the tab count is
            // checked, so empty fields still count.
            const size_t first = line.find('\t'), second = line.find('\t', first + 1);
            out.emplace_back(line.substr(0, first), line.substr(first + 1, second - first - 1));
        }
        if (stop == std::string_view::npos) return out;
        start = stop + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalogue = ServerCatalogue::parse(text);
    if (!catalogue) return 0;
    // A catalogue parsed from any text containing "error" aborts, so the parser must refuse all
    // such input.
    if (text.find("error") != std::string_view::npos) std::abort();

    const auto expected = tenFieldLines(text);
    const auto& all = catalogue->serverListArray;
    // The parse must give one record per ten-field line, and the loop below compares them in the
    // same order, index by index.
    if (all.size() != expected.size()) std::abort();
    std::unordered_set<std::string> seen;
    std::unordered_set<const ServerObject*> records;
    std::unordered_map<std::string_view, size_t> firstOfName;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto s = all[i];
        if (!s || s != all[i] || !s->sectionName() || !s->serverName() || !s->serverIP() || s->isOpen()) std::abort();
        if (*s->sectionName() != expected[i].first || *s->serverName() != expected[i].second) std::abort();
        // Keeps the index of the first record of each name, since try_emplace ignores later
        // duplicates. firstNamed must return that first record, compared by pointer.
        firstOfName.try_emplace(expected[i].second, i);
        if (all.firstNamed(expected[i].second) != all[firstOfName.at(expected[i].second)]) std::abort();
        seen.insert(*s->sectionName());
        records.insert(s.get());
    }
    // Each distinct section among the records must appear once in sectionList and have one entry
    // in sectionData.
    if (seen.size() != catalogue->sectionList.size() || catalogue->sectionData.size() != seen.size()) std::abort();
    size_t inRuns = 0;
    for (const auto& section : catalogue->sectionList) {
        auto it = catalogue->sectionData.find(section);
        // Each listed section needs a non-empty run. Every record in the run belongs to that
        // section and is one of the records of serverListArray.
        if (it == catalogue->sectionData.end() || it->second.empty()) std::abort();
        for (const auto& s : it->second)
            if (*s->sectionName() != section || !records.count(s.get())) std::abort();
        inRuns += it->second.size();
    }
    // The runs together hold no more records than the full list.
    if (inRuns > all.size()) std::abort();
    return 0;
}
