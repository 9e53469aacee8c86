/*
 * Stands in for the push service with process-wide state kept behind one mutex. registerChannel
 * marks the channel registered when the API key is non-empty, and registerDeviceToken stores the
 * token. bindChannelWithCompleteHandler reads both under the lock to build either a result map or
 * an error text. Every call is recorded in SdkCallLog, and the bind's completion runs later on the
 * main queue, never inside the call.
 */
#include "platform/sdk/PushService.h"

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/sdk/SdkCallLog.h"

namespace platform {

namespace {

std::mutex gMutex;
bool gRegistered = false;
Data gToken;

// Two lowercase hex digits per byte, high nibble first: a byte 0x3C gives "3c", so the text is
// twice as long as the token.
std::string hex(const Data& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

void PushService::registerChannel(const Value& launchOptions, const std::string& apiKey, PushMode mode,
                                  const std::optional<std::string>& withFirstAction,
                                  const std::optional<std::string>& withSecondAction,
                                  const std::optional<std::string>& withCategory, bool isDebug) {
    {
        std::lock_guard lock(gMutex);
        // An empty key leaves the channel unregistered, even after an earlier registration that
        // had a key.
        gRegistered = !apiKey.empty();
    }
    SdkCallLog::record(
        "Push", "registerChannel",
        {apiKey, mode == PushMode::Production ? "production" : "development", withFirstAction.value_or(""),
         withSecondAction.value_or(""), withCategory.value_or(""), isDebug ? "debug" : "quiet"});
}

void PushService::registerDeviceToken(const Data& deviceToken) {
    {
        std::lock_guard lock(gMutex);
        gToken = deviceToken;
    }
    SdkCallLog::record("Push", "registerDeviceToken", {hex(deviceToken)});
}

void PushService::bindChannelWithCompleteHandler(const BindCompletion& completion) {
    SdkCallLog::record("Push", "bindChannel");
    Value result;
    std::optional<std::string> error;
    {
        std::lock_guard lock(gMutex);
        // The channel id takes the first 16 hex digits, which come from the first 8 token bytes; a
        // shorter token gives a shorter id.
        if (gRegistered && !gToken.empty()) {
            result = ValueMap{{"error_code", 0},
                              {"channel_id", "velmora-" + hex(gToken).substr(0, 16)},
                              {"user_id", "velmora-local"}};
        } else {
            // The error names the first missing step: a missing registration is reported before a
            // missing token.
            error = gRegistered ? "no device token" : "channel not registered";
        }
    }
    if (!completion) return;
    // result and error are copied into the task, so the lock is already released when the
    // completion runs.
    DispatchQueue::main().async([completion, result, error] { completion(result, error); });
}

bool PushService::isChannelRegistered() {
    std::lock_guard lock(gMutex);
    return gRegistered;
}

void PushService::resetForTesting() {
    std::lock_guard lock(gMutex);
    gRegistered = false;
    gToken.clear();
}

}  // namespace platform
