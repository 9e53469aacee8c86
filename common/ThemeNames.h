#pragma once

#include <string>
#include <vector>

// The names of the thirteen themes, by theme index: 0 is the default, 1 to 12 are named after
// the game's sects. The settings screen and the theme picker both show them.
const std::vector<std::string>& themeNames();
