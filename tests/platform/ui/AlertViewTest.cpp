/*
 * Checks how alert views and action sheets number their buttons, report the chosen button to their
 * delegates, and stack in front of a window. One Answers object acts as delegate for both kinds
 * and logs each callback as a string, so a test compares the whole call sequence at once. Alerts
 * appear through show() and sheets through showInView(). Both kinds are listed in static visible
 * lists (visibleAlerts, visibleSheets, visiblePanels), which the tests read back after clicks,
 * dismissals and taps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;

namespace {

// Implements both delegate interfaces; the overloads differ only in their first argument type.
// Sheet dismissals are not logged, so only sheet clicks show up in the log.
class Answers : public AlertViewDelegate, public ActionSheetDelegate {
public:
    std::vector<std::string> calls;
    void clickedButtonAtIndex(AlertView& alert, long index) override {
        // Logs whether the alert was still visible when the click arrived; later tests expect
        // "shown", so the click callback runs before the alert is removed.
        calls.push_back("alert tag " + std::to_string(alert.tag()) + " clicked " + std::to_string(index) +
                        (alert.isVisible() ? " shown" : " gone"));
    }
    void didDismissWithButtonIndex(AlertView&, long index) override {
        calls.push_back("alert dismissed " + std::to_string(index));
    }
    void clickedButtonAtIndex(ActionSheet&, long index) override {
        calls.push_back("sheet clicked " + std::to_string(index));
    }
    void didDismissWithButtonIndex(ActionSheet&, long) override {}
};

class AlertViewTest : public controller_test::ControllerTest {
protected:
    // Alerts and sheets take their delegate as a weak pointer, so this shared pointer is what
    // keeps the delegate alive through a test.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(AlertViewTest, ButtonIndicesStartWithTheCancelButton) {
    // With a cancel title, cancel takes index 0 and the other titles follow from 1, so the two
    // titles here give two buttons and an added button gets index 2.
    auto withCancel =
        std::make_shared<AlertView>("提示", "当前没有网络，请连接网络再试", std::weak_ptr<AlertViewDelegate>(), "取消",
                                    std::vector<std::string>{"确定"});
    EXPECT_EQ(withCancel->numberOfButtons(), 2);
    EXPECT_EQ(withCancel->cancelButtonIndex(), 0);
    EXPECT_EQ(withCancel->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(withCancel->buttonTitleAtIndex(1), "确定");
    EXPECT_EQ(withCancel->addButtonWithTitle("分享给好友"), 2);

    auto noCancel = std::make_shared<AlertView>("提示", std::nullopt, std::weak_ptr<AlertViewDelegate>(), std::nullopt,
                                                std::vector<std::string>{"确定"});
    // Without a cancel title, cancelButtonIndex is -1 and the first other title takes index 0; an
    // index past the end gives an empty title rather than failing.
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(noCancel->buttonTitleAtIndex(5), "");
}

TEST_F(AlertViewTest, ActionSheetIndicesPutDestructiveFirstAndCancelLast) {
    // Sheets order their buttons differently: the destructive button (if any) comes first, then
    // the other titles, and cancel last, so three titles take 0 to 2 and cancel takes 3.
    auto sheet =
        std::make_shared<ActionSheet>("自定义背景图片", std::weak_ptr<ActionSheetDelegate>(), "取消", std::nullopt,
                                      std::vector<std::string>{"拍照", "从相册选择", "恢复成主题默认"});
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "恢复成主题默认");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    // Added buttons go before the cancel button.
    EXPECT_EQ(sheet->addButtonWithTitle("更多"), 3);
    // The added button took cancel's old index 3, which pushes cancel to 4.
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);

    auto destructive = std::make_shared<ActionSheet>(std::nullopt, std::weak_ptr<ActionSheetDelegate>(), "取消", "删除",
                                                     std::vector<std::string>{"A"});
    // A destructive title takes index 0, shifting "A" to 1 and cancel to 2.
    EXPECT_EQ(destructive->destructiveButtonIndex(), 0);
    EXPECT_EQ(destructive->buttonTitleAtIndex(1), "A");
    EXPECT_EQ(destructive->cancelButtonIndex(), 2);
}

TEST_F(AlertViewTest, TheChosenButtonIsAnsweredToTheDelegateAndTheAlertGoes) {
    // The tag makes the log show which alert answered.
    auto alert = std::make_shared<AlertView>("提示", "规则", answers, "取消", std::vector<std::string>{"确定"});
    alert->setTag(111);
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0], alert);
    // Index 1 is the first non-cancel title; the delegate hears the click while the alert is still
    // shown, then the dismissal with the same index.
    alert->clickButtonAtIndex(1);
    EXPECT_EQ(answers->calls, (std::vector<std::string>{"alert tag 111 clicked 1 shown", "alert dismissed 1"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // A gone alert answers nothing more.
    alert->clickButtonAtIndex(0);
    EXPECT_EQ(answers->calls.size(), 2u);
}

TEST_F(AlertViewTest, DismissalFromCodeDoesNotReportAClick) {
    auto alert = std::make_shared<AlertView>("提示", std::nullopt, answers, "确定");
    alert->show();
    // Dismissing from code reaches only didDismissWithButtonIndex and never clickedButtonAtIndex.
    alert->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(answers->calls, (std::vector<std::string>{"alert dismissed 0"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, AnAlertWithoutDelegateOrWhoseDelegateIsGoneJustCloses) {
    // An empty weak delegate: the click has no one to tell but must still remove the alert.
    auto alert =
        std::make_shared<AlertView>("提示", "最少得保留一个服务器", std::weak_ptr<AlertViewDelegate>(), "确定");
    alert->show();
    alert->clickButtonAtIndex(0);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    auto delegate = std::make_shared<Answers>();
    auto orphan = std::make_shared<AlertView>("提示", std::nullopt, delegate, "确定");
    // Dropping the only strong reference expires the alert's weak delegate before it is shown; the
    // click then finds no delegate, yet the alert still hides.
    delegate.reset();
    orphan->show();
    orphan->clickButtonAtIndex(0);
    EXPECT_FALSE(orphan->isVisible());
}

TEST_F(AlertViewTest, AlertsAndSheetsStayInFrontOfPresentedScreensAndAnswerTaps) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto sheet = std::make_shared<ActionSheet>("自定义背景图片", answers, "取消", std::nullopt,
                                               std::vector<std::string>{"拍照", "从相册选择"});
    sheet->showInView(window.get());
    auto alert =
        std::make_shared<AlertView>("提示", "设备不支持拍照", answers, std::nullopt, std::vector<std::string>{"确定"});
    alert->show();
    // A screen presented after the overlays were shown must not cover them: the alert stays the
    // window's last subview, the sheet sits just below it, and the alert is the newest visible
    // panel.
    root->presentViewController(std::make_shared<ViewController>(), false);
    const auto& front = window->subviews();
    ASSERT_GE(front.size(), 3u);
    EXPECT_EQ(front[front.size() - 1], alert);
    EXPECT_EQ(front[front.size() - 2], sheet);
    EXPECT_EQ(OverlayPanel::visiblePanels().back(), alert);
    EXPECT_EQ(ActionSheet::visibleSheets().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);

    // A tap on the alert's button, through hit testing.
    auto button = alert->buttonAtIndex(0);
    // Converting to a null view gives window coordinates, so tapping the middle of the rectangle
    // goes through the window's hit testing as a real touch would; the logged tag is 0 because
    // none was set.
    Rect r = button->convertRectTo(button->bounds(), nullptr);
    window->tapAt({r.midX(), r.midY()});
    EXPECT_EQ(answers->calls, (std::vector<std::string>{"alert tag 0 clicked 0 shown", "alert dismissed 0"}));

    // Then the sheet's second button; its box sits at the bottom of the screen.
    auto second = sheet->buttonAtIndex(1);
    Rect s = second->convertRectTo(second->bounds(), nullptr);
    // Only requires the button's top edge to lie below y = 284.
    EXPECT_GT(s.minY(), 568 / 2);
    window->tapAt({s.midX(), s.midY()});
    EXPECT_EQ(answers->calls.back(), "sheet clicked 1");
    // After both taps no panel is left: the alert was dismissed by its button and the sheet by its
    // second button.
    EXPECT_TRUE(OverlayPanel::visiblePanels().empty());
}

}  // namespace
