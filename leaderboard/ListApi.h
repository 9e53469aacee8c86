#pragma once

#include "common/NSStringZentri.h"
#include "platform/net/HttpRequest.h"

// The fetch of the leaderboard, stamped with the moment of its creation.
class ListApi : public platform::HttpRequest {
public:
    ListApi();

    // "yyyyMMddhhmmss": the hour on the 12-hour clock, no AM/PM marker (the service expects it).
    const OptionalText& time() const { return time_; }
    // MD5Hash_16 of time and the salt. Made when asked for: the digest opens libcrypto, which
    // the request does off the main thread.
    OptionalText token() const;

    std::string name() const override { return "ListApi"; }
    std::string path() const override { return "user/list.json"; }
    Arguments arguments() const override;
    long cacheLifetime() const override { return 3600; }
    // "sec" and "token" change every second: a started list request is answered from the cache
    // only within the second of the stored reply, but the newest stored list is kept in one slot
    // and handed out to the screen whatever its stamp.
    std::set<std::string> argumentsStampedWithTheMoment() const override { return {"sec", "token"}; }

private:
    OptionalText time_;
};
