#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/sdk/TencentSessionDelegate.h"
#include "platform/sdk/WeiboMessage.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "settings/ShareViewDelegate.h"

// The recommendation sentence every share carries.
inline constexpr const char* kShareText =
    "我正在使用《Velmora》iPhone版，实时监控Korveth开服状况，第一时间上线抓宠物，真是太方便了。";

// The application's store-page link (setting StorePageURL).
std::string kAppStorePageURL();
// The sentence, one blank and the link: the text of the Weibo and text-message shares.
std::string shareTextWithLink();

// The share panel: a dark overlay over the whole screen and a white sheet that slides up with
// six targets (Weibo, QZone, WeChat Moments, text message, QQ, WeChat chat) and a cancel
// button. The panel sends five targets itself; the text message goes to its delegate.
// While shown, the key window holds the panel; the owner keeps no reference.
class UIShareView : public platform::View, public platform::TencentSessionDelegate {
public:
    // A panel over the main screen's bounds for this owner; not shown yet.
    static std::shared_ptr<UIShareView> initWithDlegate(std::weak_ptr<ShareViewDelegate> delegate);
    explicit UIShareView(platform::Rect frame);
    ~UIShareView() override;
    UIShareView(const UIShareView&) = delete;
    UIShareView& operator=(const UIShareView&) = delete;

    std::optional<std::string> shareUrl() const { return shareUrl_; }
    void setShareUrl(std::optional<std::string> url) { shareUrl_ = std::move(url); }
    std::weak_ptr<ShareViewDelegate> shareViewDelegate() const { return shareViewDelegate_; }
    void setShareViewDelegate(std::weak_ptr<ShareViewDelegate> delegate) { shareViewDelegate_ = std::move(delegate); }
    std::shared_ptr<platform::View> contentView() const { return contentView_; }
    std::shared_ptr<platform::View> shareView() const { return shareView_; }

    // Puts the panel on top of the key window and slides the sheet up.
    void show();
    // Fades the panel out, slides the sheet down, then removes the panel.
    void cancel();
    void keyButtonClicked(platform::Button& button);
    void hideMe(const platform::Notification& notification);

    void shareToXinLang() const;
    void shareToQZone();
    void shareToWeiXinFriend();
    void shareToQQ();
    void shareToWeiXin();
    platform::WeiboMessage messageToShare() const;
    void handleSendResult(int result);

    std::string className() const override { return "UIShareView"; }

    static constexpr double kSheetHeight = 280;
    static constexpr double kTargetAreaHeight = 216;
    static constexpr double kAnimationDuration = 0.3;
    static constexpr int kFirstTargetTag = 10000;
    static constexpr long kMessageTargetIndex = 3;

private:
    void buildTargets();
    void buildCancelButton();
    // The WeChat test: sends when WeChat is there and new enough, else the toast.
    void shareThroughWeChat(void (UIShareView::*send)());
    void sendToQQ(bool toQZone);
    void sendToWeChat(int scene);

    std::optional<std::string> shareUrl_;
    std::weak_ptr<ShareViewDelegate> shareViewDelegate_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::View> shareView_;
    double screenHeight_;
};
