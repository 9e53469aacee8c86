#include "platform/foundation/DebugConsole.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {

namespace {
std::mutex gMutex;
bool gCapturing = false;
bool gQuiet = false;
std::vector<std::string>* gLines = new std::vector<std::string>();

FILE* sink() {
    static FILE* f = [] {
        const char* path = std::getenv("VELMORA_LOG");
        if (path && *path) {
            if (FILE* file = std::fopen(path, "a")) return file;
        }
        return stderr;
    }();
    return f;
}
}  // namespace

void DebugConsole::log(const std::string& line) {
    std::lock_guard lock(gMutex);
    if (gCapturing) gLines->push_back(line);
    if (gQuiet) return;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(sink(), "%s velmora: %s\n", stamp, line.c_str());
    std::fflush(sink());
}

void DebugConsole::startCapture() {
    std::lock_guard lock(gMutex);
    gCapturing = true;
    gLines->clear();
}

void DebugConsole::stopCapture() {
    std::lock_guard lock(gMutex);
    gCapturing = false;
    gLines->clear();
}

std::vector<std::string> DebugConsole::captured() {
    std::lock_guard lock(gMutex);
    return *gLines;
}

bool DebugConsole::capturedContains(const std::string& text) {
    std::lock_guard lock(gMutex);
    for (const auto& l : *gLines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void DebugConsole::setQuiet(bool quiet) {
    std::lock_guard lock(gMutex);
    gQuiet = quiet;
}

}  // namespace platform
