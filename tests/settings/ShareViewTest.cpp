/*
 * Tests the share panel (UIShareView) in a window run by a manual clock. It covers the panel's
 * layout and slide-up, how taps close it, which SDK calls each of the six targets makes as
 * SdkCallLog records them, and the message target, which goes through Owner to ShareMessageStep
 * and its composer. Each test steers the SDKs with setStandIn, which puts answers under the
 * overlay's "StandIn" key. open() hands back a weak pointer, so once the window drops a closed
 * panel the tests can see it was released. stillOpen() must run the clock past the closing
 * animation before it looks.
 */
#include <gtest/gtest.h>

#include "common/UIViewToast.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sdk/MessageComposeViewController.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/TencentOAuth.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "settings/SettingsNames.h"
#include "settings/ShareMessageStep.h"
#include "settings/UIShareView.h"
#include "settings/UIVerticalButton.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

constexpr const char* kStorePage = "https://apps.korveth.example/velmora/id1042786530";

// A screen that opens the panel the way both owners do and records what the panel tells it.
class Owner : public ViewController, public ShareViewDelegate, public MessageComposeViewControllerDelegate {
public:
    // Records the index before forwarding it, so a test can tell the message tap reached the
    // owner. The cast of shared_from_this needs Owner to be held by a shared_ptr, as owner_ is.
    void didSelectAtIndex(UIShareView&, long index) override {
        selected.push_back(index);
        ShareMessageStep::didSelectAtIndex(*this, std::dynamic_pointer_cast<Owner>(shared_from_this()), index);
    }
    void didFinishWithResult(MessageComposeViewController& composer, int result) override {
        ShareMessageStep::didFinishWithResult(composer, result);
    }
    std::vector<long> selected;
};

class ShareViewTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        // Registration is itself logged: the WeChat test expects exactly one WeChat call before
        // any share goes out.
        WeChatApi::registerApp("wx3f8a1c9e5b7d2046");
        WeiboSDK::registerApp("284617395");
        owner_ = std::make_shared<Owner>();
        window_ = std::make_shared<Window>();
        window_->setRootViewController(owner_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        VelmoraTest::TearDown();
    }
    void setStandIn(ValueMap answers) {
        velmora::test::ResourceOverlay::setInfo(home() + "/info.json",
                                                ValueMap{{"StandIn", Value(std::move(answers))}});
    }
    // Opens a panel as an owner does and lets the sheet slide up.
    std::weak_ptr<UIShareView> open() {
        auto panel = UIShareView::initWithDlegate(owner_);
        panel->setShareViewDelegate(owner_);
        panel->show();
        // Slightly more than the animation time, so the manual clock ends the slide-up before the
        // test taps.
        advance(UIShareView::kAnimationDuration + 0.01);
        // Returned weak: after show() the window holds the panel, so the pointer expires once the
        // panel leaves the window.
        return panel;
    }
    static std::shared_ptr<Button> target(UIShareView& panel, int index) {
        // Targets are found by tag, counting from kFirstTargetTag in the order the layout test
        // lists their titles.
        return std::dynamic_pointer_cast<Button>(panel.viewWithTag(UIShareView::kFirstTargetTag + index));
    }
    Point centerOf(const View& view) const {
        // Passing nullptr converts to window coordinates, which tapAt expects, so the tap lands on
        // the button's centre wherever the sheet sits.
        Rect r = view.convertRectTo(view.bounds(), nullptr);
        return {r.midX(), r.midY()};
    }
    void tapTarget(const std::weak_ptr<UIShareView>& panel, int index) {
        window_->tapAt(centerOf(*target(*panel.lock(), index)));
    }
    // Whether the panel is still in the window once any closing animation has ended.
    bool stillOpen(const std::weak_ptr<UIShareView>& panel) {
        // Advance first: a closing panel stays in the window until its animation ends.
        advance(UIShareView::kAnimationDuration + 0.01);
        auto shown = panel.lock();
        return shown && shown->superview() == window_.get();
    }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& alert : AlertView::visibleAlerts())
            out.push_back(alert->title().value_or("") + "|" + alert->message().value_or(""));
        return out;
    }

    std::shared_ptr<Owner> owner_;
    std::shared_ptr<Window> window_;
};

