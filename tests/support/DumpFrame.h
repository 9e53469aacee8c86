#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct DumpFrame {
    double x = 0, y = 0, w = 0, h = 0;
};

// Where, in window points, the first view of the class that shows the text (quoted in its dump
// line) lies. Each line's frame is in its parent's coordinates, the parent being the nearest
// line above with less indentation; scroll offsets are not in the dump, so the views on the way
// must not be scrolled.
std::optional<DumpFrame> windowFrameInDump(const std::vector<std::string>& dump, const std::string& className,
                                           const std::string& text);

}  // namespace velmora::test
