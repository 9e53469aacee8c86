#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Format.h"

namespace platform {

// Diagnostic lines: to standard error (or VELMORA_LOG), never to the player. Tests capture them.
class DebugConsole {
public:
    static void log(const std::string& line);
    static void startCapture();
    static void stopCapture();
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
