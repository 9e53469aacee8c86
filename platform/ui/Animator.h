#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Timer;

// The engine behind View::animate. Property changes made inside an animation block become
// animations from the old value to the new model value, drawn on the main run loop's clock.
// Each block's completion runs once all its animations have ended: on a Common-mode timer
// at delay + duration (finished), or on the next run-loop pass once the last was interrupted
// (not finished). Main thread only.
class Animator {
public:
    enum class Property { Center, Bounds, Transform, Alpha, BackgroundColor };
    using Values = std::array<double, 6>;

    static Animator& shared();

    void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                 std::function<void(bool)> completion);

    // Called by View's setters before the model value changes.
    void propertyWillChange(View& view, Property property, const Values& oldValue, const Values& newValue);
    // The presentation value of a property, when an animation of it runs.
    std::optional<Values> presentationValue(const View& view, Property property) const;

    void removeAllAnimations(const View& view);
    void viewDestroyed(const View& view);
    bool hasAnimations(const View& view) const;
    // Whether a running animation of the view blocks touches (no AllowUserInteraction).
    bool blocksInteraction(const View& view) const;
    // Whether anything animates: property animations or layer animations.
    bool isAnimating() const;

    // Tests: forgets every running property animation; no completion runs.
    void resetForTesting();

    // Layer animations, counted so the display keeps redrawing while they run.
    void layerAnimationsChanged(int delta) { layerAnimations_ += delta; }

    // Value of a keyed layer animation at a time on the run loop's clock; none once a finite
    // one has run out.
    static std::optional<double> layerAnimationValue(const LayerAnimation& animation, double now);
    // The transform a view's keyed layer animations ("transform.rotation.z",
    // "transform.rotation", "transform.scale") add at a time.
    static Transform layerTransform(const Layer& layer, double now);

    static double curveValue(unsigned options, double progress);

private:
    struct Group;
    struct Record {
        Values from{};
        Values to{};
        double start = 0;  // clock time the motion begins (after the delay)
        double duration = 0;
        unsigned options = 0;
        std::shared_ptr<Group> group;
        std::shared_ptr<View> keepAlive;
    };
    struct Context {
        double duration;
        double delay;
        unsigned options;
        std::shared_ptr<Group> group;
    };

    Animator() = default;
    void endRecord(Record& record, bool finished);
    void groupEnded(const std::shared_ptr<Group>& group);
    void timerFired(const std::shared_ptr<Group>& group);
    Values interpolate(const Record& record, double now) const;

    std::vector<Context> contexts_;
    std::map<const View*, std::map<Property, Record>> records_;
    int layerAnimations_ = 0;
};

}  // namespace platform
