#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Color.h"

// The one theme service: thirteen theme colours and the current one, its index kept under
// "themeIndex" in the user defaults.
class RZThemeManager {
public:
    static RZThemeManager& shareRZThemeManager();
    // Tests: the shared one takes the colour table and the stored index afresh.
    static void resetForTesting();

    // Builds the colour table and takes the stored index (a stored value outside 0..12 reads
    // as theme 0).
    RZThemeManager();

    const platform::Color& currentThemeColor() const { return currentThemeColor_; }
    void setCurrentThemeColor(const platform::Color& color) { currentThemeColor_ = color; }
    const std::vector<platform::Color>& colorArray() const { return colorArray_; }
    void setColorArray(std::vector<platform::Color> colors) { colorArray_ = std::move(colors); }

    // An index outside 0..12 becomes 0; the index is stored and flushed at once.
    void setCurrentThemeIndex(std::int64_t index);

    static constexpr int kThemeCount = 13;

private:
    std::vector<platform::Color> colorArray_;
    platform::Color currentThemeColor_;
};
