#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// Makes views by class name for storyboards and nibs. The platform's classes ("View",
// "Label", "Button", "ImageView", "TextField", "ScrollView", "TableView", "TableViewCell") are
// known from the start; the application registers its own at start-up, before any file loads.
class ViewFactory {
public:
    using Factory = std::function<std::shared_ptr<View>()>;

    static void registerClass(const std::string& className, Factory factory);
    static bool isRegistered(const std::string& className);
    // None for a class nobody registered.
    static std::shared_ptr<View> create(const std::string& className);
    // Tests: back to the platform's own classes only.
    static void resetForTesting();
};

}  // namespace platform
