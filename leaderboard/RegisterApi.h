#pragma once

#include "common/NSStringZentri.h"
#include "platform/net/HttpRequest.h"

// The upload of a finished game's score to the leaderboard service.
class RegisterApi : public platform::HttpRequest {
public:
    // A missing or invalid score or level is sent as "0"; a missing server or nick stays missing
    // and is left out of the arguments.
    RegisterApi(OptionalText server, OptionalText nick, OptionalText score, OptionalText level);

    const OptionalText& server() const { return server_; }
    const OptionalText& nick() const { return nick_; }
    const OptionalText& score() const { return score_; }
    const OptionalText& level() const { return level_; }
    // MD5Hash_16 of score, level and the salt. Made when asked for: the digest opens libcrypto,
    // which the request does off the main thread.
    OptionalText token() const;

    std::string name() const override { return "RegisterApi"; }
    std::string path() const override { return "user/register.json"; }
    Arguments arguments() const override;

private:
    OptionalText server_;
    OptionalText nick_;
    OptionalText score_;
    OptionalText level_;
};
