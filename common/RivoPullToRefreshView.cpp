/*
 * Draws and drives a pull-to-refresh header that sits above a scroll view's content, moving
 * between idle, triggered and loading as the scroll view moves. Observing the scroll view sends
 * each contentOffset change to scrollViewDidScroll, which rewords the last-update line, fades the
 * title, moves the state on and sets the top content inset; contentSize and frame changes re-run
 * the layout. setState is the one place the state changes: it asks for a layout, starts or stops
 * the icon's spin, animates the inset and, on entering loading, calls the owner's handler.
 * startAnimating and stopAnimating let the owner enter and leave loading from code, and the static
 * shownHeight and titleMargin set at attach shape every header's layout.
 */
#include "common/RivoPullToRefreshView.h"

#include <cfloat>
#include <cmath>

#include "common/UIScrollViewRivoPullToRefresh.h"
#include "platform/foundation/Check.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

using platform::Color;
using platform::EdgeInsets;
using platform::Rect;
using platform::ScrollView;
using platform::View;

namespace {

// The three scroll view keys watched; startObserving, stopObserving and the destructor all walk
// this same list, so a key added here is both subscribed and removed.
constexpr const char* kObservedKeyPaths[] = {"contentOffset", "contentSize", "frame"};
// Names the endless rotation on the icon's layer so stopRotatingIcon removes exactly that
// animation.
constexpr const char* kSpinKey = "Spin";
constexpr double kIconSide = 30;
constexpr double kInsetAnimationDuration = 0.3;

// The smallest rectangle with whole-point edges that contains the rectangle.
Rect integral(Rect r) {
    // Floors the low edges and ceils the high ones: (0.5, 1.2, 10, 3) gives (0, 1, 11, 4), so
    // labels sit on whole points.
    double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

std::shared_ptr<platform::Label> makeLabel(const std::string& text, Color color) {
    // Only a starting frame; layoutSubviews replaces it on each pass.
    auto label = View::make<platform::Label>(Rect(60, 0, 200, 20));
    label->setFont(platform::Font::systemFontOfSize(14));
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(color);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(text);
    return label;
}

}  // namespace

RivoPullToRefreshView::RivoPullToRefreshView(Rect frame) : View(frame) {
    setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    setBackgroundColor(Color::whiteColor());
    // Calling setTextColor here creates both labels through their lazy getters and adds them as
    // subviews, so they exist from construction on.
    setTextColor(platform::Color::darkGrayColor());
    titles_ = {"Pull", "Release", "Loading"};
    // A new header counts as just refreshed.
    lastUpdateDate_ = platform::dateNow();
}

RivoPullToRefreshView::~RivoPullToRefreshView() {
    // Removes observers only if the scroll view still exists and observation is on, matching what
    // startObserving added.
    if (auto sv = scrollView_.lock(); sv && isObserving_) {
        for (const char* key : kObservedKeyPaths) sv->removeObserver(this, key);
    }
}

// Appearance

Color RivoPullToRefreshView::textColor() { return titleLabel()->textColor(); }

void RivoPullToRefreshView::setTextColor(Color color) {
    // Stored first so a label created later by its getter picks up the same colour.
    textColor_ = color;
    titleLabel()->setTextColor(color);
    loaderLabel()->setTextColor(color);
}

platform::Font RivoPullToRefreshView::textFont() { return titleLabel()->font(); }

void RivoPullToRefreshView::setTextFont(const platform::Font& font) { titleLabel()->setFont(font); }

std::shared_ptr<platform::Label> RivoPullToRefreshView::titleLabel() {
    // Built and added as a subview on first use; later calls return the same label.
    if (!titleLabel_) {
        titleLabel_ = makeLabel("Pull", textColor_);
        addSubview(titleLabel_);
    }
    return titleLabel_;
}

std::shared_ptr<platform::Label> RivoPullToRefreshView::loaderLabel() {
    if (!loaderLabel_) {
        loaderLabel_ = makeLabel("上次更新时间:", textColor_);
        addSubview(loaderLabel_);
    }
    return loaderLabel_;
}

std::shared_ptr<platform::ImageView> RivoPullToRefreshView::iconImgView() {
    if (!iconImgView_) {
        // Vertically centred in the bounds at creation; placeIcon moves it on each layout.
        double y = bounds().height() / 2 - kIconSide / 2;
        iconImgView_ = View::make<platform::ImageView>(Rect(20, y, kIconSide, kIconSide));
        iconImgView_->setImage(platform::Image::imageNamed("refresh"));
        iconImgView_->setBackgroundColor(Color::clearColor());
        addSubview(iconImgView_);
    }
    return iconImgView_;
}

void RivoPullToRefreshView::setFontAwesomeIcon(std::string name) {
    fontAwesomeIcon_ = std::move(name);
    // With no icon view yet, only the name is kept.
    if (iconImgView_) iconImgView_->setImage(platform::Image::imageNamed(fontAwesomeIcon_));
}

void RivoPullToRefreshView::setTitle(const std::optional<std::string>& title, unsigned state) {
    std::string text = title.value_or("");
    // RivoPullToRefreshStateAll (10) writes all three slots; any other value above 2 returns
    // without asking for a layout.
    if (state == RivoPullToRefreshStateAll) {
        titles_.fill(text);
    } else if (state < titles_.size()) {
        titles_[state] = text;
    } else {
        return;
    }
    setNeedsLayout();
}

// Layout

double RivoPullToRefreshView::titleHeight(const std::string& title) {
    // An empty title takes no height, closing the title row to zero.
    if (title.empty()) return 0;
    auto label = titleLabel();
    platform::TextLayout::Options options;
    // Measured within the width less 70 points and one line high, then rounded up: a 16.7-point
    // line gives 17.
    options.width = bounds().width() - 70;
    options.height = label->font().lineHeight();
    options.lineBreakMode = label->lineBreakMode();
    return std::ceil(platform::TextLayout::measure(title, label->font(), options).height);
}

void RivoPullToRefreshView::layoutSubviews() {
    // setState rejects values above loading, so state_ always indexes titles_.
    VELMORA_CHECK(state_ < titles_.size());
    const std::string& title = titles_[state_];
    titleLabel()->setText(title);
    double th = titleHeight(title);
    double width = bounds().width();
    // Counts up from the header's bottom past the shown height, the title and the margin: with H
    // 0, margin 12 and a 17-point title, titleY is 75 - 0 - 17 - 12 = 46, and the last-update line
    // sits 20 points higher at 26.
    double titleY = kHeaderHeight - shownHeight - th - titleMargin;
    titleLabel()->setFrame(integral(Rect(0, titleY, width, th)));
    loaderLabel()->setFrame(integral(Rect(0, titleY - 20, width, th)));
    placeIcon(titleY);
}

void RivoPullToRefreshView::placeIcon(double titleY) {
    auto icon = iconImgView();
    platform::Size size = icon->bounds().size;
    double x = bounds().width() / 2 - size.width / 2 - 100;
    const Rect inPlace(x, titleY - 19, size.width, size.height);
    // Idle hides the icon 76 points above its shown place (titleY - 95 against titleY - 19), so
    // the next non-idle layout animates it in.
    if (state_ == RivoPullToRefreshStateIdle) {
        icon->setAlpha(0);
        icon->setFrame(Rect(x, titleY - 95, size.width, size.height));
        return;
    }
    // Loading keeps the icon where the triggered state put it. A pull let go before a layout
    // pass saw it triggered (the release comes in the same pass as the last move, as the
    // driver's pull does, or on a slow frame) reaches loading with the icon still hidden: it
    // comes into place now, as it would have while triggered.
    if (state_ == RivoPullToRefreshStateLoading && icon->alpha() == 1 && icon->frame() == inPlace) return;
    // The icon fades in and slides to its place over 0.3 s while still taking touches.
    View::animate(0.3, 0, platform::AnimationOptionAllowUserInteraction, [&] {
        icon->setAlpha(1);
        icon->setFrame(inPlace);
    });
}

// Observation

void RivoPullToRefreshView::startObserving() {
    auto sv = scrollView();
    // Needs an attached scroll view, and does nothing while already observing, so no key gets two
    // observers.
    if (!sv || isObserving_) return;
    // The handlers hold only a weak link, so the scroll view's subscriptions never keep the header
    // alive; shared_from_this requires the header to be owned by a shared_ptr.
    std::weak_ptr<RivoPullToRefreshView> weak = std::static_pointer_cast<RivoPullToRefreshView>(shared_from_this());
    for (const char* key : kObservedKeyPaths) {
        // this is the observer identity that removeObserver later matches.
        sv->addObserver(this, key, [weak](const platform::KeyValueChange& change) {
            if (auto self = weak.lock()) self->observeValueForKeyPath(change);
        });
    }
    isObserving_ = true;
}

void RivoPullToRefreshView::stopObserving() {
    if (!isObserving_) return;
    // If the scroll view is already gone, only the flag is cleared.
    if (auto sv = scrollView()) {
        for (const char* key : kObservedKeyPaths) sv->removeObserver(this, key);
    }
    isObserving_ = false;
}

void RivoPullToRefreshView::observeValueForKeyPath(const platform::KeyValueChange& change) {
    if (change.keyPath == "contentOffset") {
        scrollViewDidScroll(change.pointValue());
    } else if (change.keyPath == "contentSize") {
        layoutSubviews();
        // Lays out, then puts the frame back to 75 points tall at -75, without the shown height
        // that headerFrame added at attach.
        setFrame(Rect(0, -kHeaderHeight, frame().width(), kHeaderHeight));
    } else if (change.keyPath == "frame") {
        layoutSubviews();
    }
}

void RivoPullToRefreshView::willMoveToSuperview(View* newSuperview) {
    // Acts only on removal from the superview; moving to another superview keeps observing.
    if (newSuperview) return;
    auto sv = scrollView();
    if (sv && ::showsPullToRefresh(*sv) && isObserving_) stopObserving();
}

// Scroll handling

std::string RivoPullToRefreshView::lastUpdateText(double nowSeconds) const {
    // Both times are cut to whole seconds first: now 1000.9 and last 900.2 give 100, which is
    // worded as 100 / 60 = 1 minute.
    auto elapsed = static_cast<long long>(std::trunc(nowSeconds)) - static_cast<long long>(std::trunc(lastUpdateDate_));
    // Ages of zero or below skip this branch and are worded as 0 minutes below, since integer
    // division truncates toward zero.
    if (elapsed >= 1 && elapsed <= 59) return "不到1分钟";
    if (elapsed < 3600) return platform::format("%d分钟前", elapsed / 60);
    if (elapsed < 86400) return platform::format("%d小时前", elapsed / 3600);
    // A day or more shows the date itself in the given pattern.
    return platform::DateFormatter("yyyy:MM:dd").stringFromDate(lastUpdateDate_);
}

void RivoPullToRefreshView::updateLastUpdateLabel() {
    // Reworded on every scroll event, so the age stays current while the header is in view.
    loaderLabel()->setText(platform::format("上次更新:%@", lastUpdateText(platform::dateNow())));
}

void RivoPullToRefreshView::scrollViewDidScroll(platform::Point contentOffset) {
    auto self = shared_from_this();  // the handler may drop the last owner
    double y = contentOffset.y;
    // The title fades in with the pull: y -75 gives 0.9, y -30 gives 0.3, and offsets of -7.5 or
    // more give zero or below.
    titleLabel()->setAlpha(-y / kHeaderHeight - 0.1);
    updateLastUpdateLabel();
    auto sv = scrollView();
    if (!sv) return;
    // While loading, only the inset follows the finger, and the state stays until stopAnimating.
    if (state_ == RivoPullToRefreshStateLoading) {
        adjustInsetWhileLoading(*sv);
        return;
    }
    updateStateForOffset(*sv, y);
    // If this event just started loading, setState has already set the loading inset, and
    // adjusting again would undo it.
    if (state_ != RivoPullToRefreshStateLoading) adjustInsetForOffset(*sv);
}

void RivoPullToRefreshView::adjustInsetWhileLoading(ScrollView& sv) {
    EdgeInsets insets = sv.contentInset();
    // The top inset follows the pull but stops at the loading height: original 40 and frame 115
    // with 200 pulled give 155, and pushing up gives 0.
    double pulled = std::max(-sv.contentOffset().y, 0.0);
    insets.top = std::min(pulled, originalTopInset_ + frame().height());
    sv.setContentInset(insets);
}

void RivoPullToRefreshView::updateStateForOffset(ScrollView& sv, double y) {
    // A frame top of -75 with an original inset of 40 gives a threshold of -115, which a drag must
    // pass to trigger.
    double threshold = frame().minY() - originalTopInset_;
    bool dragging = sv.isDragging();
    // Letting go while triggered starts loading whatever the offset; moving back to the threshold
    // or above returns any other state to idle.
    if (!dragging && state_ == RivoPullToRefreshStateTriggered)
        setState(RivoPullToRefreshStateLoading);
    else if (y < threshold && dragging && state_ == RivoPullToRefreshStateIdle)
        setState(RivoPullToRefreshStateTriggered);
    else if (y >= threshold && state_ != RivoPullToRefreshStateIdle)
        setState(RivoPullToRefreshStateIdle);
}

void RivoPullToRefreshView::adjustInsetForOffset(ScrollView& sv) {
    double offset = sv.contentOffset().y;
    double shown = shownHeight;
    EdgeInsets insets = sv.contentInset();
    // With H 40: offset -10 gives top 10, offset -50 gives 40, and offset 0 or more clears every
    // side of the inset, bottom too.
    if (-shown < offset && offset < 0) {
        insets.top = -offset;
    } else if (offset > -shown) {
        insets = EdgeInsets{};
    } else {
        insets.top = shown;
    }
    sv.setContentInset(insets);
}

// States

void RivoPullToRefreshView::setState(unsigned state) {
    // Repeated states and values above loading are ignored, which keeps titles_ indexable in
    // layout.
    if (state == state_ || state > RivoPullToRefreshStateLoading) return;
    auto self = shared_from_this();  // the handler may drop the last owner
    unsigned previous = state_;
    // Loading is reached from Triggered (a pull let go) or from startAnimating, never skipped to.
    VELMORA_CHECK(state != RivoPullToRefreshStateLoading || previous == RivoPullToRefreshStateTriggered);
    state_ = state;
    // The new state's title and icon place appear at the next layout pass.
    setNeedsLayout();
    if (state == RivoPullToRefreshStateLoading) {
        startRotatingIcon();
        setScrollViewContentInsetForLoading();
        // The check above makes the previous state triggered here, so a set handler runs on every
        // entry to loading, whether from a pull or from startAnimating; a copy is called so the
        // handler can replace itself.
        if (previous == RivoPullToRefreshStateTriggered && pullToRefreshActionHandler_) {
            auto handler = pullToRefreshActionHandler_;
            handler();
        }
    } else if (state == RivoPullToRefreshStateIdle) {
        stopRotatingIcon();
        resetScrollViewContentInset();
        // Reset on each return to idle; startAnimating may clear it again for its own automatic
        // scroll.
        wasTriggeredByUser_ = true;
    }
}

void RivoPullToRefreshView::startAnimating() {
    // Keeps the header alive while setState runs the handler.
    auto self = shared_from_this();
    // Passing through triggered first meets setState's rule for entering loading, and the layout
    // that follows puts the icon in place before loading starts.
    setState(RivoPullToRefreshStateTriggered);
    layoutIfNeeded();
    auto sv = scrollView();
    // Only a scroll view resting at offset 0 is scrolled down by the header's height to show it;
    // that scroll is marked as not the user's, so stopAnimating scrolls back.
    if (sv && std::fabs(sv->contentOffset().y) < FLT_EPSILON) {
        sv->setContentOffset({sv->contentOffset().x, -frame().height()}, true);
        wasTriggeredByUser_ = false;
    } else {
        wasTriggeredByUser_ = true;
    }
    setState(RivoPullToRefreshStateLoading);
}

void RivoPullToRefreshView::stopAnimating() {
    auto self = shared_from_this();
    // Read before setState(Idle), which sets the flag back to true.
    bool triggeredByUser = wasTriggeredByUser_;
    setState(RivoPullToRefreshStateIdle);
    auto sv = scrollView();
    // Scrolls back to the original inset only after an automatic start, and only if the content is
    // still pulled below it.
    if (!triggeredByUser && sv && sv->contentOffset().y < -originalTopInset_) {
        sv->setContentOffset({sv->contentOffset().x, -originalTopInset_}, true);
    }
}

// Spinning icon and insets

void RivoPullToRefreshView::startRotatingIcon() {
    platform::LayerAnimation spin;
    spin.keyPath = "transform.rotation";
    spin.fromValue = 0;
    // One full turn every 1.2 s, repeated without end until stopRotatingIcon removes it by key.
    spin.toValue = static_cast<float>(2 * M_PI);
    spin.duration = 1.2;
    spin.repeatCount = HUGE_VAL;
    iconImgView()->layer().addAnimation(spin, kSpinKey);
}

void RivoPullToRefreshView::stopRotatingIcon() { iconImgView()->layer().removeAnimationForKey(kSpinKey); }

// Moves the scroll view, so not const though the compiler would allow it.
void RivoPullToRefreshView::resetScrollViewContentInset() {  // NOLINT(readability-make-member-function-const)
    auto sv = scrollView();
    if (!sv) return;
    EdgeInsets insets = sv->contentInset();
    // Returns the top inset to its value at attach and keeps the other sides.
    insets.top = originalTopInset_;
    setScrollViewContentInset(insets);
}

void RivoPullToRefreshView::setScrollViewContentInsetForLoading() {
    auto sv = scrollView();
    if (!sv) return;
    EdgeInsets insets = sv->contentInset();
    // Holds the header open: an original 40 plus a frame height of 115 gives 155.
    insets.top = originalTopInset_ + frame().height();
    setScrollViewContentInset(insets);
}

void RivoPullToRefreshView::setScrollViewContentInset(EdgeInsets insets) const {
    auto sv = scrollView();
    if (!sv) return;
    // Begins from the current state, so a new inset takes over from one still animating instead of
    // jumping.
    View::animate(kInsetAnimationDuration, 0,
                  platform::AnimationOptionBeginFromCurrentState | platform::AnimationOptionAllowUserInteraction,
                  [&] { sv->setContentInset(insets); });
}
