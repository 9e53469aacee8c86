#include "platform/ui/OutletOwner.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewFactory.h"

namespace platform {

// Registering a name again replaces its handler.
void OutletOwner::registerAction(const std::string& name, ActionHandler handler) {
    actions_[name] = std::move(handler);
}

bool OutletOwner::hasAction(const std::string& name) const { return actions_.count(name) > 0; }

bool OutletOwner::performAction(const std::string& name, View* sender) {
    auto it = actions_.find(name);
    if (it == actions_.end() || !it->second) return false;
    auto handler = it->second;  // the handler may register actions anew
    handler(sender);
    return true;
}

// A rebind drops any placeholder for the name. A class mismatch logs and leaves filled false, so
// checkDeclaredOutlets deals with it.
void OutletOwner::bindOutlet(const std::string& name, const std::shared_ptr<View>& view) {
    outlets_[name] = view;
    placeholders_.erase(name);
    for (auto& declared : declared_) {
        if (declared.name != name) continue;
        declared.filled = declared.bind(view);
        if (!declared.filled) {
            DebugConsole::log(format("%@: outlet '%@' is bound to a %@, which is not the declared class", ownerName(),
                                     name, view ? view->className() : std::string("nothing")));
        }
    }
}

std::shared_ptr<View> OutletOwner::madeByFactory(const std::string& className) {
    return ViewFactory::isRegistered(className) ? ViewFactory::create(className) : nullptr;
}

// A weak entry whose view is gone falls through to the placeholder, if one was made.
std::shared_ptr<View> OutletOwner::boundOutlet(const std::string& name) const {
    if (auto it = outlets_.find(name); it != outlets_.end()) {
        if (auto view = it->second.lock()) return view;
    }
    if (auto it = placeholders_.find(name); it != placeholders_.end()) return it->second;
    return nullptr;
}

void OutletOwner::reportMissingOutlet(const std::string& name, std::shared_ptr<View> placeholder) {
    // Only the first report for a name logs; its placeholder is kept for later lookups.
    if (placeholders_.count(name)) return;
    DebugConsole::log(format("%@: missing outlet '%@'", ownerName(), name));
    placeholders_[name] = std::move(placeholder);
}

void OutletOwner::checkDeclaredOutlets(const std::string& source) {
    for (auto& declared : declared_) {
        if (declared.filled) continue;
        auto it = outlets_.find(declared.name);
        auto wrong = it == outlets_.end() ? nullptr : it->second.lock();
        if (wrong) {
            // Bound, but the member stayed empty: the screen gets a stand-in rather than nothing.
            DebugConsole::log(format("%@: %@'s outlet '%@' is a %@, not the declared class; a placeholder stands in",
                                     source, ownerName(), declared.name, wrong->className()));
            // Erased so boundOutlet answers the placeholder instead of the view of another class.
            outlets_.erase(it);
        } else {
            DebugConsole::log(format("%@: %@ has no outlet '%@'", source, ownerName(), declared.name));
        }
        auto stand = declared.placeholder();
        placeholders_[declared.name] = stand;
        // Stays unfilled when there is no placeholder (a class that is not default-constructible
        // gives null).
        declared.filled = stand && declared.bind(stand);
    }
}

}  // namespace platform
