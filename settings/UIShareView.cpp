/*
 * Builds and runs the share panel. The constructor lays a translucent overlay over the frame, puts
 * a white sheet just below its bottom edge, and fills the sheet with a three-by-two grid of target
 * buttons and a cancel button beneath. show() attaches the panel to the key window and slides the
 * sheet up. Every way out (a tap on the overlay, the cancel button, a finished share or the hide
 * notification) runs through cancel(), which slides the sheet back and removes the panel. Button
 * tags map each grid cell back to its kTargets entry, and the QQ and QZone paths report failures
 * through handleSendResult.
 */
#include "settings/UIShareView.h"

#include <array>

#include "common/UIColorZentri.h"
#include "common/UIViewGeometry.h"
#include "common/UIViewToast.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/sdk/QQApiInterface.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/sdk/TencentOAuth.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "settings/SettingsNames.h"
#include "settings/UIVerticalButton.h"

using platform::Color;
using platform::Rect;

namespace {

// One grid cell: the button title and the name of its image resource.
struct ShareTarget {
    const char* title;
    const char* image;
};

// The order here is the tag order: entry i gets tag kFirstTargetTag + i, and keyButtonClicked's
// cases assume exactly this sequence, so reordering means changing both; entry 3 must also stay
// equal to kMessageTargetIndex.
constexpr std::array<ShareTarget, 6> kTargets{{
    {"新浪微博", "share_01"},
    {"QQ空间", "share_02"},
    {"朋友圈", "share_03"},
    {"信息", "share_04"},
    {"QQ好友", "share_05"},
    {"微信好友", "share_06"},
}};

// Used as the QQ preview (as JPEG data) and as the WeChat thumbnail; if the image is not found,
// the QQ message goes out without a preview.
constexpr const char* kShareImageName = "AppIcon_share";

// Read from the main bundle's info on each call; it becomes the message title for QQ and WeChat.
std::string displayName() { return platform::Bundle::main().infoString("CFBundleDisplayName"); }

// The alert message for a QQ or QZone result code; none for success and unlisted codes.
std::optional<std::string> sendResultMessage(int result) {
    // Three parameter errors share one message; any code not listed, success included, yields
    // nothing, so no alert appears.
    switch (result) {
    case platform::QQApiSendFailed: return "发送失败";
    case platform::QQApiQQNotInstalled: return "未安装手Q";
    case platform::QQApiQQNotSupportApi: return "API接口不支持";
    case platform::QQApiMessageTypeInvalid:
    case platform::QQApiMessageContentNull:
    case platform::QQApiMessageContentInvalid: return "发送参数错误";
    case platform::QQApiAppNotRegistered: return "App未注册";
    case platform::QQApiQZoneNotSupportText: return "空间分享不支持纯文本分享，请使用图文分享";
    case platform::QQApiQZoneNotSupportImage: return "空间分享不支持纯图片分享，请使用图文分享";
    default: return std::nullopt;
    }
}

}  // namespace

// Looked up in the settings on every call, so every share uses the current value.
std::string kAppStorePageURL() { return platform::StandInSettings::info("StorePageURL"); }

// The sentence, a single space, then the link: with link L the result is kShareText followed by "
// L".
std::string shareTextWithLink() { return platform::format("%@ %@", std::string(kShareText), kAppStorePageURL()); }

// Sized to the main screen's bounds so the overlay covers everything; the delegate is held weakly,
// so its owner must keep it alive for the text-message target to reach it.
std::shared_ptr<UIShareView> UIShareView::initWithDlegate(std::weak_ptr<ShareViewDelegate> delegate) {
    auto panel = std::make_shared<UIShareView>(platform::Screen::mainScreen().bounds());
    panel->setShareViewDelegate(std::move(delegate));
    return panel;
}

