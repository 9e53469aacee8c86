/*
 * Keeps the session's category and active flag behind one mutex; setting either succeeds and
 * touches no sound output.
 */
#include "platform/media/AudioSession.h"

namespace platform {

AudioSession& AudioSession::sharedInstance() {
    // Allocated once and never deleted.
    static AudioSession* session = new AudioSession();
    return *session;
}

bool AudioSession::setCategory(AudioSessionCategory category) {
    std::lock_guard lock(mutex_);
    category_ = category;
    return true;
}

AudioSessionCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

}  // namespace platform
