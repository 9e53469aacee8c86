/*
 * Renames a damaged file to a dated name beside it, trying numbered variants until one is free for
 * the file and for every companion. The companions are then moved after it.
 */
#include "platform/foundation/DamagedFile.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"

namespace platform {

namespace {

// Names from the bare dated one up to "-100" are tried.
constexpr int kMostNames = 100;

bool anyTaken(const std::string& name, std::initializer_list<std::string_view> companions) {
    if (FileManager::fileExistsAtPath(name)) return true;
    for (auto companion : companions)
        if (FileManager::fileExistsAtPath(name + std::string(companion))) return true;
    return false;
}

void moveCompanions(const std::string& from, const std::string& to,
                    std::initializer_list<std::string_view> companions) {
    for (auto companion : companions) {
        const std::string source = from + std::string(companion);
        if (!FileManager::fileExistsAtPath(source)) continue;
        std::string error;
        // A companion that cannot move is only logged. The main file has already moved, and its
        // new path is still returned.
        if (!FileManager::moveItemAtPath(source, to + std::string(companion), &error))
            DebugConsole::log(std::string(source)
                                  .append(" could not go aside with the file it belongs to (")
                                  .append(error)
                                  .append(")"));
    }
}

}  // namespace

std::optional<std::string> setDamagedFileAside(const std::string& path,
                                               std::initializer_list<std::string_view> companions, std::string* error) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The extension starts at the last dot after the last slash. For "dir.v2/store" there is none,
    // so the date goes at the end: "dir.v2/store.damaged-...".
    const std::size_t split =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    const std::string stem =
        path.substr(0, split) + ".damaged-" + DateFormatter("yyyyMMdd-HHmmss").stringFromDate(dateNow());
    const std::string extension = path.substr(split);
    std::string why = "every name for it is taken";
    for (int n = 1; n <= kMostNames; ++n) {
        std::string aside = stem;
        if (n > 1) aside.append("-").append(std::to_string(n));
        aside.append(extension);
        // A name is skipped when the file or any companion name is taken, so no move overwrites an
        // existing file.
        if (anyTaken(aside, companions)) continue;
        if (FileManager::moveItemAtPath(path, aside, &why)) {
            moveCompanions(path, aside, companions);
            return aside;
        }
        // If the move failed but the name is still free, the cause was not a clash, so further
        // names would fail too. The move's reason stays in why.
        if (!FileManager::fileExistsAtPath(aside)) break;  // taken meanwhile: try the next name
    }
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace platform
