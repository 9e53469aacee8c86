/*
 * Turns property changes made inside an animation block into timed records from the old value to
 * the new one, keyed by view and property. animate pushes a context; View setters call
 * propertyWillChange, which reads the innermost context and files a record under that block's
 * group. Each group counts its outstanding records and runs its completion once, either from its
 * timer or when the last record is interrupted after the block has closed. A separate counter
 * tracks layer animations so isAnimating covers both kinds.
 */
#include "platform/ui/Animator.h"

#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

struct Animator::Group {
    std::function<void(bool)> completion;
    int outstanding = 0;
    // Cleared as soon as any record of the group ends early, and handed to the completion.
    bool finished = true;
    bool open = true;   // its animation block is still running
    bool done = false;  // completion handed out
    std::shared_ptr<Timer> timer;
};

namespace {

double now() { return RunLoop::main().now(); }

// Cubic Bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1): y for a given x.
double bezier(double x1, double y1, double x2, double y2, double x) {
    // One Bezier coordinate at parameter t, with the end points fixed at 0 and 1.
    auto coord = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    // Bisection on t, which assumes x grows with t. Sixty halvings pin t far below double
    // precision. For symmetric control points such as 0.42 and 0.58, x = 0.5 gives t = 0.5 and y =
    // 0.5.
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        if (coord(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return coord(y1, y2, t);
}

double totalLength(double duration, unsigned options) {
    return (options & AnimationOptionAutoreverse) ? 2 * duration : duration;
}

}  // namespace

Animator& Animator::shared() {
    static Animator* animator = new Animator();  // outlives every view
    return *animator;
}

double Animator::curveValue(unsigned options, double p) {
    p = std::clamp(p, 0.0, 1.0);
    // Only the two curve bits at 16 and 17 matter; any value other than ease-in, ease-out or
    // linear takes the ease-in-out control points.
    switch (options & (3u << 16)) {
    case AnimationOptionCurveEaseIn: return bezier(0.42, 0, 1, 1, p);
    case AnimationOptionCurveEaseOut: return bezier(0, 0, 0.58, 1, p);
    case AnimationOptionCurveLinear: return p;
    default: return bezier(0.42, 0, 0.58, 1, p);
    }
}

void Animator::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                       std::function<void(bool)> completion) {
    if (duration <= 0) {
        // Applied at once, without animation; the completion follows on the next pass.
        contexts_.push_back({0, 0, options, nullptr});
        if (animations) animations();
        contexts_.pop_back();
        // The completion is queued rather than called, so the caller never sees it before animate
        // returns.
        if (completion) DispatchQueue::main().async([completion] { completion(true); });
        return;
    }
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    contexts_.push_back({duration, std::max(0.0, delay), options, group});
    struct Pop {
        explicit Pop(std::vector<Context>& contexts) : c(contexts) {}
        ~Pop() { c.pop_back(); }
        Pop(const Pop&) = delete;
        Pop& operator=(const Pop&) = delete;
        std::vector<Context>& c;
    };
    {
        // The RAII pop removes the context even if the block throws.
        Pop pop{contexts_};
        if (animations) animations();
    }
    // While open is true, groupEnded cannot fire from interruptions made during the block itself.
    group->open = false;
    if (group->outstanding == 0) {
        // Nothing animates: the completion follows on the next pass.
        groupEnded(group);
        return;
    }
    // Repeating groups get no timer; their completion waits for the records to be interrupted or
    // removed.
    if (options & AnimationOptionRepeat) return;  // runs until interrupted or removed
    double length = std::max(0.0, delay) + totalLength(duration, options);
    // The timer holds only a weak link, so once every record is gone and the group is freed,
    // firing does nothing.
    std::weak_ptr<Group> weak = group;
    group->timer = Timer::scheduledTimer(
        length, false,
        [this, weak] {
            if (auto g = weak.lock()) timerFired(g);
        },
        RunLoopMode::Common);
}

void Animator::propertyWillChange(View& view, Property property, const Values& oldValue, const Values& newValue) {
    if (contexts_.empty() || !contexts_.back().group) return;
    const Context& ctx = contexts_.back();
    std::shared_ptr<View> released;
    auto& records = records_[&view];
    Values from = oldValue;
    auto it = records.find(property);
    if (it != records.end()) {
        // A second change in the same block only moves the target; the start value and timing stay
        // those of the first change.
        if (it->second.group == ctx.group) {
            it->second.to = newValue;
            return;
        }
        // With BeginFromCurrentState the new motion starts from where the old one is now, not from
        // the old model value.
        if (ctx.options & AnimationOptionBeginFromCurrentState) from = interpolate(it->second, now());
        Record interrupted = std::move(it->second);
        records.erase(it);
        // Holding the view here keeps its destruction, which re-enters removeAllAnimations, from
        // running until records_ is consistent again.
        released = std::move(interrupted.keepAlive);
        endRecord(interrupted, false);
    }
    Record record;
    record.from = from;
    record.to = newValue;
    record.start = now() + ctx.delay;
    record.duration = ctx.duration;
    record.options = ctx.options;
    record.group = ctx.group;
    // This is null for a view that no shared_ptr owns.
    record.keepAlive = view.weak_from_this().lock();
    ctx.group->outstanding++;
    records_[&view][property] = std::move(record);
    markDisplayDirty();
}

void Animator::endRecord(Record& record, bool finished) {
    auto group = record.group;
    if (!finished) group->finished = false;
    group->outstanding--;
    if (group->outstanding == 0 && !group->open) groupEnded(group);
}

// All animations of the group were interrupted or removed before their end.
void Animator::groupEnded(const std::shared_ptr<Group>& group) {
    if (group->done) return;
    group->done = true;
    if (group->timer) group->timer->invalidate();
    group->timer.reset();
    if (group->completion) {
        DispatchQueue::main().async(
            [completion = std::move(group->completion), finished = group->finished] { completion(finished); });
    }
}

void Animator::timerFired(const std::shared_ptr<Group>& group) {
    std::vector<std::shared_ptr<View>> released;  // dropped after the records are consistent
    for (auto vit = records_.begin(); vit != records_.end();) {
        auto& records = vit->second;
        for (auto it = records.begin(); it != records.end();) {
            if (it->second.group == group) {
                // The views are dropped only when released goes out of scope, after both loops
                // have finished.
                released.push_back(std::move(it->second.keepAlive));
                group->outstanding--;
                it = records.erase(it);
            } else {
                ++it;
            }
        }
        vit = records.empty() ? records_.erase(vit) : std::next(vit);
    }
    group->timer.reset();
    markDisplayDirty();
    if (group->done) return;
    group->done = true;
    auto completion = std::move(group->completion);
    // Unlike groupEnded, this calls the completion directly, with false if any record of the group
    // was interrupted.
    if (completion) completion(group->finished);
}

Animator::Values Animator::interpolate(const Record& r, double t) const {
    // Before the start the from value shows; a zero duration jumps straight to the target.
    if (t <= r.start || r.duration <= 0) return t <= r.start ? r.from : r.to;
    double elapsed = (t - r.start) / r.duration;
    bool repeat = r.options & AnimationOptionRepeat;
    bool reverse = r.options & AnimationOptionAutoreverse;
    if (!repeat && elapsed >= (reverse ? 2.0 : 1.0)) return r.to;
    double cycle = std::floor(elapsed);
    double progress = elapsed - cycle;
    // Example: duration 2, start 10, autoreverse, t = 13.5 gives elapsed 1.75 and cycle 1, which
    // is odd, so progress 0.75 turns into 0.25. Once a non-repeating reverse reaches elapsed 2 the
    // target value shows.
    if (reverse && static_cast<long long>(cycle) % 2 == 1) progress = 1 - progress;
    double p = curveValue(r.options, progress);
    Values v;
    for (size_t i = 0; i < v.size(); ++i) v[i] = r.from[i] + (r.to[i] - r.from[i]) * p;
    return v;
}

std::optional<Animator::Values> Animator::presentationValue(const View& view, Property property) const {
    auto vit = records_.find(&view);
    if (vit == records_.end()) return std::nullopt;
    auto it = vit->second.find(property);
    if (it == vit->second.end()) return std::nullopt;
    return interpolate(it->second, now());
}

void Animator::removeAllAnimations(const View& view) {
    auto vit = records_.find(&view);
    if (vit == records_.end()) return;
    // The map is moved out before any record ends, so completions and view releases see this view
    // as already cleared.
    auto records = std::move(vit->second);
    records_.erase(vit);
    std::vector<std::shared_ptr<View>> released;
    for (auto& [property, record] : records) {
        released.push_back(std::move(record.keepAlive));
        endRecord(record, false);
    }
    markDisplayDirty();
}

void Animator::viewDestroyed(const View& view) { removeAllAnimations(view); }

bool Animator::hasAnimations(const View& view) const {
    auto vit = records_.find(&view);
    return vit != records_.end() && !vit->second.empty();
}

bool Animator::blocksInteraction(const View& view) const {
    auto vit = records_.find(&view);
    if (vit == records_.end()) return false;
    double t = now();
    for (const auto& [property, r] : vit->second) {
        if (r.options & AnimationOptionAllowUserInteraction) continue;
        // A repeating record always blocks; otherwise it blocks until its delay and full length,
        // doubled by autoreverse, have passed.
        if ((r.options & AnimationOptionRepeat) || t < r.start + totalLength(r.duration, r.options)) return true;
    }
    return false;
}

void Animator::resetForTesting() {
    // Marking each group done and killing its timer means no completion ever runs for these
    // records.
    auto records = std::move(records_);
    records_.clear();
    contexts_.clear();
    for (auto& [view, byProperty] : records) {
        for (auto& [property, record] : byProperty) {
            record.group->done = true;
            if (record.group->timer) record.group->timer->invalidate();
            record.group->timer.reset();
        }
    }
}

bool Animator::isAnimating() const { return !records_.empty() || layerAnimations_ > 0; }

std::optional<double> Animator::layerAnimationValue(const LayerAnimation& a, double t) {
    if (a.duration <= 0) return std::nullopt;
    double elapsed = std::max(0.0, t - a.beginTime) / a.duration;
    // A repeat count of zero or less means one pass; an infinite count never runs out.
    double repeats = a.repeatCount > 0 ? a.repeatCount : 1;
    if (!std::isinf(repeats) && elapsed >= repeats) return std::nullopt;
    double cycle = std::floor(elapsed);
    double progress = elapsed - cycle;
    double span = a.toValue - a.fromValue;
    // Example: from 0 to 1, duration 2, begin 0, t = 5, cumulative gives elapsed 2.5, cycle 2 and
    // progress 0.5, so the value is 0.5 + 2 = 2.5. Without cumulative it would be 0.5.
    return a.fromValue + span * progress + (a.cumulative ? span * cycle : 0.0);
}

Transform Animator::layerTransform(const Layer& layer, double t) {
    Transform result;
    for (const auto& [key, animation] : layer.animations()) {
        auto value = layerAnimationValue(animation, t);
        // Animations that have run out, and those with zero duration, add nothing; key paths other
        // than rotation and scale are also skipped.
        if (!value) continue;
        const auto& path = animation.keyPath;
        if (path == "transform.rotation.z" || path == "transform.rotation") {
            result = result.concat(Transform::rotation(*value));
        } else if (path == "transform.scale") {
            result = result.concat(Transform::scale(*value, *value));
        }
    }
    return result;
}

}  // namespace platform
