/*
 * Callbacks a scroll view makes while scrolling and dragging; each does nothing by default.
 */
#pragma once

namespace platform {

class ScrollView;

// Told about scrolling and dragging.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    // willDecelerate is true when the release leaves the offset out of range, so a spring-back
    // follows.
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
};

}  // namespace platform
