/*
 * Searches a view tree as the screen shows it. A view is shown when neither it nor any ancestor is
 * hidden or below alpha 0.01; visibleRect takes its bounds in window coordinates and cuts them by
 * the root and each clipping ancestor. visitFrontToBack walks later subviews first and a view
 * after its subviews, so the first match is the frontmost, which viewShowingText and frontmost
 * rely on.
 */
#include "platform/shell/ViewFinder.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kInvisibleAlpha = 0.01;

bool selfShown(const View& view) { return !view.isHidden() && view.alpha() >= kInvisibleAlpha; }

std::optional<Rect> intersect(Rect a, Rect b) {
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch or do not overlap give none, so a view clipped away entirely has
    // no visible rect.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

const View* rootOf(const View& view) {
    const View* root = &view;
    while (root->superview()) root = root->superview();
    return root;
}

}  // namespace

bool ViewFinder::visitFrontToBack(View& root, const std::function<bool(View&)>& visit) {
    // A view that is not shown cuts off its whole subtree; the subviews are copied before the
    // walk.
    if (!selfShown(root)) return false;
    auto children = root.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (visitFrontToBack(**it, visit)) return true;
    }
    return visit(root);
}

bool ViewFinder::isShown(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        if (!selfShown(*v)) return false;
    }
    return true;
}

std::optional<Rect> ViewFinder::visibleRect(const View& view) {
    if (!isShown(view)) return std::nullopt;
    const View* root = rootOf(view);
    std::optional<Rect> rect = view.convertRectTo(view.bounds(), nullptr);
    // The root is the window (or the top of a test tree): nothing outside it shows.
    rect = intersect(*rect, root->convertRectTo(root->bounds(), nullptr));
    for (const View* v = view.superview(); v && rect; v = v->superview()) {
        if (v->clipsToBounds()) rect = intersect(*rect, v->convertRectTo(v->bounds(), nullptr));
    }
    return rect;
}

std::shared_ptr<View> ViewFinder::viewShowingText(View& root, const std::string& text) {
    std::shared_ptr<View> found;
    visitFrontToBack(root, [&](View& view) {
        if (view.displayedText() != text || !visibleRect(view)) return false;
        // A view not held by a shared pointer cannot be returned, so the walk goes on to the next
        // match behind it.
        found = view.weak_from_this().lock();
        if (!found) return false;
        return true;
    });
    return found;
}

}  // namespace platform
