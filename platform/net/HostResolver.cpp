#include "platform/net/HostResolver.h"

#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

struct Waiter {
    std::weak_ptr<const void> owner;
    HostResolver::Completion done;
};

std::mutex gMutex;
// Names being looked up, with whoever waits for them.
std::map<std::string, std::vector<Waiter>> gInFlight;
HostResolver::LookUp gTestLookUp;

std::string errorText(const std::string& host, int code) {
    return format("cannot resolve %@: %s", host, code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code));
}

}  // namespace

int HostResolver::lookUp(const std::string& host, int flags, std::vector<Address>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) return rc;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) || ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address a{};
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        out.push_back(a);
    }
    ::freeaddrinfo(list);
    return 0;
}

void HostResolver::resolve(const std::string& host, std::weak_ptr<const void> owner, Completion done) {
    LookUp lookUp;
    {
        std::lock_guard lock(gMutex);
        auto [entry, fresh] = gInFlight.try_emplace(host);
        // Attempts given up since keep no place in the queue.
        std::erase_if(entry->second, [](const Waiter& w) { return w.owner.expired(); });
        entry->second.push_back({std::move(owner), std::move(done)});
        if (!fresh) return;
        lookUp = gTestLookUp ? gTestLookUp : LookUp(&HostResolver::lookUp);
    }
    detachNewThread([host, lookUp] {
        std::vector<Address> addresses;
        const int rc = lookUp(host, 0, addresses);
        const std::string error = rc ? errorText(host, rc) : std::string();
        std::vector<Waiter> waiters;
        {
            // The name is free again before the answer is handed on.
            std::lock_guard lock(gMutex);
            auto entry = gInFlight.find(host);
            if (entry != gInFlight.end()) {
                waiters = std::move(entry->second);
                gInFlight.erase(entry);
            }
        }
        RunLoop::main().post([waiters = std::move(waiters), addresses = std::move(addresses), error] {
            for (const auto& w : waiters)
                if (!w.owner.expired()) w.done(addresses, error);
        });
    });
}

void HostResolver::setLookUpForTesting(LookUp lookUp) {
    std::lock_guard lock(gMutex);
    gTestLookUp = std::move(lookUp);
}

}  // namespace platform
