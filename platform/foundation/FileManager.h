#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Files and the application's folders. Paths are worked out on each call from the
// environment, so a test can point VELMORA_HOME at its own folder.
class FileManager {
public:
    // VELMORA_HOME, else $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
    static std::string homeDirectory();
    // <home>/Documents, created when missing.
    static std::string documentsDirectory();
    static std::string documentPath(std::string_view fileName);

    // Why a whole-file read gave nothing.
    enum class ReadFailure {
        None,        // it was read
        Missing,     // no file by that name (or a folder on the way is missing)
        NotAFile,    // a folder, a FIFO, a device: only regular files are read
        TooLarge,    // more than the reader's bound: nothing of it is kept
        Unreadable,  // no permission, an I/O error, no memory
    };

    static bool fileExistsAtPath(const std::string& path);
    // Copies piece by piece (never the whole file in memory) to a temporary file beside `to`
    // that is renamed over it; refuses when `to` exists.
    static bool copyItemAtPath(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Renames `from` to `to` in one step, never replacing a file that is at `to`.
    static bool moveItemAtPath(const std::string& from, const std::string& to, std::string* error = nullptr);
    static bool removeItemAtPath(const std::string& path, std::string* error = nullptr);
    static bool createDirectoryAtPath(const std::string& path);

    // The whole of a regular file when it holds at most `maxBytes` bytes. Each kind of file
    // names its own bound where the kind is owned (UserDefaults::kMaxFileBytes,
    // ServerCatalogue::kMaxFileBytes, Image::kMaxFileBytes, ...). The size is checked on the open
    // file before anything is allocated, and the size it reports is not trusted: at most
    // maxBytes + 1 bytes are read, so a file that grew meanwhile (or reports no size, as /proc
    // does) is still refused past the bound. `failure`, when given, says why nothing came back.
    static std::optional<std::string> contentsAtPath(const std::string& path, std::size_t maxBytes,
                                                     ReadFailure* failure = nullptr);
    // The same read into another contiguous byte container (std::vector<std::uint8_t>, ...).
    template <class Bytes>
    static std::optional<Bytes> contentsAtPath(const std::string& path, std::size_t maxBytes,
                                               ReadFailure* failure = nullptr) {
        Bytes bytes;
        std::size_t length = 0;
        const ReadFailure why = readFile(
            path, maxBytes,
            [&bytes](std::size_t size) {
                bytes.resize(size);
                return reinterpret_cast<char*>(bytes.data());
            },
            length);
        if (failure) *failure = why;
        if (why != ReadFailure::None) return std::nullopt;
        return bytes;
    }

    // The read behind contentsAtPath: `resize(n)` makes the caller's buffer n bytes long,
    // keeping what it holds, and returns its start; `length` is the file's length on success.
    static ReadFailure readFile(const std::string& path, std::size_t maxBytes,
                                const std::function<char*(std::size_t)>& resize, std::size_t& length);
    // Up to `maxBytes` bytes from the start of a regular file, for a look at its header; none when
    // it cannot be opened or read, or is no regular file (a FIFO never holds the caller).
    static std::optional<std::string> prefixAtPath(const std::string& path, std::size_t maxBytes);
    // "larger than N bytes", "not found", ... for log lines.
    static std::string describe(ReadFailure failure, std::size_t maxBytes);
    // Tests: called with the path after the size check and before the first read, so a test can
    // make the file grow in between. None to stop.
    static void setSizeCheckedHookForTesting(std::function<void(const std::string& path)> hook);
    // Writes to a temporary file beside the target and renames it over the target, so a
    // reader sees the old file or the new one, never half of one. The temporary file is named
    // ".<target>.velmora-tmp-XXXXXX" and locked while it is written. A write that fails (a full
    // disk, a file-size limit) removes the temporary file and leaves the target as it was.
    static bool writeAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    // The same with the file's bytes given in parts, one after the other, none of them copied.
    static bool writeAtomically(const std::string& path, std::initializer_list<std::string_view> parts,
                                std::string* error = nullptr);
    static bool isTemporaryFileName(std::string_view fileName);
    // Removes the temporary files that writers killed halfway left in the home and documents
    // folders; a file still locked by a live writer stays. Returns how many were removed.
    static int removeLeftoverTemporaryFiles();
};

}  // namespace platform
