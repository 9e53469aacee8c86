/*
 * Writes test overrides for the application's resources and settings into files, points
 * VELMORA_RESOURCES or VELMORA_INFO at them, and has the main bundle reload so the new paths take
 * effect at once. clear() unsets both variables and reloads again.
 */
#include "tests/support/ResourceOverlay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"

namespace velmora::test {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    // Parent folders are made first, so a path inside a fresh temporary folder can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

void ResourceOverlay::useStoryboardWithScenes(const std::string& folder, const std::vector<std::string>& identifiers,
                                              const std::string& controllerClass) {
    const std::string real = std::string(VELMORA_SOURCE_DIR) + "/resources";
    platform::Value storyboard = platform::Value::fromJson(readAll(real + "/MainView.storyboard.json"));
    // Whatever the parsed file gives that is not a map is replaced by an empty map, so the scenes
    // below can still be added.
    if (!storyboard.isMap()) storyboard = platform::ValueMap{};
    platform::Value& scenes = (*storyboard.map())["scenes"];
    if (!scenes.isMap()) scenes = platform::ValueMap{};
    // An identifier already present in the real storyboard is overwritten by the new scene.
    for (const auto& identifier : identifiers)
        (*scenes.map())[identifier] =
            platform::ValueMap{{"class", controllerClass}, {"view", platform::ValueMap{{"class", "View"}}}};
    writeAll(folder + "/MainView.storyboard.json", storyboard.toJson());
    // The overlay folder comes first in this colon-separated search list, so its storyboard hides
    // the real one while every other resource still comes from the real and generated folders.
    const std::string dirs = folder + ":" + real + ":" + VELMORA_BINARY_DIR + "/generated-resources";
    setenv("VELMORA_RESOURCES", dirs.c_str(), 1);
    platform::Bundle::main().reloadForTesting();
}

void ResourceOverlay::setInfo(const std::string& path, const platform::Value& overlay) {
    writeAll(path, overlay.toJson());
    setenv("VELMORA_INFO", path.c_str(), 1);
    platform::Bundle::main().reloadForTesting();
}

void ResourceOverlay::clear() {
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_INFO");
    platform::Bundle::main().reloadForTesting();
}

}  // namespace velmora::test
