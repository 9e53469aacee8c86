#pragma once

#include <string>

namespace velmora::test {

// A leaderboard list reply of `entries` rows, as the service writes it (about 150 bytes a row):
// every row with its own nick, score and level, and the same server and times.
std::string boardListBody(int entries);

}  // namespace velmora::test
