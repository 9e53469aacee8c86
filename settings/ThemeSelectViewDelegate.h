#pragma once

#include <string>

// Told the name of the theme the player tapped in the theme picker.
class ThemeSelectViewDelegate {
public:
    virtual ~ThemeSelectViewDelegate() = default;
    virtual void didSelectTheme(const std::string& /*name*/) {}
};
