#pragma once

#include <memory>
#include <string>

#include "platform/ui/AlertViewDelegate.h"

namespace platform {

// The rating prompt. It counts launches and days since the first use by itself (the first use
// of the shared prompt in a process is a launch, counted on the main queue right after the
// step that made it, so settings made in that step apply), and once both limits are reached
// asks the player to rate the application: rate (opens the setting RateURL), remind me
// later (again a day later), or no thanks (never again). Its message is always
// "敢不敢给个好评？". Counts live in the user defaults; calls are recorded in SdkCallLog.
class RatingPrompt : public AlertViewDelegate, public std::enable_shared_from_this<RatingPrompt> {
public:
    static std::shared_ptr<RatingPrompt> sharedInstance();
    // Tests: the next sharedInstance() is a new prompt that counts a launch again.
    static void resetSharedInstanceForTesting();

    double daysUntilPrompt() const { return daysUntilPrompt_; }
    void setDaysUntilPrompt(double days);
    long usesUntilPrompt() const { return usesUntilPrompt_; }
    void setUsesUntilPrompt(long uses);

    // One more use; shows the prompt when it is due and allowed.
    void appLaunched(bool canPromptForRating);
    bool shouldPrompt() const;
    void showPrompt();

    std::string title() const;
    std::string message() const { return kMessage; }
    long usesCount() const;

    void clickedButtonAtIndex(AlertView& alertView, long buttonIndex) override;

    static constexpr const char* kMessage = "敢不敢给个好评？";
    static constexpr const char* kDeclineTitle = "不了，谢谢";
    static constexpr const char* kRateTitle = "现在去评价";
    static constexpr const char* kRemindTitle = "稍后提醒我";
    static constexpr double kRemindAfterDays = 1;

    // Its user-defaults keys: the first use (wall-clock seconds), the count of uses, declined,
    // rated, and the date "remind me later" was chosen.
    static constexpr const char* kFirstUseKey = "RatingPrompt.firstUseDate";
    static constexpr const char* kUsesKey = "RatingPrompt.uses";
    static constexpr const char* kDeclinedKey = "RatingPrompt.declined";
    static constexpr const char* kRatedKey = "RatingPrompt.rated";
    static constexpr const char* kRemindKey = "RatingPrompt.remindDate";

private:
    RatingPrompt() = default;
    double wallNow() const;

    double daysUntilPrompt_ = 10;
    long usesUntilPrompt_ = 20;
};

}  // namespace platform
