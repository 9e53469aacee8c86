#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

enum class NetworkStatus { NotReachable, Reachable };

// Whether the internet is reachable now, answered at once from the machine's routing table
// without sending anything. The setting StandIn/InternetReachable ("auto", true or false)
// can force the answer.
class Reachability {
public:
    // The bound of a routing table read from /proc; a larger one counts as unreadable.
    static constexpr std::size_t kMaxRouteTableBytes = std::size_t{16} << 20;

    static Reachability reachabilityForInternetConnection();

    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() == NetworkStatus::Reachable; }

    // The forced answer of the setting, or none for "auto" (also when missing or unreadable).
    static std::optional<bool> forcedAnswer();
    // The machine's own answer: a usable default route, or, when the routing tables cannot be
    // read, a non-loopback interface that is up and has an address.
    static bool systemHasInternetRoute();

    // Route tables in the text form of /proc/net/route and /proc/net/ipv6_route.
    static bool ipv4TableHasDefaultRoute(std::string_view table);
    static bool ipv6TableHasDefaultRoute(std::string_view table);

private:
    Reachability() = default;
};

}  // namespace platform
