/*
 * Finds the application's folders from the environment and reads and writes files. Whole writes go
 * through writeAtomicallyFrom, which pulls pieces from a callback into a locked mkostemp file
 * beside the target, fsyncs it and renames it over the target. Bounded reads go through
 * readOpenFile, which checks the open file's size and then reads into a buffer the caller grows
 * through `resize`. Clean-up at start removes temporary files by name, but only those whose lock
 * it can take, so a live writer's file stays. A process-wide hook, set by tests, runs between the
 * size check and the first read.
 */
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/foundation/DebugConsole.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Together with the six random characters, isTemporaryFileName recognises leftovers by this
// marker.
constexpr std::string_view kTemporaryMarker = ".velmora-tmp-";
constexpr size_t kRandomPart = 6;  // what mkstemp() fills in
// The smallest buffer reached once a file turns out longer than its reported size.
constexpr std::size_t kGrowthStep = std::size_t{64} * 1024;

// Never destroyed: a thread still reading a file while the process exits may look at it.
struct SizeCheckedHook {
    std::mutex mutex;
    std::function<void(const std::string&)> hook;
};
SizeCheckedHook& sizeCheckedHook() {
    static auto* shared = new SizeCheckedHook();
    return *shared;
}

// Writes what `next` hands out (an empty piece ends it; false is a failed source) to a
// temporary file beside the target and renames it over the target.
bool writeAtomicallyFrom(const std::string& path, const std::function<bool(std::string_view&)>& next,
                         std::string* error) {
    fs::path target(path);
    // Errors are ignored here; a missing folder surfaces as mkostemp failing.
    if (target.has_parent_path()) FileManager::createDirectoryAtPath(target.parent_path().string());
    // Example: "/d/save.json" becomes "/d/.save.json.velmora-tmp-XXXXXX", in the same folder, so
    // the rename stays within one file system.
    fs::path tmpPath = target.parent_path() / ("." + target.filename().string() + std::string(kTemporaryMarker) +
                                               std::string(kRandomPart, 'X'));
    std::string tmp = tmpPath.string();
    // mkostemp fills in the X's of `tmp` in place, so `tmp` holds the real name for unlink and
    // rename.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return fail("cannot create");
    auto abandon = [&](const char* what) {
        // errno is kept across unlink and close so that the message names the first failure.
        int saved = errno;
        ::unlink(tmp.c_str());
        ::close(fd);
        errno = saved;
        return fail(what);
    };
    // Held until the rename, so that a clean-up at another start leaves this file alone.
    ::flock(fd, LOCK_EX);
    for (;;) {
        std::string_view bytes;
        if (!next(bytes)) {
            // A failed source sets no errno of its own, so EIO is used for the message.
            errno = EIO;
            return abandon("cannot read the source");
        }
        if (bytes.empty()) break;
        size_t done = 0;
        while (done < bytes.size()) {
            // A short write is followed by the one that fails (EFBIG past a file-size limit,
            // ENOSPC on a full disk); one that writes nothing at all is taken as failed too.
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            // An interrupted write is retried from the same offset.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return abandon("cannot write");
            }
            done += static_cast<size_t>(n);
        }
    }
    // Flushed before the rename, so the name never points at data that is not yet on disk.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    ::fchmod(fd, 0644);
    // The rename replaces the target in one step; the lock is released when the descriptor is
    // closed after it.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("cannot rename");
    ::close(fd);
    return true;
}

// The read of FileManager::readFile on its open file.
FileManager::ReadFailure readOpenFile(int fd, const std::string& path, std::size_t maxBytes,
                                      const std::function<char*(std::size_t)>& resize, std::size_t& length) {
    using ReadFailure = FileManager::ReadFailure;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ReadFailure::Unreadable;
    if (!S_ISREG(st.st_mode)) return ReadFailure::NotAFile;
    // A negative reported size counts as 0.
    const auto reported = static_cast<std::uintmax_t>(std::max<off_t>(st.st_size, 0));
    // Refused before the hook runs or anything is allocated.
    if (reported > maxBytes) return ReadFailure::TooLarge;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(sizeCheckedHook().mutex);
        hook = sizeCheckedHook().hook;
    }
    // The hook is copied under its mutex and called outside it, so a hook that calls
    // setSizeCheckedHookForTesting does not deadlock.
    if (hook) hook(path);
    // One byte past the bound is as far as the read goes: finding it means the file is too large,
    // whatever fstat said. The first buffer is the reported size and one byte, so the read that
    // finds the end needs no larger one; a file that grew (or reports no size, as /proc does) gets
    // more, in doubling steps, never past the limit.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    std::size_t capacity = std::min<std::size_t>(limit, static_cast<std::size_t>(reported) + 1);
    std::size_t done = 0;
    try {
        char* data = resize(capacity);
        for (;;) {
            if (done == capacity) {
                if (capacity == limit) break;
                capacity = std::min(limit, std::max(capacity * 2, kGrowthStep));
                data = resize(capacity);
            }
            const ssize_t n = ::read(fd, data + done, capacity - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadFailure::Unreadable;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        // On TooLarge the buffer keeps what was read, and `length` is left as it was.
        if (done > maxBytes) return ReadFailure::TooLarge;
        // Shrinks the caller's buffer to exactly the bytes read.
        resize(done);
    } catch (const std::bad_alloc&) {
        return ReadFailure::Unreadable;
    } catch (const std::length_error&) {
        return ReadFailure::Unreadable;
    }
    length = done;
    return ReadFailure::None;
}

// Removes the file when no live writer holds its lock.
bool removeIfAbandoned(const fs::path& path) {
    // O_NOFOLLOW leaves a symbolic link unopened, and O_NONBLOCK keeps a FIFO with such a name
    // from holding the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // A writer's lock makes LOCK_NB fail, so the file is kept; the unlink happens only while this
    // lock is held.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

int removeLeftoversIn(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    // A listing error ends the loop without a message; candidates are gathered first and removed
    // only after the listing is done.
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
    // An empty variable counts as unset.
    if (const char* h = std::getenv("VELMORA_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/velmora";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/velmora";
}

std::string FileManager::documentsDirectory() {
    std::string dir = homeDirectory() + "/Documents";
    // The folder is created on every call.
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
    // O_NONBLOCK keeps opening a FIFO from waiting; fstat then refuses anything that is not a
    // regular file.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) ::close(in);
        if (error) *error = "cannot read: " + from;
        return false;
    }
    // Each piece is a view into this buffer; writeAtomicallyFrom writes it all before asking for
    // the next one, so the reuse is harmless.
    char piece[65536];
    bool readFailed = false;
    const bool written = writeAtomicallyFrom(
        to,
        [&](std::string_view& next) {
            for (;;) {
                const ssize_t n = ::read(in, piece, sizeof piece);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    readFailed = true;
                    return false;
                }
                // At end of file n is 0, and the empty view ends the write.
                next = std::string_view(piece, static_cast<size_t>(n));
                return true;
            }
        },
        error);
    ::close(in);
    // A failed read names the source path instead of the generic message.
    if (readFailed && error) *error = "cannot read: " + from;
    return written;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, std::string* error) {
    // RENAME_NOREPLACE fails with EEXIST when `to` exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system without the no-replace rename: a second name, then the first one goes.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // link also fails with EEXIST when `to` exists, which keeps the no-replace rule; if the
        // old name cannot be removed, the new one is undone.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return true;
            const int saved = errno;
            ::unlink(to.c_str());
            errno = saved;
        }
    }
    if (error) *error = std::strerror(errno);
    return false;
}

