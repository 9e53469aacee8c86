#pragma once

#include <string>

// Told the server name of a tile the player tapped on the server-selection screen.
class SelectedCityViewDelegate {
public:
    virtual ~SelectedCityViewDelegate() = default;
    virtual void didClickCity(const std::string& name) = 0;
};
