/*
 * Keeps an ordered list of actions, each tied to an event mask, and turns touches into control
 * events. touchesBegan starts tracking and highlights; moves update the highlight against a slop
 * area around the bounds; ended or cancelled stops tracking. Every tracking step sends its events
 * through sendActionsForControlEvents. Enabled, selected and highlighted changes each call
 * stateDidChange once, for subclasses to refresh.
 */
#include "platform/ui/Control.h"

#include <utility>

namespace platform {

namespace {

// How far outside its bounds a tracked touch still counts as inside, as the platform has it.
constexpr double trackingSlop = 70;

}  // namespace

Control::Control(Rect frame) : View(frame) {}

Control::ActionId Control::addTarget(Action action, unsigned events) {
    // An id is used up even when nothing is stored. An empty action or a zero event mask returns
    // an id that matches no target, so removing it does nothing.
    ActionId id = nextId_++;
    if (action && events) targets_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(ActionId id) {
    std::erase_if(targets_, [id](const Target& t) { return t.id == id; });
}

void Control::removeAllTargets() { targets_.clear(); }

void Control::sendActionsForControlEvents(unsigned events) {
    // If the control is not owned by a shared_ptr, lock gives null and nothing is held.
    auto keep = weak_from_this().lock();  // an action may drop the last owner
    // Actions run from a copy, so an action that adds or removes targets does not disturb this
    // pass. A target removed during the pass still runs in it.
    auto targets = targets_;
    for (auto& target : targets) {
        if (target.events & events) target.action(*this);
    }
}

unsigned Control::allControlEvents() const {
    unsigned events = 0;
    for (const auto& t : targets_) events |= t.events;
    return events;
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling clears tracking and highlight directly rather than through setHighlighted, so only
    // one stateDidChange follows.
    if (!enabled) {
        tracking_ = false;
        highlighted_ = false;
    }
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

unsigned Control::state() const {
    // Flags combine; for example, highlighted and selected gives 1 | 4 = 5.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

bool Control::touchIsInside(const Touch& touch) const {
    // A null view converts from window coordinates into the control's own coordinates.
    Point p = convertPointFrom(touch.locationInWindow, nullptr);
    Rect b = bounds();
    // Bounds {0, 0, 100, 40} grow to {-70, -70, 240, 180}. The right and bottom edges stay
    // excluded, because contains is half-open.
    Rect slop(b.minX() - trackingSlop, b.minY() - trackingSlop, b.width() + 2 * trackingSlop,
              b.height() + 2 * trackingSlop);
    return slop.contains(p);
}

void Control::touchesBegan(const Touch& touch) {
    if (!enabled_) return View::touchesBegan(touch);
    tracking_ = true;
    setHighlighted(true);
    // A repeated tap sends both flags in one call, so a target registered for either or both runs
    // once.
    sendActionsForControlEvents(touch.tapCount > 1 ? (ControlEventTouchDown | ControlEventTouchDownRepeat)
                                                   : ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch) {
    if (!tracking_) return View::touchesMoved(touch);
    bool inside = touchIsInside(touch);
    // The highlight follows the finger in and out of the slop area while tracking.
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& touch) {
    if (!tracking_) return View::touchesEnded(touch);
    // Tracking is cleared before the actions run, so an action sees the control as no longer
    // tracking.
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchIsInside(touch) ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const Touch& touch) {
    if (!tracking_) return View::touchesCancelled(touch);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

// Names are matched exactly and case-sensitively, by a linear search; an unknown name gives none.
std::optional<unsigned> Control::controlEventNamed(const std::string& name) {
    static const std::pair<const char*, unsigned> names[] = {
        {"touchDown", ControlEventTouchDown},
        {"touchDownRepeat", ControlEventTouchDownRepeat},
        {"touchDragInside", ControlEventTouchDragInside},
        {"touchDragOutside", ControlEventTouchDragOutside},
        {"touchUpInside", ControlEventTouchUpInside},
        {"touchUpOutside", ControlEventTouchUpOutside},
        {"touchCancel", ControlEventTouchCancel},
        {"valueChanged", ControlEventValueChanged},
        {"editingDidBegin", ControlEventEditingDidBegin},
        {"editingChanged", ControlEventEditingChanged},
        {"editingDidEnd", ControlEventEditingDidEnd},
        {"editingDidEndOnExit", ControlEventEditingDidEndOnExit},
        {"allEvents", ControlEventAllEvents},
    };
    for (const auto& [n, e] : names) {
        if (name == n) return e;
    }
    return std::nullopt;
}

void Control::configure(const Value& attributes) {
    View::configure(attributes);
    const auto& a = attributes;
    // Only numeric values are read, so a string such as "true" leaves the flag unchanged.
    if (a["enabled"].isNumber()) setEnabled(a["enabled"].boolValue());
    if (a["selected"].isNumber()) setSelected(a["selected"].boolValue());
    if (a["highlighted"].isNumber()) setHighlighted(a["highlighted"].boolValue());
}

}  // namespace platform
