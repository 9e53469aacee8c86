#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

namespace platform {

// One reported change of an observed key path with its new value.
struct KeyValueChange {
    using NewValue = std::variant<std::monostate, Point, Size, Rect>;
    std::string keyPath;
    NewValue newValue;

    // The new value as the key path's type; zero when the change carries another kind.
    Point pointValue() const;
    Size sizeValue() const;
    Rect rectValue() const;
};

// A view whose bounds origin is the content offset. The player drags it (through the window,
// or beginDrag/dragTo/endDrag); past the content's edges the content follows the finger at
// half speed (rubber band), so pulling down past the top gives negative offsets, and on release
// it springs back into range on the run loop's clock. While a drag lasts the main run loop runs
// in tracking mode, so timers of the default mode wait.
// Storyboard keys: "contentSize" [w, h], "contentInset" [top, left, bottom, right],
// "scrollEnabled", "bounces", plus View's.
class ScrollView : public View {
public:
    using Observer = std::function<void(const KeyValueChange&)>;

    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;

    Point contentOffset() const { return bounds().origin; }
    // Sets the offset and reports it, also when it is unchanged.
    void setContentOffset(Point offset);
    // Animated: moves there over 0.3 seconds on the run loop's clock, reporting each step.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }

    std::weak_ptr<ScrollViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Observation of "contentOffset" (Point), "contentSize" (Size) and "frame" (Rect).
    // `owner` only identifies the registration for removal.
    void addObserver(const void* owner, const std::string& keyPath, Observer observer);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& keyPath);

    // Dragging, in window coordinates (only the finger's movement counts).
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return settleTimer_ && settleTimer_->isValid(); }
    void beginDrag(Point point);
    void dragTo(Point point);
    void endDrag();

    // The offsets the content rests within: the insets included, never above the top.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // How far the content follows the finger past its edges.
    static constexpr double kRubberBandFactor = 0.5;
    // Length of animated scrolls and of the spring back after a drag.
    static constexpr double kScrollAnimationDuration = 0.3;

    void setFrame(Rect frame) override;
    void setBounds(Rect bounds) override;
    std::string className() const override { return "ScrollView"; }
    void configure(const Value& attributes) override;

protected:
    // Subclasses follow a new offset or bounds size (the table lays out its visible rows).
    virtual void visibleRectDidChange() {}
    virtual void frameDidChange() {}

private:
    struct Registration {
        std::uint64_t id;
        const void* owner;
        std::string keyPath;
        Observer observer;
    };
    void notify(const std::string& keyPath, const KeyValueChange::NewValue& value);
    void offsetChanged();
    void animateOffset(std::function<Point()> target, double duration);
    void stopOffsetAnimation();
    Point clampedOffset(Point offset) const;
    double rubberBand(double raw, double min, double max, bool scrollable) const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::vector<Registration> observers_;
    std::uint64_t nextObserverId_ = 1;

    bool dragging_ = false;
    Point dragStartPoint_;
    Point dragStartOffset_;
    std::shared_ptr<Timer> settleTimer_;
};

}  // namespace platform
