/*
 * Tests the SDK classes whose answers (installed, supported, result code) come from the "StandIn"
 * part of the bundle's info. Each case sets those answers by rewriting the info through
 * ResourceOverlay. The tests read calls back from SdkCallLog by name and arguments. The fixture
 * uses a manual clock, so work posted to the main queue runs only when advance() moves time.
 * RatingPrompt tests seed UserDefaults with use counts and first-use times directly, to reach each
 * limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sdk/AdBannerView.h"
#include "platform/sdk/PushService.h"
#include "platform/sdk/QQApiInterface.h"
#include "platform/sdk/RatingPrompt.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/TencentOAuth.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayPanel.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class StandInSdkTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
    }
    // The third WeChat case expects support again after the second case turned it off, so each
    // call must replace the whole StandIn map.
    void setStandIn(ValueMap answers) {
        velmora::test::ResourceOverlay::setInfo(home() + "/info.json",
                                                ValueMap{{"StandIn", Value(std::move(answers))}});
    }
    // Builds a web-page share with a jump tag; the scene appears as the first logged argument.
    static WeChatSendMessageRequest webPage(int scene) {
        WeChatSendMessageRequest request;
        request.message.title = "Velmora";
        request.message.mediaObject = WeChatWebpageObject{"https://apps.korveth.example/velmora"};
        request.message.mediaTagName = "WECHAT_TAG_JUMP_SHOWRANK";
        request.scene = scene;
        return request;
    }
};

TEST_F(StandInSdkTest, WeChatAnswersFromSettingsAndSendsOnlyWhenRegistered) {
    EXPECT_TRUE(WeChatApi::isWXAppInstalled());
    EXPECT_FALSE(WeChatApi::sendReq(webPage(1)));  // not registered yet
    WeChatApi::registerApp("wx0123456789abcdef");
    EXPECT_TRUE(WeChatApi::sendReq(webPage(1)));
    auto sends = SdkCallLog::calls("WeChat");
    // Three WeChat calls are logged by this point, and the accepted send is the third. Its
    // arguments hold the scene at 0, the URL at 3 and the tag at 4.
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[2].arguments[0], "1");
    EXPECT_EQ(sends[2].arguments[3], "https://apps.korveth.example/velmora");
    EXPECT_EQ(sends[2].arguments[4], "WECHAT_TAG_JUMP_SHOWRANK");

    struct Case {
        ValueMap answers;
        bool installed, supported;
    };
    // The string "yes" counts as true. Without WeChatSupportsApi, support matches installed in
    // these cases, and a send succeeds exactly when support is true.
    const Case cases[] = {{{{"WeChatInstalled", false}}, false, false},
                          {{{"WeChatInstalled", true}, {"WeChatSupportsApi", false}}, true, false},
                          {{{"WeChatInstalled", "yes"}}, true, true}};
    for (const auto& c : cases) {
        setStandIn(c.answers);
        EXPECT_EQ(WeChatApi::isWXAppInstalled(), c.installed);
        EXPECT_EQ(WeChatApi::isWXAppSupportApi(), c.supported);
        EXPECT_EQ(WeChatApi::sendReq(webPage(0)), c.supported);
    }
}

TEST_F(StandInSdkTest, QQResultCodeComesFromSettings) {
    QQSendMessageRequest request;
    request.message.url = "https://apps.korveth.example/velmora";
    TencentOAuth oauth("1104837261", {});
    EXPECT_EQ(TencentOAuth::liveCount(), 1);
    // With no QQResultCode set, sends return 0; after 10000 is set, the QZone send returns that
    // code.
    EXPECT_EQ(QQApiInterface::sendReq(request), 0);
    setStandIn({{"QQResultCode", 10000}});
    EXPECT_EQ(QQApiInterface::SendReqToQZone(request), 10000);
    EXPECT_EQ(SdkCallLog::names(), (std::vector<std::string>{"QQ.initWithAppId", "QQ.sendReq", "QQ.SendReqToQZone"}));
}

TEST_F(StandInSdkTest, WeiboWithoutAppOpensInstallPage) {
    WeiboSDK::enableDebugMode(true);
    WeiboSDK::registerApp("284617395");
    WeiboSendMessageRequest request;
    request.message.text = "推荐 https://apps.korveth.example/velmora";
    request.authRequest = WeiboAuthorizeRequest{"https://apps.korveth.example/velmora", "all"};
    request.shouldOpenWeiboAppInstallPageIfNotInstalled = true;
    EXPECT_TRUE(WeiboSDK::sendRequest(request));
    // While Weibo counts as installed, the send succeeds and no URL is opened.
    EXPECT_TRUE(Application::sharedApplication().openedURLs().empty());

    setStandIn({{"WeiboInstalled", false}});
    EXPECT_FALSE(WeiboSDK::sendRequest(request));
    // With Weibo missing and the request asking for it, the install URL from the bundle's info is
    // opened once. With the flag cleared, the send still fails but opens nothing more.
    EXPECT_EQ(Application::sharedApplication().openedURLs(),
              std::vector<std::string>{Bundle::main().infoString("WeiboInstallURL")});
    request.shouldOpenWeiboAppInstallPageIfNotInstalled = false;
    EXPECT_FALSE(WeiboSDK::sendRequest(request));
    EXPECT_EQ(Application::sharedApplication().openedURLs().size(), 1u);

    // Debug lines name what happens, never the key.
    EXPECT_TRUE(logged("WeiboSDK: "));
    for (const auto& line : DebugConsole::captured()) EXPECT_EQ(line.find("284617395"), std::string::npos) << line;
}

TEST_F(StandInSdkTest, PushBindsOnlyARegisteredChannelWithAToken) {
    std::vector<std::pair<Value, std::optional<std::string>>> answers;
    auto record = [&answers](const Value& result, const std::optional<std::string>& error) {
        answers.emplace_back(result, error);
    };
    // This bind comes before the channel and the token exist, so its answer carries no result and
    // an error.
    PushService::bindChannelWithCompleteHandler(record);
    PushService::registerChannel(Value(), "Vk3pQ8sLm2Xr7TgN4bWc9HdY", PushMode::Production, {}, {}, {}, false);
    PushService::registerDeviceToken(Data{1, 2, 3});
    PushService::bindChannelWithCompleteHandler(record);
    EXPECT_TRUE(answers.empty());  // answered on the main queue
    advance(0.01);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].first.isNone());
    EXPECT_TRUE(answers[0].second);
    // The second bind, made after registration and token, gets error_code 0, a text channel_id and
    // no error.
    EXPECT_EQ(answers[1].first["error_code"].integerValue(), 0);
    EXPECT_TRUE(answers[1].first["channel_id"].isText());
    EXPECT_FALSE(answers[1].second);
}

TEST_F(StandInSdkTest, RatingPromptAsksOnceBothLimitsAreReached) {
    auto prompt = RatingPrompt::sharedInstance();
    prompt->setDaysUntilPrompt(5);
    prompt->setUsesUntilPrompt(15);
    auto& defaults = UserDefaults::standard();
    const double now = RunLoop::main().wallNow();

    // Starting from 13 stored uses and a first use 6 days ago, one counted launch makes 14 uses,
    // short of 15, so no alert.
    defaults.setInteger(13, platform::RatingPrompt::kUsesKey);
    defaults.setDouble(now - 6 * 86400.0, platform::RatingPrompt::kFirstUseKey);
    prompt->appLaunched(true);  // 14 uses
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    defaults.setDouble(now - 4 * 86400.0, platform::RatingPrompt::kFirstUseKey);
    prompt->appLaunched(true);  // 15 uses, 4 days
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    defaults.setDouble(now - 5 * 86400.0, platform::RatingPrompt::kFirstUseKey);
    // appLaunched(false) still counts a use (see the next test) but is expected not to prompt. The
    // true call after it, with 5 days and more than 15 uses, does prompt.
    prompt->appLaunched(false);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    prompt->appLaunched(true);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "敢不敢给个好评？");
    EXPECT_EQ(alerts[0]->title(), "评价" + Bundle::main().infoString("CFBundleDisplayName"));
    ASSERT_EQ(alerts[0]->numberOfButtons(), 3);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "现在去评价");

    // Button 1 opens RateURL from the bundle's info, and a further launch does not prompt again.
    alerts[0]->clickButtonAtIndex(1);
    EXPECT_EQ(Application::sharedApplication().openedURLs(),
              std::vector<std::string>{Bundle::main().infoString("RateURL")});
    // Clears the alert's panel so that visibleAlerts() shows only what the next launch brings.
    OverlayPanel::removeAllPanelsForTesting();
    prompt->appLaunched(true);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(StandInSdkTest, RatingPromptCountsOnFromAnyStoredUseCount) {
    auto prompt = RatingPrompt::sharedInstance();
    auto& defaults = UserDefaults::standard();
    // The results fit a stored count clamped to 0..2147483647 before one use is added: INT64_MAX
    // gives 2147483648, and -5 gives 1.
    for (auto [stored, counted] : {std::pair<std::int64_t, std::int64_t>{INT64_MAX, 2147483648LL}, {-5, 1}}) {
        defaults.setInteger(stored, platform::RatingPrompt::kUsesKey);
        prompt->appLaunched(false);
        EXPECT_EQ(defaults.integerForKey(platform::RatingPrompt::kUsesKey), counted) << stored;
    }
}

TEST_F(StandInSdkTest, BannerShowsPlaceholderOnceRequested) {
    // A new banner shows nothing. After it gets an ad unit and a request, it holds an ad and shows
    // the placeholder text, and only the load request is logged.
    auto banner = View::make<AdBannerView>(Rect(0, 0, 320, 50));
    EXPECT_EQ(banner->displayedText(), "");
    banner->setAdUnitID("ca-app-pub-0000000000000000/0000000000");
    banner->loadRequest(AdRequest::request());
    EXPECT_TRUE(banner->hasAd());
    EXPECT_EQ(banner->displayedText(), AdBannerView::kPlaceholderText);
    EXPECT_EQ(SdkCallLog::names(), std::vector<std::string>{"Ads.bannerLoadRequest"});
}

}  // namespace
