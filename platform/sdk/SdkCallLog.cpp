/*
 * Keeps one in-memory list of calls behind one mutex. Every reader takes the lock and returns a
 * copy, so callers may keep the result while more calls are recorded.
 */
#include "platform/sdk/SdkCallLog.h"

namespace platform {

// Function-local statics are built on first use, so record works even when called during other
// static initialisation.
std::mutex& SdkCallLog::mutex() {
    static std::mutex m;
    return m;
}

std::vector<SdkCall>& SdkCallLog::log() {
    static std::vector<SdkCall> calls;
    return calls;
}

void SdkCallLog::record(std::string service, std::string name, std::vector<std::string> arguments) {
    std::lock_guard lock(mutex());
    log().push_back({std::move(service), std::move(name), std::move(arguments)});
}

std::vector<SdkCall> SdkCallLog::calls() {
    std::lock_guard lock(mutex());
    return log();
}

std::vector<SdkCall> SdkCallLog::calls(const std::string& service) {
    std::lock_guard lock(mutex());
    std::vector<SdkCall> found;
    for (const auto& call : log())
        if (call.service == service) found.push_back(call);
    return found;
}

std::vector<std::string> SdkCallLog::names() {
    std::lock_guard lock(mutex());
    std::vector<std::string> found;
    for (const auto& call : log()) found.push_back(call.service + "." + call.name);
    return found;
}

void SdkCallLog::resetForTesting() {
    std::lock_guard lock(mutex());
    log().clear();
}

}  // namespace platform
