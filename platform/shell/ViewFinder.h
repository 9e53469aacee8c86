#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// Looks through a view tree the way the player sees it: front to back, skipping what is
// hidden, transparent or clipped away.
class ViewFinder {
public:
    // Visits the tree under `root` front to back (a view's subviews, last first, before the
    // view itself), only through views that are shown; stops when `visit` answers true.
    static bool visitFrontToBack(View& root, const std::function<bool(View&)>& visit);

    // The part of the view the player can see, in window coordinates: its bounds cut by the
    // ancestors that clip; none when nothing of it shows or it is not shown at all.
    static std::optional<Rect> visibleRect(const View& view);
    // Not hidden and not transparent, nor any of its ancestors.
    static bool isShown(const View& view);

    // The topmost visible view whose displayed text is `text`.
    static std::shared_ptr<View> viewShowingText(View& root, const std::string& text);

    // The topmost visible view of a class.
    template <typename T>
    static std::shared_ptr<T> frontmost(View& root) {
        std::shared_ptr<T> found;
        visitFrontToBack(root, [&](View& view) {
            auto typed = std::dynamic_pointer_cast<T>(view.weak_from_this().lock());
            if (typed && visibleRect(view)) found = typed;
            return static_cast<bool>(found);
        });
        return found;
    }
};

}  // namespace platform
