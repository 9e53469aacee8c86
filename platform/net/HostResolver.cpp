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

// Lookups outlive their callers and may still run at exit, so what they share is never destroyed.
struct Lookups {
    std::mutex mutex;
    // Names being looked up, with whoever waits for them.
    std::map<std::string, std::vector<Waiter>> inFlight;
    HostResolver::LookUp testLookUp;
    // A hung lookup holds its thread until the system gives up; a few may hang at once.
    DispatchQueue queue{"velmora-lookup", 8};
};

Lookups& lookups() {
    static auto* shared = new Lookups();
    return *shared;
}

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
        std::lock_guard lock(lookups().mutex);
        auto [entry, fresh] = lookups().inFlight.try_emplace(host);
        // Attempts given up since keep no place in the queue.
        std::erase_if(entry->second, [](const Waiter& w) { return w.owner.expired(); });
        entry->second.push_back({std::move(owner), std::move(done)});
        if (!fresh) return;
        lookUp = lookups().testLookUp ? lookups().testLookUp : LookUp(&HostResolver::lookUp);
    }
    lookups().queue.async([host, lookUp] {
        std::vector<Address> addresses;
        const int rc = lookUp(host, 0, addresses);
        const std::string error = rc ? errorText(host, rc) : std::string();
        std::vector<Waiter> waiters;
        {
            // The name is free again before the answer is handed on.
            std::lock_guard lock(lookups().mutex);
            auto entry = lookups().inFlight.find(host);
            if (entry != lookups().inFlight.end()) {
                waiters = std::move(entry->second);
                lookups().inFlight.erase(entry);
            }
        }
        DispatchQueue::main().async([waiters = std::move(waiters), addresses = std::move(addresses), error] {
            for (const auto& w : waiters)
                if (!w.owner.expired()) w.done(addresses, error);
        });
    });
}

void HostResolver::setLookUpForTesting(LookUp lookUp) {
    std::lock_guard lock(lookups().mutex);
    lookups().testLookUp = std::move(lookUp);
}

}  // namespace platform
