#include "platform/foundation/DebugConsole.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/foundation/Text.h"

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

void appendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Characters that are valid text but act on the terminal or on how lines read.
bool isControlCharacter(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Appends `text` as escaped() gives it; runs that need no escape go in whole.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t plainFrom = 0;
    auto escape = [&](std::size_t at, std::size_t length, auto&& write) {
        out.append(text.substr(plainFrom, at - plainFrom));
        write();
        plainFrom = at + length;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                escape(i, 1, [&] {
                    if (c == '\n')
                        out += "\\n";
                    else if (c == '\r')
                        out += "\\r";
                    else if (c == '\t')
                        out += "\\t";
                    else
                        appendHex(out, "\\x", c, 2);
                });
            ++i;
            continue;
        }
        const Utf8Sequence sequence = utf8SequenceAt(text, i);
        if (sequence.length == 0) {
            escape(i, 1, [&] { appendHex(out, "\\x", c, 2); });  // one byte; the next is judged on its own
            ++i;
        } else {
            if (isControlCharacter(sequence.codePoint))
                escape(i, sequence.length, [&] { appendHex(out, "\\u", sequence.codePoint, 4); });
            i += sequence.length;
        }
    }
    out.append(text.substr(plainFrom));
}

}  // namespace

std::string DebugConsole::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void DebugConsole::log(const std::string& line) {
    bool capturing = false;
    bool quiet = false;
    {
        std::lock_guard lock(gMutex);
        capturing = gCapturing;
        quiet = gQuiet;
    }
    if (quiet && !capturing) return;
    // The stamp, the escaped line and its end in one string, so that a line of megabytes is
    // copied once more and goes out in one write (the escaped text holds no line feed and no NUL).
    std::string written;
    if (!quiet) {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        written = std::string(stamp) + " velmora: ";
    }
    const std::size_t shownFrom = written.size();
    written.reserve(shownFrom + line.size() + 1);
    appendEscaped(written, line);
    std::lock_guard lock(gMutex);
    if (gCapturing) gLines->push_back(written.substr(shownFrom));
    if (gQuiet || quiet) return;
    written += '\n';
    std::fwrite(written.data(), 1, written.size(), sink());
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
