/*
 * Keeps a process-wide rating prompt whose counts live in the user defaults. appLaunched stores
 * the first-use time once and raises the use count. shouldPrompt checks declined, rated, uses,
 * days since first use and the remind date, and showPrompt opens an alert with this object as its
 * delegate. clickedButtonAtIndex stores the player's choice and synchronizes the defaults. Limits
 * set on the shared instance before its queued launch runs apply to that launch.
 */
#include "platform/sdk/RatingPrompt.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace platform {

namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;

}  // namespace

namespace {
std::mutex gSharedMutex;
std::shared_ptr<RatingPrompt> gShared;
}  // namespace

std::shared_ptr<RatingPrompt> RatingPrompt::sharedInstance() {
    std::lock_guard lock(gSharedMutex);
    auto& shared = gShared;
    if (!shared) {
        // The constructor is private, so make_shared cannot reach it; the weak pointer lets the
        // queued launch skip a prompt that was reset meanwhile.
        shared.reset(new RatingPrompt());
        std::weak_ptr<RatingPrompt> weak = shared;
        DispatchQueue::main().async([weak] {
            if (auto prompt = weak.lock()) prompt->appLaunched(true);
        });
    }
    return shared;
}

void RatingPrompt::resetSharedInstanceForTesting() {
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

double RatingPrompt::wallNow() const { return RunLoop::main().wallNow(); }

void RatingPrompt::setDaysUntilPrompt(double days) {
    daysUntilPrompt_ = days;
    SdkCallLog::record("Rating", "setDaysUntilPrompt", {format("%g", days)});
}

void RatingPrompt::setUsesUntilPrompt(long uses) {
    usesUntilPrompt_ = uses;
    SdkCallLog::record("Rating", "setUsesUntilPrompt", {std::to_string(uses)});
}

// Values outside the range are clamped as well, so a stored -5 reads as 0.
long RatingPrompt::usesCount() const {
    // Whatever is stored, counting one more use cannot overflow.
    return static_cast<long>(std::clamp<std::int64_t>(UserDefaults::standard().integerForKey(kUsesKey), 0, INT32_MAX));
}

void RatingPrompt::appLaunched(bool canPromptForRating) {
    auto& defaults = UserDefaults::standard();
    // Only the first launch sets the first-use time; later launches keep it.
    if (defaults.objectForKey(kFirstUseKey).isNone()) defaults.setDouble(wallNow(), kFirstUseKey);
    defaults.setInteger(usesCount() + 1, kUsesKey);
    // The count is read again after the store, so the log shows the new count.
    SdkCallLog::record("Rating", "appLaunched", {std::to_string(usesCount())});
    if (canPromptForRating && shouldPrompt()) showPrompt();
}

bool RatingPrompt::shouldPrompt() const {
    auto& defaults = UserDefaults::standard();
    if (defaults.boolForKey(kDeclinedKey) || defaults.boolForKey(kRatedKey)) return false;
    // With the default of 20, the prompt can first appear on the 20th counted use.
    if (usesCount() < usesUntilPrompt_) return false;
    double now = wallNow();
    // Days are compared in seconds: the default of 10 days is 864000 seconds since the first use.
    if (now - defaults.doubleForKey(kFirstUseKey) < daysUntilPrompt_ * kSecondsPerDay) return false;
    Value remind = defaults.objectForKey(kRemindKey);
    // With no remind date the prompt is due; otherwise at least one day, 86400 seconds, must have
    // passed since "remind me later".
    return remind.isNone() || now - remind.doubleValue() >= kRemindAfterDays * kSecondsPerDay;
}

std::string RatingPrompt::title() const { return format("评价%@", Bundle::main().infoString("CFBundleDisplayName")); }

void RatingPrompt::showPrompt() {
    SdkCallLog::record("Rating", "showPrompt");
    auto alert =
        std::make_shared<AlertView>(title(), std::string(kMessage), weak_from_this(), std::string(kDeclineTitle),
                                    std::vector<std::string>{kRateTitle, kRemindTitle});
    alert->show();
}

void RatingPrompt::clickedButtonAtIndex(AlertView& alertView, long buttonIndex) {
    auto& defaults = UserDefaults::standard();
    // The cancel button is the decline button. Any other button whose title is not the rate title
    // counts as remind later.
    if (buttonIndex == alertView.cancelButtonIndex()) {
        defaults.setBool(true, kDeclinedKey);
    } else if (alertView.buttonTitleAtIndex(buttonIndex) == kRateTitle) {
        defaults.setBool(true, kRatedKey);
        Application::sharedApplication().openURL(StandInSettings::info("RateURL"));
    } else {
        defaults.setDouble(wallNow(), kRemindKey);
    }
    defaults.synchronize();
}

}  // namespace platform
