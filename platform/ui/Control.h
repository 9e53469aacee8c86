#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// Control events (bit flags as the platform numbers them).
enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

// Control states; Normal is the absence of the others.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// A view with target-action: a touch that begins and ends inside sends TouchUpInside; a
// disabled control passes its touches on to its superview.
// Storyboard keys: "enabled", "selected", "highlighted", plus View's.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = std::uint64_t;

    explicit Control(Rect frame = {});

    ActionId addTarget(Action action, unsigned events);
    void removeTarget(ActionId id);
    void removeAllTargets();
    // Runs, in the order they were added, the actions registered for any of the events.
    void sendActionsForControlEvents(unsigned events);
    // Events that have at least one action.
    unsigned allControlEvents() const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }

    // An event's name as storyboards write it ("touchUpInside", "valueChanged", ...).
    static std::optional<unsigned> controlEventNamed(const std::string& name);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

    std::string className() const override { return "Control"; }
    void configure(const Value& attributes) override;

protected:
    // Subclasses refresh their look when enabled, selected or highlighted change.
    virtual void stateDidChange() {}
    bool touchIsInside(const Touch& touch) const;

private:
    struct Target {
        ActionId id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    ActionId nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace platform