TEST_F(ShareViewTest, LayoutFollowsTheScreenAndTheSheetSlidesUp) {
    // A 320 x 480 screen: the sheet spans 200 to 480, the cancel button 421 to 461.
    auto panel = std::make_shared<UIShareView>(Rect(0, 0, 320, 480));
    EXPECT_EQ(panel->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(panel->backgroundColor(), Color::white(0, 0.6f));
    // Before show() the 280-point sheet sits just below the 480-point screen, at y 480. Sliding up
    // moves it to 480 - 280 = 200.
    EXPECT_EQ(panel->contentView()->frame(), Rect(0, 480, 320, 280));
    window_->addSubview(panel);
    // Inside animate the model frame takes its end value at once; presentationFrame, checked
    // later, is what follows the clock.
    View::animate(UIShareView::kAnimationDuration, [&] { panel->contentView()->setFrame({0, 200, 320, 280}); });
    EXPECT_EQ(panel->contentView()->frame(), Rect(0, 200, 320, 280));
    const char* titles[] = {"新浪微博", "QQ空间", "朋友圈", "信息", "QQ好友", "微信好友"};
    for (int i = 0; i < 6; ++i) {
        auto button = target(*panel, i);
        ASSERT_TRUE(button) << i;
        EXPECT_EQ(button->className(), "UIVerticalButton");
        EXPECT_EQ(button->currentTitle(), std::string(titles[i]));
        // Two rows of three: index 4 gives row 1, column 1, so x = 320 / 3 ≈ 106.67 and y = 108.
        const int row = i / 3, column = i % 3;
        EXPECT_NEAR(button->frame().minX(), column * 320.0 / 3, 1e-9);
        EXPECT_EQ(button->frame().minY(), row * 108.0);
        EXPECT_NEAR(button->frame().width(), 320.0 / 3, 1e-9);
        EXPECT_EQ(button->frame().height(), 108);
        EXPECT_EQ(button->titleLabel()->font().pointSize(), 12);
        EXPECT_TRUE(button->currentImage()) << titles[i];
    }
    // The cancel button is checked by the rect it takes in the sheet. Sheet-relative y 221 plus
    // the sheet's 200 gives 421, and adding its 40-point height gives 461.
    Rect cancel = panel->contentView()->convertRectTo(Rect(10, 221, 300, 40), nullptr);
    EXPECT_EQ(cancel.minY(), 421);
    EXPECT_EQ(cancel.maxY(), 461);

    // show() on the real screen: the sheet ends 280 points above the bottom after 0.3 seconds.
    auto shown = open().lock();
    EXPECT_EQ(shown->superview(), window_.get());
    EXPECT_EQ(window_->subviews().back(), shown);
    // On the 568-point window the sheet ends at 568 - 280 = 288.
    EXPECT_EQ(shown->contentView()->presentationFrame().minY(), 568 - 280);
}

TEST_F(ShareViewTest, TapsOnOverlaySheetAndCancelCloseWithoutSharing) {
    // Three taps. y 100 lands on the dimmed overlay above the sheet at 288. 288 + 218 = 506 lands
    // on the sheet below the two 108-point rows (which end at 504) and above cancel. 288 + 241 =
    // 529 lands inside cancel, which spans 509 to 549.
    for (Point tap : {Point{160, 100}, Point{160, 568 - 280 + 218}, Point{160, 568 - 280 + 241}}) {
        auto panel = open();
        window_->tapAt(tap);
        EXPECT_FALSE(stillOpen(panel)) << tap.y;
        EXPECT_TRUE(panel.expired()) << "a closed panel is released";
    }
    // No SDK call whose name contains "send" means none of the taps shared anything.
    for (const auto& call : SdkCallLog::calls())
        EXPECT_EQ(call.name.find("send"), std::string::npos) << call.service << "." << call.name;
}

TEST_F(ShareViewTest, WeChatTargetsNeedWeChatElseToastAndStayOpen) {
    setStandIn({{"WeChatInstalled", false}});
    auto panel = open();
    // Indices 2 and 5 are the two WeChat targets. With WeChat reported absent, each tap leaves the
    // panel open and adds a toast, three in all.
    for (int index : {2, 5, 2}) {
        tapTarget(panel, index);
        EXPECT_TRUE(stillOpen(panel));
    }
    EXPECT_TRUE(SdkCallLog::calls("WeChat").size() == 1u) << "only the registration";
    // Each tap put a toast on the panel.
    int toasts = 0;
    for (const auto& child : panel.lock()->subviews())
        if (child->associatedValue(kZentriToastViewKey).has_value()) ++toasts;
    EXPECT_EQ(toasts, 3);

    setStandIn({{"WeChatInstalled", true}});
    tapTarget(panel, 2);
    // With WeChat reported present, the same target shares and the panel closes.
    EXPECT_FALSE(stillOpen(panel));
    auto sends = SdkCallLog::calls("WeChat");
    ASSERT_EQ(sends.back().name, "sendReq");
    // The first argument is "1" for index 2 and, as the last check shows, "0" for index 5; the
    // rest carry the title, the share text and the store page.
    EXPECT_EQ(sends.back().arguments,
              (std::vector<std::string>{"1", "Velmora", kShareText, kStorePage, "WECHAT_TAG_JUMP_SHOWRANK", ""}));
    // The panel opened here is held only by the window, which is enough for the tap.
    tapTarget(open(), 5);
    EXPECT_EQ(SdkCallLog::calls("WeChat").back().arguments[0], "0");
}

TEST_F(ShareViewTest, QQResultCodesShowTheirAlertsAndThePanelCloses) {
    struct Case {
        int target;
        std::int64_t code;
        std::vector<std::string> alerts;
    };
    // Index 1 goes to SendReqToQZone and index 4 to sendReq. Result codes 0 and 7 show no alert,
    // each other code shows its own Error alert, and the panel closes in every case.
    const Case cases[] = {
        {1, 10000, {"Error|空间分享不支持纯文本分享，请使用图文分享"}},
        {1, 10001, {"Error|空间分享不支持纯图片分享，请使用图文分享"}},
        {4, 0, {}},
        {4, 7, {}},
        {4, -1, {"Error|发送失败"}},
        {4, 1, {"Error|未安装手Q"}},
        {4, 4, {"Error|发送参数错误"}},
        {4, 6, {"Error|App未注册"}},
    };
    for (const auto& c : cases) {
        // Clearing panels and the call log for each case keeps earlier alerts out of
        // alertMessages. It also leaves exactly two QQ calls: initWithAppId, then the request.
        OverlayPanel::removeAllPanelsForTesting();
        SdkCallLog::resetForTesting();
        setStandIn({{"QQResultCode", c.code}});
        auto panel = open();
        tapTarget(panel, c.target);
        EXPECT_EQ(alertMessages(), c.alerts) << c.code;
        if (!c.alerts.empty()) {
            EXPECT_EQ(AlertView::visibleAlerts().back()->buttonTitleAtIndex(0), "取消");
        }
        EXPECT_FALSE(stillOpen(panel));
        auto sends = SdkCallLog::calls("QQ");
        ASSERT_EQ(sends.size(), 2u);
        EXPECT_EQ(sends[0].name, "initWithAppId");
        EXPECT_EQ(sends[1].name, c.target == 1 ? "SendReqToQZone" : "sendReq");
        EXPECT_EQ(sends[1].arguments[0], kStorePage);
        EXPECT_EQ(sends[1].arguments[1], "Velmora");
        EXPECT_EQ(sends[1].arguments[2], kShareText);
        EXPECT_NE(sends[1].arguments[3], "0") << "a JPEG preview goes along";
        // No TencentOAuth object outlives the share.
        EXPECT_EQ(TencentOAuth::liveCount(), 0);
    }
}

TEST_F(ShareViewTest, WeiboSendsTheSentenceAndTheLink) {
    // Weibo gets the share text and link joined by a space as one string, then the link again.
    tapTarget(open(), 0);
    auto sends = SdkCallLog::calls("Weibo");
    ASSERT_EQ(sends.back().name, "sendRequest");
    EXPECT_EQ(sends.back().arguments,
              (std::vector<std::string>{std::string(kShareText) + " " + kStorePage, kStorePage, "all", "installPage"}));
}

TEST_F(ShareViewTest, HideNotificationClosesAnOpenPanel) {
    auto panel = open();
    NotificationCenter::defaultCenter().postNotificationName(kHideShareViewNotification);
    // The notification fades the panel at once (alpha 0); its removal waits for the animation.
    EXPECT_EQ(panel.lock()->alpha(), 0);
    EXPECT_FALSE(stillOpen(panel));
    // A closed panel no longer observes the notification.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(kHideShareViewNotification), 0u);
}

TEST_F(ShareViewTest, MessageTargetGoesToTheOwnerWhoPresentsTheComposer) {
    // Set to LightContent first, so the later check shows that presenting the composer switched
    // the status bar to Default.
    Application::sharedApplication().setStatusBarStyle(StatusBarStyle::LightContent);
    auto panel = open();
    tapTarget(panel, 3);
    // The message target goes to the owner rather than to an SDK; the owner's step presents the
    // composer.
    EXPECT_EQ(owner_->selected, std::vector<long>{3});
    EXPECT_FALSE(stillOpen(panel));
    auto composer = std::dynamic_pointer_cast<MessageComposeViewController>(owner_->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), std::string(kShareText) + " " + kStorePage);
    EXPECT_EQ(Application::sharedApplication().statusBarStyle(), StatusBarStyle::Default);

    // Each way out dismisses the composer and only logs.
    struct Case {
        bool fails;
        bool send;
        const char* line;
    };
    for (const Case& c :
         {Case{false, false, "发短信取消"}, Case{false, true, "发短信成功"}, Case{true, true, "发短信失败"}}) {
        setStandIn({{"SendTextFails", c.fails}});
        // Calling the step directly presents a fresh composer with no panel involved.
        ShareMessageStep::didSelectAtIndex(*owner_, owner_, 3);
        advance(1);
        auto shown = std::dynamic_pointer_cast<MessageComposeViewController>(owner_->presentedViewController());
        ASSERT_TRUE(shown);
        shown->view();
        c.send ? shown->send() : shown->cancel();
        advance(1);
        EXPECT_FALSE(owner_->presentedViewController()) << c.line;
        EXPECT_TRUE(logged(c.line)) << c.line;
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
}

// The composer wraps the body at characters; the lines carry the body as it is, the link
// broken where the line is full, without a hyphen inserted at the break.
TEST_F(ShareViewTest, TheComposerWrapsTheBodyWithoutInsertingHyphens) {
    ShareMessageStep::didSelectAtIndex(*owner_, owner_, 3);
    advance(1);
    auto composer = std::dynamic_pointer_cast<MessageComposeViewController>(owner_->presentedViewController());
    ASSERT_TRUE(composer);
    const std::string body = std::string(kShareText) + " " + kStorePage;
    std::shared_ptr<Label> label;
    for (const auto& child : composer->view()->subviews())
        if (auto found = std::dynamic_pointer_cast<Label>(child); found && found->text() == body) label = found;
    ASSERT_TRUE(label);
    const Rect b = label->bounds();
    // Lines are laid out with the label's own font and options for its bounds, so they are the
    // lines the label shows; joined, they must give the body back unchanged.
    auto lines = TextLayout::lines(body, label->font(), label->layoutOptions(b.width(), b.height()));
    ASSERT_GT(lines.size(), 2u) << "the body wraps";
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_FALSE(line.hyphenated) << line.text;
        joined += line.text;
    }
    EXPECT_EQ(joined, body);
}

