#pragma once

#include <string>

// Told the sound the player tapped in the sound picker, in its stored form "alert%ld"; the
// tap itself stores nothing.
class SoundSelectViewDelegate {
public:
    virtual ~SoundSelectViewDelegate() = default;
    virtual void didSelectSoundName(const std::string& /*name*/) {}
};
