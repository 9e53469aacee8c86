#pragma once

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// The view tree as indented text, one view a line: class, frame in its superview, the text it
// shows, and "hidden" (a hidden view's subviews are left out, since nothing of them shows).
class TreeDumper {
public:
    static std::vector<std::string> dump(const View& root);
    static std::string describe(const View& view);
    // A text in double quotes, with quotes and backslashes escaped and controls shown as the
    // debug console shows them ("\n", "\x1b", "\u009b").
    static std::string quoted(const std::string& text);
    // A number as short as it can be written: 12, 12.5.
    static std::string number(double value);

private:
    static void dumpInto(const View& view, int depth, std::vector<std::string>& lines);
};

}  // namespace platform
