/*
 * Finds resource files in a list of folders and builds the information dictionary from Info.json,
 * overlaid by the JSON file that VELMORA_INFO names. main() is one process-wide instance that is
 * never destroyed. infoDictionary() caches the merged result under mutex_ until reloadForTesting()
 * clears it, so changes to the environment are seen only after that call.
 */
#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <sstream>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"

#ifndef VELMORA_RESOURCE_DIRS
// With neither this build setting nor VELMORA_RESOURCES, there are no folders to search.
#define VELMORA_RESOURCE_DIRS ""
#endif

namespace platform {

namespace {

std::vector<std::string> splitColons(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    // Empty parts are dropped, so "a::b:" gives "a" and "b".
    while (std::getline(in, part, ':'))
        if (!part.empty()) out.push_back(part);
    return out;
}

// Maps merge key by key, so an overlay can change one stand-in answer and keep the rest.
void overlay(ValueMap& into, const Value& from) {
    const ValueMap* m = from.map();
    if (!m) return;
    for (const auto& [k, v] : *m) {
        ValueMap* existing = into[k].map();
        // A map overlays a map member by member, and anything else replaces the entry whole. For
        // example, {a:{x:1,y:2}} overlaid with {a:{y:3}} gives {a:{x:1,y:3}}.
        if (existing && v.isMap())
            overlay(*existing, v);
        else
            into[k] = v;
    }
}

}  // namespace

Bundle& Bundle::main() {
    static Bundle* b = new Bundle();
    return *b;
}

std::vector<std::string> Bundle::resourceDirectories() const {
    if (const char* env = std::getenv("VELMORA_RESOURCES"); env && *env) return splitColons(env);
    return splitColons(VELMORA_RESOURCE_DIRS);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    // Names holding a slash or ".." are refused, so a lookup stays inside the searched folders.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    // The first folder in the list that holds the file wins.
    for (const auto& dir : resourceDirectories()) {
        std::string path = dir;
        path.append("/").append(file);
        if (FileManager::fileExistsAtPath(path)) return path;
    }
    return std::nullopt;
}

Value Bundle::infoDictionary() {
    std::lock_guard lock(mutex_);
    if (!info_) {
        ValueMap merged;
        if (auto path = pathForResource("Info", "json")) {
            FileManager::ReadFailure failure = FileManager::ReadFailure::None;
            if (auto text = FileManager::contentsAtPath(*path, kMaxInfoBytes, &failure))
                overlay(merged, Value::fromJson(*text));
            else
                DebugConsole::log("Info.json not used (" + FileManager::describe(failure, kMaxInfoBytes) +
                                  "): " + *path);
        }
        // Applied after Info.json, so its keys win.
        if (const char* extra = std::getenv("VELMORA_INFO"); extra && *extra) {
            FileManager::ReadFailure failure = FileManager::ReadFailure::None;
            auto text = FileManager::contentsAtPath(extra, kMaxInfoBytes, &failure);
            Value v = text ? Value::fromJson(*text) : Value();
            if (v.isMap())
                overlay(merged, v);
            else if (!text)
                DebugConsole::log("VELMORA_INFO is not a readable JSON object (" +
                                  FileManager::describe(failure, kMaxInfoBytes) + "): " + extra);
            else
                DebugConsole::log(std::string("VELMORA_INFO is not a readable JSON object: ") + extra);
        }
        // Cached even when empty, so missing files are not looked for again until
        // reloadForTesting().
        info_ = Value(std::move(merged));
    }
    return *info_;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) { return infoDictionary()[key]; }

std::string Bundle::infoString(const std::string& key) {
    return objectForInfoDictionaryKey(key).stringValue().value_or("");
}

void Bundle::reloadForTesting() {
    std::lock_guard lock(mutex_);
    info_.reset();
}

}  // namespace platform
