/*
 * Attaches a pull-to-refresh header to a scroll view and links the two: the header becomes a
 * subview, a weak link to it is stored on the scroll view under a key, and showing or hiding it
 * starts or stops its observation. Attaching sets the shared shown height and margin, then the top
 * inset, then a coloured area above the content, and last the header and its frame.
 */
#include "common/UIScrollViewRivoPullToRefresh.h"

#include "common/RivoPullToRefreshView.h"

using platform::Color;
using platform::Rect;
using platform::ScrollView;

namespace {

constexpr const char* kPullToRefreshViewKey = "pullToRefreshView";
constexpr double kBackgroundExtraHeight = 600;

// The height covers the hidden 75 points plus the shown height: with H 40 the frame is (0, -75,
// width, 115).
Rect headerFrame(const ScrollView& scrollView) {
    double height = RivoPullToRefreshView::kHeaderHeight + RivoPullToRefreshView::shownHeight;
    return Rect(0, -RivoPullToRefreshView::kHeaderHeight, scrollView.bounds().width(), height);
}

// 600 points of colour above the content, tagged so setBackgroundExtraBGColor can find it; it
// widens with the scroll view.
void addBackgroundExtraView(ScrollView& scrollView, Color color) {
    auto area =
        platform::View::make(Rect(0, -kBackgroundExtraHeight, scrollView.bounds().width(), kBackgroundExtraHeight));
    area->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    area->setBackgroundColor(color);
    area->setTag(kPullToRefreshBackgroundTag);
    scrollView.addSubview(area);
}

}  // namespace

void addPullToRefreshWithActionHandler(ScrollView& scrollView, std::function<void()> actionHandler,
                                       Color backgroundColor, float heightShowed) {
    RivoPullToRefreshView::shownHeight = heightShowed;
    // Every call through any overload adds the current height: two attaches with 40 take the
    // margin from 12 to 92.
    RivoPullToRefreshView::titleMargin += heightShowed;
    platform::EdgeInsets insets = scrollView.contentInset();
    insets.top = heightShowed;
    scrollView.setContentInset(insets);
    // The shared values and the inset change even when a header is already attached.
    if (pullToRefreshView(scrollView)) return;

    addBackgroundExtraView(scrollView, backgroundColor);
    auto header = platform::View::make<RivoPullToRefreshView>(headerFrame(scrollView));
    header->setPullToRefreshActionHandler(std::move(actionHandler));
    // The scroll view must be owned by a shared_ptr for shared_from_this.
    header->setScrollView(std::static_pointer_cast<ScrollView>(scrollView.shared_from_this()));
    header->setBackgroundColor(Color::clearColor());
    scrollView.addSubview(header);
    // Read after the inset was set, so the original top inset equals heightShowed.
    header->setOriginalTopInset(static_cast<float>(scrollView.contentInset().top));
    header->setOriginalBottomInset(static_cast<float>(scrollView.contentInset().bottom));
    setPullToRefreshView(scrollView, header);
    // Starts observation and sets the header's frame.
    setShowsPullToRefresh(scrollView, true);
}

void addPullToRefreshWithActionHandler(ScrollView& scrollView, std::function<void()> actionHandler,
                                       Color backgroundColor) {
    addPullToRefreshWithActionHandler(scrollView, std::move(actionHandler), backgroundColor,
                                      RivoPullToRefreshView::shownHeight);
}

void addPullToRefreshWithActionHandler(ScrollView& scrollView, std::function<void()> actionHandler) {
    addPullToRefreshWithActionHandler(scrollView, std::move(actionHandler), Color::clearColor());
}

std::shared_ptr<RivoPullToRefreshView> pullToRefreshView(const ScrollView& scrollView) {
    std::any link = scrollView.associatedValue(kPullToRefreshViewKey);
    // A missing key, a value of another type or a header already destroyed all give null.
    if (auto weak = std::any_cast<std::weak_ptr<RivoPullToRefreshView>>(&link)) return weak->lock();
    return nullptr;
}

void setPullToRefreshView(ScrollView& scrollView, const std::shared_ptr<RivoPullToRefreshView>& view) {
    scrollView.setAssociatedValue(kPullToRefreshViewKey, std::weak_ptr<RivoPullToRefreshView>(view));
}

bool showsPullToRefresh(const ScrollView& scrollView) {
    auto header = pullToRefreshView(scrollView);
    return header && !header->isHidden();
}

void setShowsPullToRefresh(ScrollView& scrollView, bool shows) {
    auto header = pullToRefreshView(scrollView);
    if (!header) return;
    header->setHidden(!shows);
    if (shows) {
        // A header already observing is only unhidden and keeps its frame.
        if (header->isObserving()) return;
        header->startObserving();
        header->setFrame(headerFrame(scrollView));
    } else if (header->isObserving()) {
        header->stopObserving();
        header->resetScrollViewContentInset();
    }
}

void setBackgroundExtraBGColor(ScrollView& scrollView, Color color) {
    if (auto area = scrollView.viewWithTag(kPullToRefreshBackgroundTag)) area->setBackgroundColor(color);
}
