/*
 * Turns a view tree into indented text, depth first in subview order with two spaces per level;
 * describe builds each line from the frame, the quoted and escaped text, and hidden or alpha
 * marks.
 */
#include "platform/shell/TreeDumper.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/DebugConsole.h"

namespace platform {

std::vector<std::string> TreeDumper::dump(const View& root) {
    std::vector<std::string> lines;
    dumpInto(root, 0, lines);
    return lines;
}

void TreeDumper::dumpInto(const View& view, int depth, std::vector<std::string>& lines) {
    lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + describe(view));
    // A hidden view still gets its own line; only its subviews are left out.
    if (view.isHidden()) return;
    for (const auto& sub : view.subviews()) dumpInto(*sub, depth + 1, lines);
}

std::string TreeDumper::describe(const View& view) {
    Rect f = view.frame();
    std::string line = view.className() + " (" + number(f.minX()) + ", " + number(f.minY()) + ", " + number(f.width()) +
                       ", " + number(f.height()) + ")";
    std::string text = view.displayedText();
    if (!text.empty()) line += " " + quoted(text);
    if (view.isHidden()) line += " hidden";
    if (view.alpha() < 1.0) line += " alpha " + number(view.alpha());
    return line;
}

std::string TreeDumper::quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Quotes and backslashes are escaped before the console escaping, so a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    // Texts come from outside (a downloaded catalogue, say): controls must not drive the terminal.
    return "\"" + DebugConsole::escaped(out) + "\"";
}

std::string TreeDumper::number(double value) {
    // Rounding noise such as -1e-9 prints "0" rather than "-1e-09"; %.6g keeps six significant
    // digits, so 12.5 prints "12.5" and 1/3 "0.333333".
    if (std::fabs(value) < 5e-7) value = 0;  // no "-0"
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

}  // namespace platform
