#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Route flags as the kernel writes them in its route tables.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

bool isHexZero(const std::string& hex) {
    return !hex.empty() && std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; });
}

unsigned long hexValue(const std::string& hex) {
    try {
        return std::stoul(hex, nullptr, 16);
    } catch (...) {
        return 0;
    }
}

// A route that carries traffic off the machine: up, not a reject route, not on loopback.
bool usableRoute(const std::string& flagsHex, const std::string& iface) {
    unsigned long flags = hexValue(flagsHex);
    return (flags & kRouteUp) && !(flags & kRouteReject) && iface != "lo" && iface != "*";
}

// Calls `test` on the fields of every line from `firstLine` on; true when one passes.
template <typename Test>
bool anyLine(std::string_view table, int firstLine, Test test) {
    std::istringstream in{std::string(table)};
    int index = 0;
    for (std::string line; std::getline(in, line); ++index)
        if (index >= firstLine && test(fields(line))) return true;
    return false;
}

bool hasRoutableAddress(const sockaddr* addr) {
    if (!addr) return false;
    if (addr->sa_family == AF_INET) return true;
    if (addr->sa_family != AF_INET6) return false;
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return !IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr);
}

// Only used when the route tables cannot be read.
bool hasActiveInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        unsigned flags = i->ifa_flags;
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && hasRoutableAddress(i->ifa_addr);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

Reachability Reachability::reachabilityForInternetConnection() { return Reachability(); }

NetworkStatus Reachability::currentReachabilityStatus() const {
    bool reachable = forcedAnswer().value_or(systemHasInternetRoute());
    return reachable ? NetworkStatus::Reachable : NetworkStatus::NotReachable;
}

std::optional<bool> Reachability::forcedAnswer() {
    Value setting = Bundle::main().objectForInfoDictionaryKey("StandIn")["InternetReachable"];
    if (setting.isNumber()) return setting.boolValue();
    if (!setting.isText()) return std::nullopt;
    const std::string text = asciiLowercase(*setting.text());
    if (text == "true" || text == "yes" || text == "1") return true;
    if (text == "false" || text == "no" || text == "0") return false;
    return std::nullopt;
}

bool Reachability::systemHasInternetRoute() {
    auto ipv4 = FileManager::contentsAtPath("/proc/net/route", kMaxRouteTableBytes);
    auto ipv6 = FileManager::contentsAtPath("/proc/net/ipv6_route", kMaxRouteTableBytes);
    if (!ipv4 && !ipv6) return hasActiveInterface();
    return (ipv4 && ipv4TableHasDefaultRoute(*ipv4)) || (ipv6 && ipv6TableHasDefaultRoute(*ipv6));
}

bool Reachability::ipv4TableHasDefaultRoute(std::string_view table) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is a header.
    return anyLine(table, 1, [](const std::vector<std::string>& f) {
        return f.size() >= 8 && isHexZero(f[1]) && isHexZero(f[7]) && usableRoute(f[3], f[0]);
    });
}

bool Reachability::ipv6TableHasDefaultRoute(std::string_view table) {
    // Destination PrefixLength Source SourcePrefixLength NextHop Metric RefCnt Use Flags Iface.
    return anyLine(table, 0, [](const std::vector<std::string>& f) {
        return f.size() >= 10 && f[0].size() == 32 && isHexZero(f[0]) && isHexZero(f[1]) && usableRoute(f[8], f[9]);
    });
}

}  // namespace platform
