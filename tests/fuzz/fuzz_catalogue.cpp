// Any bytes: the parse either refuses them or gives a catalogue whose parts agree.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "monitor/ServerCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalogue = ServerCatalogue::parse(text);
    if (!catalogue) return 0;
    if (text.find("error") != std::string_view::npos) std::abort();

    std::unordered_set<std::string> seen;
    for (const auto& s : catalogue->serverListArray) {
        if (!s || !s->sectionName() || !s->serverName() || !s->serverIP() || s->isOpen()) std::abort();
        seen.insert(*s->sectionName());
    }
    if (seen.size() != catalogue->sectionList.size() || catalogue->sectionData.size() != seen.size()) std::abort();
    size_t inRuns = 0;
    for (const auto& section : catalogue->sectionList) {
        auto it = catalogue->sectionData.find(section);
        if (it == catalogue->sectionData.end() || it->second.empty()) std::abort();
        for (const auto& s : it->second)
            if (*s->sectionName() != section) std::abort();
        inRuns += it->second.size();
    }
    if (inRuns > catalogue->serverListArray.size()) std::abort();
    return 0;
}
