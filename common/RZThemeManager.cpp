/*
 * A shared theme service that builds its thirteen-colour table when constructed and takes the
 * current colour from the stored index; setCurrentThemeIndex changes both the colour and the
 * stored index. The instance is created lazily under a mutex and never freed.
 */
#include "common/RZThemeManager.h"

#include <mutex>

#include "common/CommonNames.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// An out-of-range index falls back to 0, not to the nearest end: both 13 and -1 give 0, keeping
// lookups inside the 13-entry table built here.
std::int64_t clampIndex(std::int64_t index) { return index < 0 || index > 12 ? 0 : index; }

std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

RZThemeManager*& instance() {
    static RZThemeManager* shared = nullptr;
    return shared;
}
}  // namespace

RZThemeManager& RZThemeManager::shareRZThemeManager() {
    std::lock_guard guard(instanceLock());
    if (!instance()) instance() = new RZThemeManager();
    return *instance();
}

// Assigning a freshly built instance re-reads the stored index, so a test that wrote "themeIndex"
// sees it take effect; nothing happens if the shared one was never made.
void RZThemeManager::resetForTesting() {
    std::lock_guard guard(instanceLock());
    // In place: callers keep references to the shared one.
    if (instance()) *instance() = RZThemeManager();
}

RZThemeManager::RZThemeManager() {
    using platform::Color;
    colorArray_ = {
        Color::rgba(0.129f, 0.718f, 0.310f), Color::rgba(0.805f, 0.0f, 0.017f),   Color::rgba(0.210f, 0.227f, 0.500f),
        Color::rgba(0.923f, 0.765f, 0.007f), Color::rgba(0.879f, 0.846f, 0.011f), Color::rgba(0.460f, 0.685f, 0.990f),
        Color::rgba(0.875f, 0.240f, 0.810f), Color::rgba(0.536f, 0.243f, 0.580f), Color::rgba(0.298f, 0.078f, 0.659f),
        Color::rgba(0.898f, 0.324f, 0.230f), Color::rgba(0.291f, 0.399f, 0.213f), Color::rgba(0.778f, 0.495f, 0.174f),
        Color::rgba(0.0f, 0.0f, 0.0f),
    };
    // The stored value is clamped before indexing, so a stored 20 reads as theme 0.
    auto stored = platform::UserDefaults::standard().integerForKey(kThemeIndexKey);
    currentThemeColor_ = colorArray_[clampIndex(stored)];
}

void RZThemeManager::setCurrentThemeIndex(std::int64_t index) {
    index = clampIndex(index);
    currentThemeColor_ = colorArray_[index];
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger(index, kThemeIndexKey);
    // synchronize flushes the write at once instead of leaving it to the defaults store.
    defaults.synchronize();
}