TEST_F(ShareViewTest, MessageTargetOnADeviceThatCannotSendTextsOnlyCloses) {
    // With CanSendText false, the message target closes the panel and presents nothing.
    setStandIn({{"CanSendText", false}});
    auto panel = open();
    tapTarget(panel, 3);
    EXPECT_FALSE(stillOpen(panel));
    EXPECT_FALSE(owner_->presentedViewController());
    // Other indices are ignored by the step.
    ShareMessageStep::didSelectAtIndex(*owner_, owner_, 2);
    EXPECT_FALSE(owner_->presentedViewController());
}

TEST_F(ShareViewTest, VerticalButtonStacksImageOverTitle) {
    // Built with no action and a corner radius of 0: a black 14-point title and no control events
    // registered.
    auto button = UIVerticalButton::buttonWithFrame(Rect(0, 0, 100, 108), {}, "信息", 0);
    EXPECT_EQ(button->currentTitleColor(), Color::blackColor());
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 14);
    EXPECT_EQ(button->allControlEvents(), 0u);
    button->setImage(Image::filled(40, 40, Color::redColor()));
    button->layoutSubviews();
    const double th = button->titleLabel()->frame().height();
    // Image, 5-point gap and title are centred as one block. For a title 17 points high, (108 - 40
    // - 17 - 5) / 2 = 23, so the image sits at y 23 and the title at 23 + 45 = 68.
    const double gap = (108 - 40 - th - 5) / 2;
    // x 30 centres the 40-point image in 100: (100 - 40) / 2.
    EXPECT_EQ(button->imageView()->frame(), Rect(30, gap, 40, 40));
    EXPECT_EQ(button->titleLabel()->frame(), Rect(0, gap + 45, 100, th));
    EXPECT_EQ(button->titleLabel()->textAlignment(), TextAlignment::Center);

    // Too low for both: the image starts above the top edge.
    button->setFrame(Rect(0, 0, 100, 30));
    button->layoutSubviews();
    EXPECT_LT(button->imageView()->frame().minY(), 0);

    int taps = 0;
    auto active = UIVerticalButton::buttonWithFrame(
        Rect(0, 0, 50, 50), [&](Control&) { ++taps; }, "x", 4);
    active->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(active->layer().cornerRadius(), 4);
}

}  // namespace
