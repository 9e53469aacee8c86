/*
 * Loads a nib's top-level views. loadNamed finds "<name>.nib.json" in the main bundle, reads it
 * under kMaxFileBytes, parses the JSON and passes it to loadContents. loadContents builds each
 * element of "views" with its own ViewTreeBuilder, then has the owner check its declared outlets.
 * Each failure logs and returns an empty list.
 */
#include "platform/ui/Nib.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ViewTreeBuilder.h"

namespace platform {

std::vector<std::shared_ptr<View>> Nib::loadNamed(const std::string& name, OutletOwner* owner) {
    auto path = Bundle::main().pathForResource(name, "nib.json");
    if (!path) {
        DebugConsole::log("Nib '" + name + "' was not found among the resources");
        return {};
    }
    // contentsAtPath fills `failure` when it answers nothing; describe turns it into the log text.
    FileManager::ReadFailure failure = FileManager::ReadFailure::None;
    auto text = FileManager::contentsAtPath(*path, kMaxFileBytes, &failure);
    if (!text) {
        DebugConsole::log("Nib '" + name + "' cannot be read (" + FileManager::describe(failure, kMaxFileBytes) +
                          "): " + *path);
        return {};
    }
    return loadContents(name, Value::fromJson(*text), owner);
}

std::vector<std::shared_ptr<View>> Nib::loadContents(const std::string& name, const Value& contents,
                                                     OutletOwner* owner) {
    const std::string source = "Nib '" + name + "'";
    auto elements = contents["views"].array();
    if (!elements || elements->empty()) {
        DebugConsole::log(source + " has no \"views\"");
        return {};
    }
    std::vector<std::shared_ptr<View>> views;
    for (const auto& element : *elements) {
        // A fresh builder for each top-level element; the views are kept in file order.
        ViewTreeBuilder builder(source, owner);
        views.push_back(builder.build(element));
    }
    // Runs once after every element is built, so an outlet bound in any element counts.
    if (owner) owner->checkDeclaredOutlets(source);
    return views;
}

}  // namespace platform
