/*
 * Implements view geometry, the view hierarchy, coordinate conversion, hit testing and animatable
 * properties. Geometry is stored as centre, bounds and transform; the frame is derived from them,
 * and setting a frame writes centre and bounds back. Each animatable setter first reports the old
 * and new values to the shared Animator, packed into six doubles, then stores the model value and
 * sets the process-wide display flag. The presentation getters read the Animator's in-flight
 * values and fall back to the model values. Hierarchy changes run on the main thread and call the
 * will/did-move hooks and window notices in a fixed order.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AttributeValues.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform {

namespace {

// Set by every change that affects drawing and cleared by takeDisplayDirty; it starts true so that
// the first check draws.
std::atomic<bool> displayDirty{true};

using Values = Animator::Values;
using Property = Animator::Property;

// Every animatable value travels as six doubles with unused slots zero; the to* helpers below read
// back the same slots.
Values pack(Point p) { return {p.x, p.y, 0, 0, 0, 0}; }
Values pack(Rect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height, 0, 0}; }
Values pack(const Transform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
Values pack(double a) { return {a, 0, 0, 0, 0, 0}; }
// A missing colour is packed as the clear colour, so the Animator always gets four channels.
Values pack(std::optional<Color> c) {
    Color v = c.value_or(Color::clearColor());
    return {v.red, v.green, v.blue, v.alpha, 0, 0};
}
Point toPoint(const Values& v) { return {v[0], v[1]}; }
Rect toRect(const Values& v) { return {v[0], v[1], v[2], v[3]}; }
Transform toTransform(const Values& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
Color toColor(const Values& v) {
    return Color::rgba(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                       static_cast<float>(v[3]));
}

// The caller must pass at least one point, since points[0] is read unconditionally; every caller
// here passes four.
Rect boundingBox(const Point* points, size_t count) {
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The frame is the box around the bounds, transformed about the centre.
Rect frameFrom(Point center, Size size, const Transform& t) {
    double hw = size.width / 2, hh = size.height / 2;
    // Corners are taken relative to the centre because the transform applies about it; e.g. a
    // 100×50 view rotated 90° at centre (200,100) gives a box 50×100 at (175,50).
    Point corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (auto& p : corners) {
        p = t.apply(p);
        p.x += center.x;
        p.y += center.y;
    }
    Rect box = boundingBox(corners, 4);
    if (t.isIdentity()) box = {center.x - hw, center.y - hh, size.width, size.height};
    return box;
}

// The bounds size whose transformed box has the frame's size; the old size when the
// transform gives no single answer.
Size boundsSizeFor(Size frameSize, const Transform& t, Size old) {
    if (t.isIdentity()) return frameSize;
    double a = std::abs(t.a), b = std::abs(t.b), c = std::abs(t.c), d = std::abs(t.d);
    // A frame box measures (|a|w + |c|h) by (|b|w + |d|h); this solves that 2×2 system for w and
    // h. E.g. scale(2,3) with a frame of 100×90 gives bounds 50×30.
    double det = a * d - c * b;
    // At 45° all four absolute coefficients are equal and the determinant is zero, so no single
    // bounds size fits and the old one stays.
    if (std::abs(det) < 1e-12) return old;
    double w = (frameSize.width * d - c * frameSize.height) / det;
    double h = (a * frameSize.height - b * frameSize.width) / det;
    // A negative width or height means no bounds yield this frame size.
    if (w < 0 || h < 0) return old;
    return {w, h};
}

// Returns false and leaves out untouched when the transform is singular; the inverse translation
// is the original one mapped through the inverted linear part and negated.
bool invert(const Transform& t, Transform& out) {
    double det = t.a * t.d - t.b * t.c;
    if (std::abs(det) < 1e-12) return false;
    out.a = t.d / det;
    out.b = -t.b / det;
    out.c = -t.c / det;
    out.d = t.a / det;
    out.tx = -(t.tx * out.a + t.ty * out.c);
    out.ty = -(t.tx * out.b + t.ty * out.d);
    return true;
}

Point boundsMid(const Rect& b) { return {b.midX(), b.midY()}; }

// One axis of autoresizing: the change of the superview's extent is shared among the
// flexible parts (margin, size, margin) in proportion to their current lengths.
void resizeAxis(double& origin, double& length, double oldExtent, double newExtent, bool flexLow, bool flexSize,
                bool flexHigh) {
    double delta = newExtent - oldExtent;
    if (delta == 0 || !(flexLow || flexSize || flexHigh)) return;
    // The high margin is whatever the old extent leaves after origin and length.
    double low = origin, size = length, high = oldExtent - origin - length;
    // E.g. old extent 300, origin 20, length 100, with flexible width and right margin: high is
    // 180 and total is 280, so growing by 140 gives the width 50 and the right margin 90.
    double total = (flexLow ? low : 0) + (flexSize ? size : 0) + (flexHigh ? high : 0);
    int flexible = int(flexLow) + int(flexSize) + int(flexHigh);
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        // When every flexible part has zero length, the change is split evenly among them.
        return total > 0 ? delta * part / total : delta / flexible;
    };
    double dLow = share(flexLow, low);
    double dSize = share(flexSize, size);
    origin += dLow;
    // The high margin is never stored; it follows from origin and length. A shrinking width stops
    // at zero.
    length = std::max(0.0, length + dSize);
}

// Notifies parent before children, iterating a copy so that a hook may change the subview list.
void notifyWindowChange(View& view) {
    view.didMoveToWindow();
    auto children = view.subviews();
    for (auto& child : children) notifyWindowChange(*child);
}

// A number is taken as the mask itself; an array is read as flag names, skipping unknown names and
// non-text items; anything else gives 0.
unsigned autoresizingFromValue(const Value& value) {
    if (value.isNumber()) return static_cast<unsigned>(value.integerValue());
    static const std::pair<const char*, unsigned> names[] = {
        {"flexibleLeftMargin", AutoresizingFlexibleLeftMargin},
        {"flexibleWidth", AutoresizingFlexibleWidth},
        {"flexibleRightMargin", AutoresizingFlexibleRightMargin},
        {"flexibleTopMargin", AutoresizingFlexibleTopMargin},
        {"flexibleHeight", AutoresizingFlexibleHeight},
        {"flexibleBottomMargin", AutoresizingFlexibleBottomMargin},
    };
    unsigned mask = 0;
    if (const auto* list = value.array()) {
        for (const auto& item : *list) {
            for (const auto& [name, bit] : names) {
                if (item.text() && *item.text() == name) mask |= bit;
            }
        }
    }
    return mask;
}

}  // namespace

void markDisplayDirty() { displayDirty = true; }

bool takeDisplayDirty() {
    // The exchange reads and clears in one step, so a mark made in between is kept for the next
    // check; while the Animator is animating, every check asks for a redraw.
    bool dirty = displayDirty.exchange(false);
    return dirty || Animator::shared().isAnimating();
}

// Layer

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key) {
    // The Animator keeps a count of layer animations; only a new key adds to it, while replacing
    // an existing key leaves it unchanged.
    if (!animations_.count(key)) Animator::shared().layerAnimationsChanged(1);
    LayerAnimation copy = animation;
    // The begin time is always stamped from the main run loop's clock, replacing whatever the
    // caller set.
    copy.beginTime = RunLoop::main().now();
    animations_[key] = copy;
    markDisplayDirty();
}

void Layer::removeAnimationForKey(const std::string& key) {
    // The count drops only when the key existed, but the display is marked either way.
    if (animations_.erase(key)) Animator::shared().layerAnimationsChanged(-1);
    markDisplayDirty();
}

void Layer::removeAllAnimations() {
    Animator::shared().layerAnimationsChanged(-static_cast<int>(animations_.size()));
    animations_.clear();
    markDisplayDirty();
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second;
}

// View: life

View::View(Rect frame) {
    frame = frame.standardized();
    // Bounds start at origin zero with the frame's size, and the centre is the frame's midpoint.
    bounds_ = {0, 0, frame.size.width, frame.size.height};
    center_ = {frame.midX(), frame.midY()};
}

View::~View() {
    // The Animator is told first so it stops tracking this view; children lose their back-pointer
    // here because they may outlive this view through other owners.
    Animator::shared().viewDestroyed(*this);
    if (!layer_.animations().empty()) layer_.removeAllAnimations();
    for (auto& child : subviews_) child->superview_ = nullptr;
    for (auto& recognizer : gestureRecognizers_) recognizer->setView(nullptr);
}

// Geometry

Rect View::frame() const { return frameFrom(center_, bounds_.size, transform_); }

// The centre is set before the bounds, and each step reports separately to the Animator. The
// bounds origin is kept, and the requested size is converted through the transform so that the
// transformed box matches it when that is possible.
void View::setFrame(Rect frame) {
    frame = frame.standardized();
    setCenter({frame.midX(), frame.midY()});
    setBounds({bounds_.origin, boundsSizeFor(frame.size, transform_, bounds_.size)});
}

void View::setBounds(Rect bounds) {
    bounds = bounds.standardized();
    // Reported before the equality check, so the Animator hears every call, including one that
    // changes nothing.
    Animator::shared().propertyWillChange(*this, Property::Bounds, pack(bounds_), pack(bounds));
    if (bounds == bounds_) return;
    Size old = bounds_.size;
    bounds_ = bounds;
    // Only a size change flags layout and autoresizes children; an origin-only change does neither
    // but still reaches boundsDidChange. Children are iterated from a copy because autoresizing
    // may change the list.
    if (old != bounds.size) {
        needsLayout_ = true;
        if (autoresizesSubviews_) {
            auto children = subviews_;
            for (auto& child : children) child->autoresize(old, bounds.size);
        }
    }
    boundsDidChange();
    markDisplayDirty();
}

void View::setCenter(Point center) {
    // No equality check: centre and transform are reported and the display is marked on every
    // call.
    Animator::shared().propertyWillChange(*this, Property::Center, pack(center_), pack(center));
    center_ = center;
    markDisplayDirty();
}

void View::setTransform(Transform transform) {
    Animator::shared().propertyWillChange(*this, Property::Transform, pack(transform_), pack(transform));
    transform_ = transform;
    markDisplayDirty();
}

// Works on the frame in the superview's coordinates, both axes independently, and writes the
// result back through setFrame.
void View::autoresize(Size oldSize, Size newSize) {
    unsigned m = autoresizingMask_;
    if (m == AutoresizingNone) return;
    Rect f = frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & AutoresizingFlexibleLeftMargin,
               m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & AutoresizingFlexibleTopMargin,
               m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin);
    setFrame(f);
}

// Appearance

void View::setAlpha(double alpha) {
    // Clamped before it is reported, so the Animator never receives a target outside 0…1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    Animator::shared().propertyWillChange(*this, Property::Alpha, pack(alpha_), pack(alpha));
    alpha_ = alpha;
    markDisplayDirty();
}

void View::setBackgroundColor(std::optional<Color> color) {
    Animator::shared().propertyWillChange(*this, Property::BackgroundColor, pack(backgroundColor_), pack(color));
    backgroundColor_ = color;
    markDisplayDirty();
}

Color View::tintColor() const {
    // The tint is inherited up the superview chain; a root with none set returns a fixed default.
    if (tintColor_) return *tintColor_;
    if (superview_) return superview_->tintColor();
    return Color::rgba(0, 122.0f / 255.0f, 1);
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Depth-first, with this view checked first; the first match in subview order wins.
    if (tag_ == tag) return weak_from_this().lock();
    for (auto& child : subviews_) {
        if (child->tag_ == tag) return child;
        if (auto found = child->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// Hierarchy

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    VELMORA_CHECK(RunLoop::isMainThread());
    // Null, this view itself and any ancestor of this view are refused, since adding an ancestor
    // would make a cycle.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // `view` may be an element of the old superview's list, which changes below.
    std::shared_ptr<View> keep = view;  // NOLINT(performance-unnecessary-copy-initialization)
    Window* oldWindow = view->window();
    // Moving a view within the same parent only reorders it: no hooks run and the window stays the
    // same.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t at = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later indices down by one; e.g. [A,B,C,D] moving B to 3 erases to [A,C,D]
        // and inserts at 2, giving [A,C,B,D].
        if (index > at) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), keep);
        markDisplayDirty();
        return;
    }
    // Detaching first lets the old parent's removal hooks run; then willMoveToSuperview runs
    // before the insert, and didMoveToSuperview after superview_ is set. Out-of-range indices
    // append.
    if (view->superview_) view->removeFromSuperview();
    view->willMoveToSuperview(this);
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), keep);
    view->superview_ = this;
    view->didMoveToSuperview();
    // Window notices are sent only when the window actually changed.
    if (view->window() != oldWindow) notifyWindowChange(*view);
    markDisplayDirty();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling that is not a subview falls back to appending, which puts the view frontmost.
    if (it == subviews_.end()) return addSubview(view);
    insertSubview(view, static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    if (it == subviews_.end()) return addSubview(view);
    // One past the sibling's index puts the view directly above it.
    insertSubview(view, static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::removeFromSuperview() {
    VELMORA_CHECK(RunLoop::isMainThread());
    View* parent = superview_;
    if (!parent) return;
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [&](const auto& v) { return v.get() == this; });
    if (it == parent->subviews_.end()) return;
    std::shared_ptr<View> keep = *it;  // alive until the hooks have run
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    // Looked up again because the willMoveToSuperview hook may have changed the parent's list and
    // invalidated it.
    parent->subviews_.erase(std::find(parent->subviews_.begin(), parent->subviews_.end(), keep));
    superview_ = nullptr;
    didMoveToSuperview();
    if (window() != oldWindow) notifyWindowChange(*this);
    markDisplayDirty();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    markDisplayDirty();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    markDisplayDirty();
}

// Asks up the superview chain; a view with no superview gets null here.
Window* View::window() const { return superview_ ? superview_->window() : nullptr; }

bool View::isDescendantOf(const View* view) const {
    // The loop starts at this view, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

// Layout

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // The flag is cleared before layoutSubviews, so a layout that sets it again leaves it set
        // for the next pass; children are then visited from a copy.
        needsLayout_ = false;
        layoutSubviews();
    }
    auto children = subviews_;
    for (auto& child : children) child->layoutIfNeeded();
}

void View::sizeToFit() {
    // Keeps the frame's origin and takes the size sizeThatFits gives for the current bounds size.
    Size fit = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, fit});
}

// Coordinates

namespace {

Point toSuperview(const View& v, Point p) {
    // The point is made relative to the bounds midpoint, transformed about it, and then offset by
    // the centre.
    Point mid = boundsMid(v.bounds());
    Point q = v.transform().apply({p.x - mid.x, p.y - mid.y});
    return {q.x + v.center().x, q.y + v.center().y};
}

Point fromSuperview(const View& v, Point p) {
    Transform inverse;
    Point q{p.x - v.center().x, p.y - v.center().y};
    // For a singular transform, the point passes through untransformed.
    if (invert(v.transform(), inverse)) q = inverse.apply(q);
    Point mid = boundsMid(v.bounds());
    return {q.x + mid.x, q.y + mid.y};
}

// Up to the root's own coordinates (the window's, when the root is a window).
Point toRoot(const View* v, Point p) {
    for (; v->superview(); v = v->superview()) p = toSuperview(*v, p);
    return p;
}

Point fromRoot(const View* v, Point p) {
    std::vector<const View*> chain;
    // Views are collected upward, then converted from the top down.
    for (; v->superview(); v = v->superview()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuperview(**it, p);
    return p;
}

}  // namespace

Point View::convertPointTo(Point point, const View* view) const {
    // Both sides convert via their roots; a null view means the root's coordinates.
    Point root = toRoot(this, point);
    return view ? fromRoot(view, root) : root;
}

Point View::convertPointFrom(Point point, const View* view) const {
    Point root = view ? toRoot(view, point) : point;
    return fromRoot(this, root);
}

Rect View::convertRectTo(Rect rect, const View* view) const {
    // All four corners are mapped and their bounding box returned, so a rotation enlarges the
    // result.
    Point corners[4] = {
        rect.origin, {rect.maxX(), rect.minY()}, {rect.maxX(), rect.maxY()}, {rect.minX(), rect.maxY()}};
    for (auto& p : corners) p = convertPointTo(p, view);
    return boundingBox(corners, 4);
}

// Hit testing and touches

std::shared_ptr<View> View::hitTest(Point pointInSelf) {
    // Hidden, nearly transparent (alpha under 0.01), non-interactive or animation-blocked views
    // return null for their whole subtree.
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    if (Animator::shared().blocksInteraction(*this)) return nullptr;
    // A point outside this view's bounds never reaches the children, even children that extend
    // past the bounds.
    if (!pointInside(pointInSelf)) return nullptr;
    auto children = subviews_;
    // The last subview is frontmost, so children are tried from back to front of the list, each
    // with the point converted into its own coordinates.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto hit = (*it)->hitTest(fromSuperview(**it, pointInSelf))) return hit;
    }
    return weak_from_this().lock();
}

bool View::pointInside(Point pointInSelf) const { return bounds_.contains(pointInSelf); }

void View::touchesBegan(const Touch& touch) {
    // An unhandled touch passes up the superview chain; at the root it is dropped.
    if (superview_) superview_->touchesBegan(touch);
}

void View::touchesMoved(const Touch& touch) {
    if (superview_) superview_->touchesMoved(touch);
}

void View::touchesEnded(const Touch& touch) {
    if (superview_) superview_->touchesEnded(touch);
}

void View::touchesCancelled(const Touch& touch) {
    if (superview_) superview_->touchesCancelled(touch);
}

// Gesture recognisers

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so it is taken from its previous view first;
    // adding it twice here does not duplicate it.
    if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) == gestureRecognizers_.end())
        gestureRecognizers_.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](const auto& r) { return r.get() == recognizer; });
    if (it == gestureRecognizers_.end()) return;
    // The copy keeps the recognizer alive while it is unbound.
    auto keep = *it;
    gestureRecognizers_.erase(it);
    keep->setView(nullptr);
}

// Associated values

void View::setAssociatedValue(const std::string& key, std::any value) {
    // An empty value removes the key instead of storing nothing.
    if (!value.has_value()) {
        associated_.erase(key);
        return;
    }
    associated_[key] = std::move(value);
}

std::any View::associatedValue(const std::string& key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? std::any{} : it->second;
}

// Storyboard attributes

void View::configure(const Value& attributes) {
    const auto& a = attributes;
    if (auto r = rectFromValue(a["frame"])) setFrame(*r);
    // Applied whenever the key is present, so a value colorFromValue yields none for clears the
    // background; tintColor and borderColor apply only when parsed. Booleans are accepted only as
    // numbers.
    if (!a["backgroundColor"].isNone()) setBackgroundColor(colorFromValue(a["backgroundColor"]));
    if (auto c = colorFromValue(a["tintColor"])) setTintColor(*c);
    if (a["alpha"].isNumber()) setAlpha(a["alpha"].doubleValue());
    if (a["hidden"].isNumber()) setHidden(a["hidden"].boolValue());
    if (a["tag"].isNumber()) setTag(static_cast<int>(a["tag"].integerValue()));
    if (a["cornerRadius"].isNumber()) layer_.setCornerRadius(a["cornerRadius"].doubleValue());
    if (a["borderWidth"].isNumber()) layer_.setBorderWidth(a["borderWidth"].doubleValue());
    if (auto c = colorFromValue(a["borderColor"])) layer_.setBorderColor(*c);
    if (a["clipsToBounds"].isNumber()) setClipsToBounds(a["clipsToBounds"].boolValue());
    if (a["userInteractionEnabled"].isNumber()) setUserInteractionEnabled(a["userInteractionEnabled"].boolValue());
    if (a["exclusiveTouch"].isNumber()) setExclusiveTouch(a["exclusiveTouch"].boolValue());
    if (!a["autoresizingMask"].isNone()) setAutoresizingMask(autoresizingFromValue(a["autoresizingMask"]));
    if (auto m = contentModeFromValue(a["contentMode"])) setContentMode(*m);
    markDisplayDirty();
}

void View::setNeedsDisplay() { markDisplayDirty(); }

// Presentation values

Point View::presentationCenter() const {
    auto v = Animator::shared().presentationValue(*this, Property::Center);
    return v ? toPoint(*v) : center_;
}

Rect View::presentationBounds() const {
    auto v = Animator::shared().presentationValue(*this, Property::Bounds);
    return v ? toRect(*v) : bounds_;
}

double View::presentationAlpha() const {
    auto v = Animator::shared().presentationValue(*this, Property::Alpha);
    // Alpha lives in slot 0 of the packed values.
    return v ? (*v)[0] : alpha_;
}

Transform View::presentationTransform() const {
    auto v = Animator::shared().presentationValue(*this, Property::Transform);
    Transform t = v ? toTransform(*v) : transform_;
    if (layer_.animations().empty()) return t;
    // The layer animations' transform is applied first and the view's transform after it.
    return Animator::layerTransform(layer_, RunLoop::main().now()).concat(t);
}

Rect View::presentationFrame() const {
    // Uses the same derivation as frame(), but from the in-flight values.
    return frameFrom(presentationCenter(), presentationBounds().size, presentationTransform());
}

std::optional<Color> View::presentationBackgroundColor() const {
    auto v = Animator::shared().presentationValue(*this, Property::BackgroundColor);
    return v ? std::optional<Color>(toColor(*v)) : backgroundColor_;
}

// Animations

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
    // The options and the completion are passed through to the shared Animator.
    Animator::shared().animate(duration, delay, options, animations, std::move(completion));
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool finished)> completion) {
    animate(duration, 0, AnimationOptionNone, animations, std::move(completion));
}

// Removes the animations the Animator tracks for this view; layer animations are separate and
// handled by Layer.
void View::removeAllAnimations() const { Animator::shared().removeAllAnimations(*this); }

bool View::hasRunningAnimations() const { return Animator::shared().hasAnimations(*this); }

}  // namespace platform
