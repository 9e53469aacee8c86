#pragma once

#include <cstdint>

// Told the probe interval the player tapped in the interval picker, before it is stored.
class DurationSelectViewDelegate {
public:
    virtual ~DurationSelectViewDelegate() = default;
    virtual void didSelectDuration(std::int64_t /*seconds*/) {}
};