// screenHeight_ is taken once from the frame and serves show and cancel as the sheet's hidden
// position; the overlay is black at 60% opacity.
UIShareView::UIShareView(Rect frame) : platform::View(frame), screenHeight_(frame.height()) {
    const double width = frame.width();
    setBackgroundColor(Color::white(0, 0.6f));

    // The sheet starts with its top at the frame's bottom edge, out of sight until show() animates
    // it up.
    contentView_ = std::make_shared<platform::View>(Rect(0, screenHeight_, width, kSheetHeight));
    contentView_->setBackgroundColor(Color::whiteColor());
    addSubview(contentView_);

    shareView_ = std::make_shared<platform::View>(Rect(0, 0, width, kTargetAreaHeight));
    shareView_->setBackgroundColor(Color::whiteColor());
    contentView_->addSubview(shareView_);

    buildTargets();
    buildCancelButton();

    // Taps anywhere but on a button close the panel.
    addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) { cancel(); }));
    // Lets other code close the panel by posting kHideShareViewNotification; the destructor must
    // remove this observer because the block captures this.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kHideShareViewNotification, [this](const platform::Notification& note) { hideMe(note); });
}

UIShareView::~UIShareView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void UIShareView::buildTargets() {
    // Three equal columns and two rows of half the target area: on a 375-point-wide panel each
    // cell is 125 by 108.
    const double width = shareView_->bounds().width() / 3;
    const double height = kTargetAreaHeight / 2;
    for (size_t i = 0; i < kTargets.size(); ++i) {
        // Example: i = 4 gives row 1, column 1, so the QQ button sits at (125, 108) on that panel
        // and gets tag 10004.
        const size_t row = i / 3, column = i % 3;
        const double x = static_cast<double>(column) * width;
        const double y = static_cast<double>(row) * height;
        auto button = UIVerticalButton::buttonWithFrame(
            Rect(x, y, width, height),
            [this](platform::Control& sender) { keyButtonClicked(static_cast<platform::Button&>(sender)); },
            kTargets[i].title, 0);
        button->setImage(platform::Image::imageNamed(kTargets[i].image), platform::ControlStateNormal);
        button->titleLabel()->setFont(platform::Font::systemFontOfSize(12));
        button->setTitleColor(Color::blackColor(), platform::ControlStateNormal);
        button->setTag(kFirstTargetTag + static_cast<int>(i));
        shareView_->addSubview(button);
    }
}

void UIShareView::buildCancelButton() {
    // Placed at y 221 inside the 280-high sheet, below the 216-high target area, with a 10-point
    // margin on each side of the panel's width.
    auto button = std::make_shared<platform::Button>(Rect(10, 221, bounds().width() - 20, 40));
    button->setTitle(std::string("取消"), platform::ControlStateNormal);
    button->setBackgroundColor(zentriGreen());
    button->addTarget([this](platform::Control&) { cancel(); }, platform::ControlEventTouchUpInside);
    contentView_->addSubview(button);
}

void UIShareView::show() {
    // Without a key window nothing happens, and the panel stays held only by its caller.
    auto window = platform::Application::sharedApplication().keyWindow();
    if (!window) return;
    window->addSubview(shared_from_this());
    auto sheet = contentView_;
    // On a 667-high screen the sheet's top ends at 667 - 280 = 387, so the whole sheet sits flush
    // with the bottom.
    const double top = screenHeight_ - kSheetHeight;
    // The block captures only the sheet pointer and the target value; while shown, the window's
    // reference keeps the panel alive.
    platform::View::animate(kAnimationDuration, [sheet, top] { setVusk_top(*sheet, top); });
}

void UIShareView::cancel() {
    // The completion keeps the panel until it has left the window.
    auto self = shared_from_this();
    auto sheet = contentView_;
    // Setting the sheet's top back to the screen height pushes it just below the bottom edge,
    // mirroring show().
    const double bottom = screenHeight_;
    platform::View::animate(
        kAnimationDuration,
        [self, sheet, bottom] {
            self->setAlpha(0);
            setVusk_top(*sheet, bottom);
        },
        [self](bool) { self->removeFromSuperview(); });
}

void UIShareView::hideMe(const platform::Notification&) { cancel(); }

