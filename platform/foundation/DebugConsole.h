#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Format.h"

namespace platform {

// Diagnostic lines: to standard error (or VELMORA_LOG), never to the player. Tests capture them.
//
// Lines carry texts from outside (replies, file contents, names), which must not drive the
// terminal that shows them: every line is written escaped (see escaped()), one line per log()
// whatever it holds, and captured as it was written.
class DebugConsole {
public:
    static void log(const std::string& line);
    // `text` with every control shown as visible text: "\n", "\r", "\t" for those three, "\xHH"
    // for the other C0 controls, DEL and each byte that is not part of valid UTF-8, "\uHHHH" for
    // the C1 controls (U+0080 to U+009F) and the characters that reorder or break lines (U+2028,
    // U+2029, U+202A to U+202E, U+2066 to U+2069). Everything else, Chinese included, stays as it
    // is; so does the backslash, so a line keeps its wording.
    static std::string escaped(std::string_view text);
    static void startCapture();
    static void stopCapture();
    // The lines logged since startCapture(), escaped as written.
    static std::vector<std::string> captured();
    static bool capturedContains(const std::string& text);
    // Silences standard error for noisy tests; capture still works.
    static void setQuiet(bool quiet);
};

template <typename... Args>
void NSLog(std::string_view fmt, const Args&... args) {
    DebugConsole::log(format(fmt, args...));
}

}  // namespace platform
