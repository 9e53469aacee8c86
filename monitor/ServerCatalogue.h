#pragma once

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
struct ServerCatalogue {
    using ServerList = std::vector<std::shared_ptr<ServerObject>>;

    ServerList serverListArray;
    std::vector<std::string> sectionList;
    std::unordered_map<std::string, ServerList> sectionData;

    // The catalogue in `text`, or none when the text is not UTF-8 or contains "error"
    // anywhere. Lines are split on "\n" and fields on "\t"; only lines of exactly ten fields
    // make servers, everything else is passed over.
    static std::optional<ServerCatalogue> parse(std::string_view text);

    // "serverlist.ini" in the documents folder, by the rules of parse(); none when the file
    // is missing or unusable, so a caller keeps what it held.
    static std::optional<ServerCatalogue> parseListFile();
};
