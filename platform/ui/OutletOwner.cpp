#include "platform/ui/OutletOwner.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/ui/View.h"

namespace platform {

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

void OutletOwner::bindOutlet(const std::string& name, const std::shared_ptr<View>& view) {
    outlets_[name] = view;
    placeholders_.erase(name);
    for (auto& declared : declared_) {
        if (declared.name != name) continue;
        if (!declared.bind(view)) {
            DebugConsole::log(format("%@: outlet '%@' is bound to a %@, which is not the declared class", ownerName(),
                                     name, view ? view->className() : std::string("nothing")));
        }
    }
}

std::shared_ptr<View> OutletOwner::boundOutlet(const std::string& name) const {
    if (auto it = outlets_.find(name); it != outlets_.end()) {
        if (auto view = it->second.lock()) return view;
    }
    if (auto it = placeholders_.find(name); it != placeholders_.end()) return it->second;
    return nullptr;
}

void OutletOwner::reportMissingOutlet(const std::string& name, std::shared_ptr<View> placeholder) {
    if (placeholders_.count(name)) return;
    DebugConsole::log(format("%@: missing outlet '%@'", ownerName(), name));
    placeholders_[name] = std::move(placeholder);
}

void OutletOwner::checkDeclaredOutlets(const std::string& source) {
    for (auto& declared : declared_) {
        if (boundOutlet(declared.name)) continue;
        DebugConsole::log(format("%@: %@ has no outlet '%@'", source, ownerName(), declared.name));
        auto stand = declared.placeholder();
        placeholders_[declared.name] = stand;
        if (stand) declared.bind(stand);
    }
}

}  // namespace platform
