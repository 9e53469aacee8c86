#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A file that cannot serve as what it stores (the settings, the server store) is renamed aside,
// never copied (it may be as large as a disk), so that what could still be mended by hand is kept
// while a fresh one takes its place. "Name.ext" becomes "Name.damaged-YYYYMMDD-HHMMSS.ext" in the
// same folder, dated by dateNow() in local time, with "-2", "-3", ... when that name is taken.
// Files named after it plus one of `companions` (a database's "-journal") belong to it and go
// along under the new name. The new path; none, with the reason in `error`, when the file could
// not be set aside.
std::optional<std::string> setDamagedFileAside(const std::string& path,
                                               std::initializer_list<std::string_view> companions = {},
                                               std::string* error = nullptr);

}  // namespace platform
