#pragma once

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

    static bool fileExistsAtPath(const std::string& path);
    static bool copyItemAtPath(const std::string& from, const std::string& to, std::string* error = nullptr);
    static bool removeItemAtPath(const std::string& path, std::string* error = nullptr);
    static bool createDirectoryAtPath(const std::string& path);
    static std::optional<std::string> contentsAtPath(const std::string& path);
    // Writes to a temporary file beside the target and renames it over the target, so a
    // reader sees the old file or the new one, never half of one. The temporary file is named
    // ".<target>.velmora-tmp-XXXXXX" and locked while it is written.
    static bool writeAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    static bool isTemporaryFileName(std::string_view fileName);
    // Removes the temporary files that writers killed halfway left in the home and documents
    // folders; a file still locked by a live writer stays. Returns how many were removed.
    static int removeLeftoverTemporaryFiles();
};

}  // namespace platform
