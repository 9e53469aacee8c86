#pragma once

#include <string>
#include <vector>

namespace platform {

// A request for an advertisement; a plain one has no targeting and no test devices.
struct AdRequest {
    std::vector<std::string> testDevices;

    static AdRequest request() { return AdRequest{}; }
};

}  // namespace platform
