#include "platform/foundation/DebugConsole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/foundation/Text.h"

namespace platform {

namespace {
std::mutex gMutex;
bool gCapturing = false;
bool gQuiet = false;
std::vector<std::string>* gLines = new std::vector<std::string>();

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

constexpr char kNotAccepted[] = "not a regular file or a terminal";

// The file VELMORA_LOG names, opened to append to when it is a regular file or a terminal; else
// none, and `why` says why. The open does not wait: a FIFO no one reads would block it for ever,
// and one read by someone could stall every line, so FIFOs are refused like the other devices.
FILE* openLogFile(const char* path, std::string& why) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        // ENXIO here is a FIFO with no reader or a device with nothing behind it.
        why = errno == ENXIO ? kNotAccepted : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    const bool accepted = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || ::isatty(fd));
    const int flags = accepted ? ::fcntl(fd, F_GETFL) : -1;
    // A terminal held by flow control waits, as standard error does, rather than drop lines.
    FILE* file = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "a") : nullptr;
    if (!file) {
        why = accepted ? std::strerror(errno) : kNotAccepted;
        ::close(fd);
    }
    return file;
}

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text) + " velmora: ";
}

FILE* sink() {
    static FILE* f = [] {
        const char* path = std::getenv("VELMORA_LOG");
        if (!path || !*path) return stderr;
        std::string why;
        if (FILE* file = openLogFile(path, why)) return file;
        // Said once, so that whoever looks for the lines in the file learns where they went.
        std::string note = stamp();
        appendEscaped(note, "VELMORA_LOG " + std::string(path) + ": " + why + "; lines go to standard error");
        note += '\n';
        std::fwrite(note.data(), 1, note.size(), stderr);
        return stderr;
    }();
    return f;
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
    if (!quiet) written = stamp();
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
