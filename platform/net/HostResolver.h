#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Host-name lookups off the main thread, at most one in flight per name: whoever asks for a
// name that is already being looked up waits for that lookup. A resolver that never answers
// therefore holds one thread per name, however often the name is asked for.
class HostResolver {
public:
    struct Address {
        sockaddr_storage storage;
        socklen_t length;
    };
    // The addresses found (port 0), or an error text.
    using Completion = std::function<void(std::vector<Address> addresses, const std::string& error)>;
    // getaddrinfo()'s contract: 0, or one of its EAI_ codes.
    using LookUp = std::function<int(const std::string& host, int flags, std::vector<Address>& out)>;

    // Stream addresses of `host` (port 0) appended to `out`, through getaddrinfo() with `flags`.
    static int lookUp(const std::string& host, int flags, std::vector<Address>& out);

    // Looks `host` up on a thread of its own, or joins the lookup already under way. `done`
    // runs on the main run loop, unless `owner` is gone by then.
    static void resolve(const std::string& host, std::weak_ptr<const void> owner, Completion done);

    // Tests: a lookup in place of the system's; an empty one restores it.
    static void setLookUpForTesting(LookUp lookUp);
};

}  // namespace platform
