#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/CairoTypes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Transform.h"

namespace platform {

class Window;
class GestureRecognizer;
class ViewController;
class Storyboard;

// Autoresizing, as the platform has it: which margins and sizes follow the superview.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// View animation options (bit flags as the platform numbers them).
enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionRepeat = 1 << 3,
    AnimationOptionAutoreverse = 1 << 4,
    AnimationOptionCurveEaseInOut = 0 << 16,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
};

// The layer side of a view: corner radius, border, clipping, keyed animations such as a
// repeating rotation under a key ("Spin").
struct LayerAnimation {
    std::string keyPath;  // e.g. "transform.rotation.z"
    double fromValue = 0;
    double toValue = 0;
    double duration = 0;
    double repeatCount = 0;  // HUGE_VAL repeats for ever
    double beginTime = 0;    // run-loop clock time it was added
    bool cumulative = false;
};

class Layer {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }

    // Keyed animations: adding under a key replaces the one there.
    void addAnimation(const LayerAnimation& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    const LayerAnimation* animationForKey(const std::string& key) const;
    const std::map<std::string, LayerAnimation>& animations() const { return animations_; }

private:
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool masksToBounds_ = false;
    std::map<std::string, LayerAnimation> animations_;
};

// A touch in window coordinates.
struct Touch {
    Point locationInWindow;
    Point previousLocationInWindow;
    double timestamp = 0;
    int tapCount = 1;
};

// The view tree with the platform's model semantics. A property set inside an animation block
// takes its model value at once; its presentation value moves towards it on the run loop's
// clock, and the renderer draws presentation values.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T = View, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry (model values).
    Rect frame() const;
    virtual void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    Transform transform() const { return transform_; }
    void setTransform(Transform transform);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) {
        hidden_ = hidden;
        setNeedsDisplay();
    }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    Color tintColor() const;  // own tint, else the superview's, else the system blue
    void setTintColor(std::optional<Color> color) { tintColor_ = color; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }

    // Hierarchy.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    virtual Window* window() const;
    bool isDescendantOf(const View* view) const;
    // Hooks around moving in the tree.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Layout.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();

    // Coordinates between this view and another in the same tree (null: the window).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(Rect rect, const View* view) const;

    // Hit testing: hidden, transparent (alpha < 0.01) and non-interactive views are skipped.
    virtual std::shared_ptr<View> hitTest(Point pointInSelf);
    virtual bool pointInside(Point pointInSelf) const;

    // Touches, delivered by the window to the hit view (and up the chain when not handled).
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // The mouse wheel over this view (steps > 0: away from the player). True when handled;
    // otherwise the superview is asked.
    virtual bool scrollWheel(Point locationInWindow, double steps) { return false; }

    // Gesture recognisers attached to this view.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Keyed values attached to the view object.
    void setAssociatedValue(const std::string& key, std::any value);
    std::any associatedValue(const std::string& key) const;

    // The text this view shows, for the driver's `tap TEXT` and `dump` (label text, button
    // title, cell text); empty when none.
    virtual std::string displayedText() const { return {}; }
    // The class name shown by `dump`.
    virtual std::string className() const { return "View"; }

    // Storyboard: applies the attributes of a scene element (see Storyboard.h). Subclasses
    // handle their own keys and call the base.
    // View keys: "frame" [x,y,w,h], "backgroundColor" ("#rrggbb[aa]" or [r,g,b,a]), "tintColor", "alpha",
    // "hidden", "tag", "cornerRadius", "borderWidth", "borderColor", "clipsToBounds",
    // "userInteractionEnabled", "exclusiveTouch", "autoresizingMask" (number or names), "contentMode".
    virtual void configure(const Value& attributes);

    // Drawing: the renderer sets up frame, transform, alpha, clipping, background, corner
    // radius and border, then asks the view to draw its own content in its bounds.
    virtual void drawContent(cairo_t* cr) const {}
    void setNeedsDisplay();

    // Presentation values: the model values unless an animation runs.
    Rect presentationFrame() const;
    Point presentationCenter() const;
    Rect presentationBounds() const;
    double presentationAlpha() const;
    Transform presentationTransform() const;
    std::optional<Color> presentationBackgroundColor() const;

    // Animations: property changes made inside `animations` are animated. The completion runs
    // on the main run loop after delay + duration with true, or with false when the animation
    // was interrupted (a later animation of the same property of the same view, or removal).
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // Ends every running property animation of this view (completions get false).
    void removeAllAnimations() const;
    bool hasRunningAnimations() const;

protected:
    // Subclasses that draw differently when resized.
    virtual void boundsDidChange() {}

private:
    friend class Animator;
    void autoresize(Size oldSize, Size newSize);

    Rect bounds_;
    Point center_;
    Transform transform_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::map<std::string, std::any> associated_;
};

// Redraw requests reach the shell through this flag: the window draws only when something
// changed or an animation runs.
void markDisplayDirty();
bool takeDisplayDirty();

}  // namespace platform
