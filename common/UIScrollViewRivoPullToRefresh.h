#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/ScrollView.h"

class RivoPullToRefreshView;

// Pull-to-refresh for any scroll view (held by a std::shared_ptr, as every view is): the
// header sits 75 points above the content, over a coloured area (tag 888) that fills the space
// further up. Main thread only.

inline constexpr int kPullToRefreshBackgroundTag = 888;

// Sets the shared shown height H to `heightShowed` (and raises the title margin by it), gives
// the scroll view that top inset, and attaches a header with the handler unless one is
// attached already.
void addPullToRefreshWithActionHandler(platform::ScrollView& scrollView, std::function<void()> actionHandler,
                                       platform::Color backgroundColor, float heightShowed);
// The same with the current shown height.
void addPullToRefreshWithActionHandler(platform::ScrollView& scrollView, std::function<void()> actionHandler,
                                       platform::Color backgroundColor);
// The same on a clear background.
void addPullToRefreshWithActionHandler(platform::ScrollView& scrollView, std::function<void()> actionHandler);

// The attached header; the link does not own it (the scroll view does, as a subview).
std::shared_ptr<RivoPullToRefreshView> pullToRefreshView(const platform::ScrollView& scrollView);
void setPullToRefreshView(platform::ScrollView& scrollView, const std::shared_ptr<RivoPullToRefreshView>& view);

// Whether the header shows; showing starts its observation of the scroll view, hiding ends it
// and puts the top inset back.
bool showsPullToRefresh(const platform::ScrollView& scrollView);
void setShowsPullToRefresh(platform::ScrollView& scrollView, bool shows);

// Recolours the area above the header.
void setBackgroundExtraBGColor(platform::ScrollView& scrollView, platform::Color color);