bool FileManager::removeItemAtPath(const std::string& path, std::string* error) {
    std::error_code ec;
    // Returns false with no error code when nothing is at `path`, hence the "no such file"
    // message; fs::remove also removes an empty folder.
    bool removed = fs::remove(path, ec);
    if (!removed && error) *error = ec ? ec.message() : "no such file: " + path;
    return removed;
}

bool FileManager::createDirectoryAtPath(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // An existing folder gives true even when create_directories did nothing.
    return fs::is_directory(path, ec);
}

void FileManager::setSizeCheckedHookForTesting(std::function<void(const std::string& path)> hook) {
    std::lock_guard lock(sizeCheckedHook().mutex);
    sizeCheckedHook().hook = std::move(hook);
}

FileManager::ReadFailure FileManager::readFile(const std::string& path, std::size_t maxBytes,
                                               const std::function<char*(std::size_t)>& resize, std::size_t& length) {
    // Non-blocking so that a FIFO cannot hold the caller before it is turned away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only a missing name counts as Missing; permission and other open errors are Unreadable.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable;
    const ReadFailure failure = readOpenFile(fd, path, maxBytes, resize, length);
    ::close(fd);
    return failure;
}

std::optional<std::string> FileManager::prefixAtPath(const std::string& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Zero-filled to maxBytes, then trimmed; maxBytes 0 gives an empty string without any read.
    std::string bytes(maxBytes, '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < maxBytes && !failed) {
        const ssize_t n = ::read(fd, bytes.data() + done, maxBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        failed = n < 0;
        if (!failed) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) return std::nullopt;
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path, std::size_t maxBytes,
                                                       ReadFailure* failure) {
    return contentsAtPath<std::string>(path, maxBytes, failure);
}

std::string FileManager::describe(ReadFailure failure, std::size_t maxBytes) {
    switch (failure) {
    case ReadFailure::None: return "read";
    case ReadFailure::Missing: return "not found";
    case ReadFailure::NotAFile: return "not a regular file";
    case ReadFailure::TooLarge: return "larger than " + std::to_string(maxBytes) + " bytes";
    // Unreadable falls through to the line after the switch.
    case ReadFailure::Unreadable: break;
    }
    return "unreadable";
}

bool FileManager::writeAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    // A one-part list, so both overloads share the same writer.
    const std::initializer_list<std::string_view> whole{bytes};
    return writeAtomically(path, whole, error);
}

bool FileManager::writeAtomically(const std::string& path, std::initializer_list<std::string_view> parts,
                                  std::string* error) {
    // The callback advances `part` across calls, handing out one part each time.
    auto part = parts.begin();
    return writeAtomicallyFrom(
        path,
        [&](std::string_view& next) {
            // Empty parts are passed over: an empty piece ends the write.
            while (part != parts.end() && part->empty()) ++part;
            // Example: {"a", "", "b"} gives "a", then skips "" and gives "b", then an empty view
            // that ends the write.
            next = part == parts.end() ? std::string_view() : *part++;
            return true;
        },
        error);
}

bool FileManager::isTemporaryFileName(std::string_view fileName) {
    const size_t at = fileName.rfind(kTemporaryMarker);
    // Example: ".x.velmora-tmp-ab12cd": the marker is at 2 and the size is 2 + 13 + 6 = 21. at > 1
    // requires the leading dot and at least one name character.
    return fileName.size() > 1 && fileName[0] == '.' && at != std::string_view::npos && at > 1 &&
           fileName.size() == at + kTemporaryMarker.size() + kRandomPart;
}

int FileManager::removeLeftoverTemporaryFiles() {
    // Only these two folders are searched; documentsDirectory() creates its folder if needed.
    return removeLeftoversIn(homeDirectory()) + removeLeftoversIn(documentsDirectory());
}

}  // namespace platform
