/*
 * Finds the window-space frame of a view in a text dump whose nesting is shown by indentation. A
 * stack of ancestors, each already converted to window points, gives each parsed frame its
 * parent's origin, and the first line matching the class and quoted text is returned.
 */
#include "tests/support/DumpFrame.h"

#include <cstdio>
#include <utility>

namespace velmora::test {

std::optional<DumpFrame> windowFrameInDump(const std::vector<std::string>& dump, const std::string& className,
                                           const std::string& text) {
    std::vector<std::pair<size_t, DumpFrame>> chain;
    for (const auto& line : dump) {
        // This is the column of the first non-space character, which is the line's depth. An
        // all-space line has none and is skipped.
        const size_t indent = line.find_first_not_of(' ');
        const size_t open = line.find(" (");
        DumpFrame frame;
        // Lines without four numbers after " (" never enter the chain, so they cannot become
        // anyone's parent.
        if (indent == std::string::npos || open == std::string::npos || open < indent ||
            std::sscanf(line.c_str() + open, " (%lf, %lf, %lf, %lf)", &frame.x, &frame.y, &frame.w, &frame.h) != 4)
            continue;
        while (!chain.empty() && chain.back().first >= indent) chain.pop_back();
        // The stack top is the nearest shallower line, whose origin is already absolute. A parent
        // at (10, 20) and a child at (5, 5) give (15, 25).
        if (!chain.empty()) {
            frame.x += chain.back().second.x;
            frame.y += chain.back().second.y;
        }
        chain.emplace_back(indent, frame);
        // The class must be exactly the text between the indentation and " (". The quoted text may
        // appear anywhere on the line.
        if (line.compare(indent, open - indent, className) == 0 && line.find("\"" + text + "\"") != std::string::npos)
            return frame;
    }
    return std::nullopt;
}

}  // namespace velmora::test