void UIShareView::keyButtonClicked(platform::Button& button) {
    // Weibo, QZone, QQ and the text message close the panel whatever the send returns. Both WeChat
    // cells go through shareThroughWeChat, which closes the panel only when WeChat can take the
    // share. The default branch serves the sixth cell, tag kFirstTargetTag + 5, and any other tag.
    switch (button.tag()) {
    case kFirstTargetTag:
        shareToXinLang();
        cancel();
        break;
    case kFirstTargetTag + 1:
        shareToQZone();
        cancel();
        break;
    // The third cell is the Moments target, so it sends with the timeline scene.
    case kFirstTargetTag + 2: shareThroughWeChat(&UIShareView::shareToWeiXinFriend); break;
    case kFirstTargetTag + 3:
        // The panel sends no text message itself; if the delegate is gone, the tap only closes the
        // panel.
        if (auto delegate = shareViewDelegate_.lock()) delegate->didSelectAtIndex(*this, kMessageTargetIndex);
        cancel();
        break;
    case kFirstTargetTag + 4:
        shareToQQ();
        cancel();
        break;
    default: shareThroughWeChat(&UIShareView::shareToWeiXin); break;
    }
}

void UIShareView::shareThroughWeChat(void (UIShareView::*send)()) {
    // Both checks must pass. Otherwise the toast appears and the panel stays open, so the player
    // can pick another target.
    if (platform::WeChatApi::isWXAppInstalled() && platform::WeChatApi::isWXAppSupportApi()) {
        (this->*send)();
        cancel();
    } else {
        makeToast(*this, std::string("请安装微信最新客户端"));
    }
}

platform::WeiboMessage UIShareView::messageToShare() const { return platform::WeiboMessage{shareTextWithLink()}; }

void UIShareView::shareToXinLang() const {
    platform::WeiboSendMessageRequest request;
    request.message = messageToShare();
    request.authRequest = platform::WeiboAuthorizeRequest{kAppStorePageURL(), "all"};
    // If Weibo is not installed, the SDK is asked to open its install page instead.
    request.shouldOpenWeiboAppInstallPageIfNotInstalled = true;
    platform::WeiboSDK::sendRequest(request);
}

void UIShareView::shareToQZone() { sendToQQ(true); }
void UIShareView::shareToQQ() { sendToQQ(false); }

void UIShareView::sendToQQ(bool toQZone) {
    // The session listener is this panel, held weakly through its TencentSessionDelegate base.
    // shared_from_this requires the panel to be owned by a shared_ptr, as initWithDlegate ensures.
    std::weak_ptr<platform::TencentSessionDelegate> listener =
        std::dynamic_pointer_cast<UIShareView>(shared_from_this());
    platform::TencentOAuth oauth(platform::StandInSettings::info("QQAppID"), listener);
    platform::QQSendMessageRequest request;
    request.message.url = kAppStorePageURL();
    request.message.title = displayName();
    request.message.description = kShareText;
    // Full-quality JPEG; skipped when the image resource is missing.
    if (auto image = platform::Image::imageNamed(kShareImageName))
        request.message.previewImageData = image->jpegRepresentation(1.0);
    int result =
        toQZone ? platform::QQApiInterface::SendReqToQZone(request) : platform::QQApiInterface::sendReq(request);
    // Only the QQ and QZone sends have their result codes checked; the Weibo and WeChat sends are
    // not checked here.
    handleSendResult(result);
}

void UIShareView::shareToWeiXinFriend() { sendToWeChat(platform::WeChatSceneTimeline); }
void UIShareView::shareToWeiXin() { sendToWeChat(platform::WeChatSceneSession); }

void UIShareView::sendToWeChat(int scene) {
    platform::WeChatSendMessageRequest request;
    // Not plain text: a media message whose object is a web page at the store link.
    request.bText = false;
    request.message.title = displayName();
    request.message.description = kShareText;
    request.message.thumbImage = platform::Image::imageNamed(kShareImageName);
    request.message.mediaObject = platform::WeChatWebpageObject{kAppStorePageURL()};
    request.message.mediaTagName = "WECHAT_TAG_JUMP_SHOWRANK";
    request.scene = scene;
    platform::WeChatApi::sendReq(request);
}

void UIShareView::handleSendResult(int result) {
    auto message = sendResultMessage(result);
    // Success and unlisted codes end here with no alert.
    if (!message) return;
    auto alert = std::make_shared<platform::AlertView>(
        std::string("Error"), *message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("取消"));
    alert->show();
}
