#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

enum RivoPullToRefreshState : unsigned {
    RivoPullToRefreshStateIdle = 0,
    RivoPullToRefreshStateTriggered = 1,
    RivoPullToRefreshStateLoading = 2,
    // setTitle(): every state at once.
    RivoPullToRefreshStateAll = 10,
};

// The header above a scroll view's content: pulled down past its height and let go, it runs
// its owner's handler and spins its icon until the owner calls stopAnimating(). It lives as a
// subview of the scroll view and follows it through observation. Main thread only.
class RivoPullToRefreshView : public platform::View {
public:
    using ActionHandler = std::function<void()>;

    // Height of the part above the content that the layout keeps hidden: the header's frame
    // starts this far above the content's top.
    static constexpr double kHeaderHeight = 75;
    // Shared by every attached header: the shown height H (the top inset given at attach) and
    // the title margin M, which every three-argument attach raises by its height.
    static inline float shownHeight = 0;
    static inline float titleMargin = 12;

    explicit RivoPullToRefreshView(platform::Rect frame);
    ~RivoPullToRefreshView() override;
    RivoPullToRefreshView(const RivoPullToRefreshView&) = delete;
    RivoPullToRefreshView& operator=(const RivoPullToRefreshView&) = delete;

    platform::Color arrowColor() const { return arrowColor_; }
    void setArrowColor(platform::Color color) { arrowColor_ = color; }
    platform::Color textColor();
    void setTextColor(platform::Color color);
    platform::Font textFont();
    void setTextFont(const platform::Font& font);

    std::shared_ptr<platform::Label> titleLabel();
    std::shared_ptr<platform::Label> loaderLabel();
    std::shared_ptr<platform::ImageView> iconImgView();

    const std::string& fontAwesomeIcon() const { return fontAwesomeIcon_; }
    void setFontAwesomeIcon(std::string name);

    unsigned state() const { return state_; }
    void setState(unsigned state);

    double lastUpdateDate() const { return lastUpdateDate_; }
    // Stored only; the last-update line is worded from it at the next scroll event.
    void setLastUpdateDate(double secondsSince1970) { lastUpdateDate_ = secondsSince1970; }

    const ActionHandler& pullToRefreshActionHandler() const { return pullToRefreshActionHandler_; }
    void setPullToRefreshActionHandler(ActionHandler handler) { pullToRefreshActionHandler_ = std::move(handler); }

    const std::array<std::string, 3>& titles() const { return titles_; }
    // A missing text counts as empty; state RivoPullToRefreshStateAll sets all three; any other
    // state outside 0..2 is ignored.
    void setTitle(const std::optional<std::string>& title, unsigned state);

    std::shared_ptr<platform::ScrollView> scrollView() const { return scrollView_.lock(); }
    void setScrollView(const std::shared_ptr<platform::ScrollView>& scrollView) { scrollView_ = scrollView; }
    float originalTopInset() const { return originalTopInset_; }
    void setOriginalTopInset(float inset) { originalTopInset_ = inset; }
    float originalBottomInset() const { return originalBottomInset_; }
    void setOriginalBottomInset(float inset) { originalBottomInset_ = inset; }
    bool wasTriggeredByUser() const { return wasTriggeredByUser_; }
    bool showsPullToRefresh() const { return showsPullToRefresh_; }
    void setShowsPullToRefresh(bool shows) { showsPullToRefresh_ = shows; }
    bool isObserving() const { return isObserving_; }

    void startAnimating();
    void stopAnimating();

    // Subscribes to the scroll view's "contentOffset", "contentSize" and "frame" changes, or
    // ends those subscriptions.
    void startObserving();
    void stopObserving();

    // A new content offset of the scroll view.
    void scrollViewDidScroll(platform::Point contentOffset);
    void observeValueForKeyPath(const platform::KeyValueChange& change);

    void layoutSubviews() override;
    void willMoveToSuperview(platform::View* newSuperview) override;
    std::string className() const override { return "RivoPullToRefreshView"; }

    void startRotatingIcon();
    void stopRotatingIcon();
    void resetScrollViewContentInset();
    void setScrollViewContentInsetForLoading();
    void setScrollViewContentInset(platform::EdgeInsets insets) const;

    // The age of the last refresh as the last-update line words it, for `nowSeconds`.
    std::string lastUpdateText(double nowSeconds) const;

private:
    void updateLastUpdateLabel();
    void adjustInsetWhileLoading(platform::ScrollView& scrollView);
    void updateStateForOffset(platform::ScrollView& scrollView, double y);
    void adjustInsetForOffset(platform::ScrollView& scrollView);
    void placeIcon(double titleY);
    double titleHeight(const std::string& title);

    platform::Color arrowColor_ = platform::Color::grayColor();
    platform::Color textColor_ = platform::Color::darkGrayColor();
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> loaderLabel_;
    std::shared_ptr<platform::ImageView> iconImgView_;
    std::string fontAwesomeIcon_ = "icon-refresh";
    unsigned state_ = RivoPullToRefreshStateIdle;
    double lastUpdateDate_ = 0;
    ActionHandler pullToRefreshActionHandler_;
    std::array<std::string, 3> titles_;
    std::weak_ptr<platform::ScrollView> scrollView_;
    float originalTopInset_ = 0;
    float originalBottomInset_ = 0;
    bool wasTriggeredByUser_ = true;
    bool showsPullToRefresh_ = false;
    bool isObserving_ = false;
};
