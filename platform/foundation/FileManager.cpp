#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/foundation/DebugConsole.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kTemporaryMarker = ".velmora-tmp-";
constexpr size_t kRandomPart = 6;  // what mkstemp() fills in

// Removes the file when no live writer holds its lock.
bool removeIfAbandoned(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

int removeLeftoversIn(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (FileManager::isTemporaryFileName(it->path().filename().string()) && it->is_regular_file(ec))
            candidates.push_back(it->path());
    }
    int removed = 0;
    for (const auto& path : candidates) {
        if (!removeIfAbandoned(path)) continue;
        DebugConsole::log("removed the leftover of an interrupted write: " + path.string());
        ++removed;
    }
    return removed;
}

}  // namespace

std::string FileManager::homeDirectory() {
    if (const char* h = std::getenv("VELMORA_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/velmora";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/velmora";
}

std::string FileManager::documentsDirectory() {
    std::string dir = homeDirectory() + "/Documents";
    createDirectoryAtPath(dir);
    return dir;
}

std::string FileManager::documentPath(std::string_view fileName) {
    return documentsDirectory() + "/" + std::string(fileName);
}

bool FileManager::fileExistsAtPath(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    if (fs::exists(to, ec)) {
        if (error) *error = "file exists: " + to;
        return false;
    }
    auto bytes = contentsAtPath(from);
    if (!bytes) {
        if (error) *error = "cannot read: " + from;
        return false;
    }
    return writeAtomically(to, *bytes, error);
}

bool FileManager::removeItemAtPath(const std::string& path, std::string* error) {
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    if (!removed && error) *error = ec ? ec.message() : "no such file: " + path;
    return removed;
}

bool FileManager::createDirectoryAtPath(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path) {
    // One buffer of the file's size, filled by read(): whole catalogues are read this way.
    // Non-blocking so that a FIFO cannot hold the caller before it is turned away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the size, so the read that finds the end needs no larger buffer.
    std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // grew since fstat, or reports size 0
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool FileManager::writeAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    fs::path target(path);
    if (target.has_parent_path()) createDirectoryAtPath(target.parent_path().string());
    fs::path tmpPath = target.parent_path() / ("." + target.filename().string() + std::string(kTemporaryMarker) +
                                               std::string(kRandomPart, 'X'));
    std::string tmp = tmpPath.string();
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return fail("cannot create");
    auto abandon = [&](const char* what) {
        int saved = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = saved;
        return fail(what);
    };
    // Held until the rename, so that a clean-up at another start leaves this file alone.
    ::flock(fd, LOCK_EX);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("cannot flush");
    ::fchmod(fd, 0644);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot rename");
    ::close(fd);
    return true;
}

bool FileManager::isTemporaryFileName(std::string_view fileName) {
    const size_t at = fileName.rfind(kTemporaryMarker);
    return fileName.size() > 1 && fileName[0] == '.' && at != std::string_view::npos && at > 1 &&
           fileName.size() == at + kTemporaryMarker.size() + kRandomPart;
}

int FileManager::removeLeftoverTemporaryFiles() {
    return removeLeftoversIn(homeDirectory()) + removeLeftoversIn(documentsDirectory());
}

}  // namespace platform
