#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace velmora::test {

// Points the application's resources and settings at what a test needs, on top of the real ones.
class ResourceOverlay {
public:
    // The real MainView storyboard plus scenes for `identifiers`, each made by the controller
    // class registered as `controllerClass`, written into `folder`, which is searched first.
    static void useStoryboardWithScenes(const std::string& folder, const std::vector<std::string>& identifiers,
                                        const std::string& controllerClass);
    // Settings over resources/Info.json (maps merge key by key), from a file written at `path`.
    static void setInfo(const std::string& path, const platform::Value& overlay);
    // Back to the built-in resources and settings.
    static void clear();
};

}  // namespace velmora::test
