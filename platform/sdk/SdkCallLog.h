#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// One call an outside service stand-in was asked to make.
struct SdkCall {
    std::string service;  // "WeChat", "QQ", "Weibo", "Ads", "Push", "Rating", "Request"
    std::string name;     // the operation, e.g. "registerApp"
    std::vector<std::string> arguments;
};

// What the stand-ins were asked, in order, for tests and people to read. Kept in memory only;
// arguments may hold keys, so nothing here goes to the debug console.
class SdkCallLog {
public:
    static void record(std::string service, std::string name, std::vector<std::string> arguments = {});
    static std::vector<SdkCall> calls();
    static std::vector<SdkCall> calls(const std::string& service);
    // "service.name" of each call, in order.
    static std::vector<std::string> names();
    static void resetForTesting();

private:
    static std::mutex& mutex();
    static std::vector<SdkCall>& log();
};

}  // namespace platform
