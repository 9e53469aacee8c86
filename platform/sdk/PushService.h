#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

enum class PushMode { Development, Production };

// The push service: the channel is registered with the API key, the device token handed
// over, then the device bound to the channel. Calls are recorded in SdkCallLog; nothing leaves
// the machine. The bind answers on the main queue: a result map once a channel and a token
// are there, else no result and an error text.
class PushService {
public:
    using BindCompletion = std::function<void(const Value& result, const std::optional<std::string>& error)>;

    static void registerChannel(const Value& launchOptions, const std::string& apiKey, PushMode mode,
                                const std::optional<std::string>& withFirstAction,
                                const std::optional<std::string>& withSecondAction,
                                const std::optional<std::string>& withCategory, bool isDebug);
    static void registerDeviceToken(const Data& deviceToken);
    static void bindChannelWithCompleteHandler(BindCompletion completion);

    static bool isChannelRegistered();
    // Tests: forget the channel and the token.
    static void resetForTesting();
};

}  // namespace platform
