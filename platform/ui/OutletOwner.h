#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class View;

// What a storyboard scene or a nib connects to: outlets bound by name and actions registered
// by name. View controllers, table cells and application views that load their own nib are
// owners. Register actions and declare outlets in the constructor: they are looked up while
// the file loads.
class OutletOwner {
public:
    using ActionHandler = std::function<void(View* sender)>;

    virtual ~OutletOwner() = default;

    // Actions the files connect their controls and bar buttons to.
    void registerAction(const std::string& name, ActionHandler handler);
    bool hasAction(const std::string& name) const;
    // Runs the action; false when no action has that name.
    bool performAction(const std::string& name, View* sender);

    // Outlet binding, called by the loader for every element with an "outlet". The default
    // keeps the view (weakly) under the name and fills a declared member of that name; an
    // override may take the view itself and then call the base.
    virtual void bindOutlet(const std::string& name, const std::shared_ptr<View>& view);

    // A bound outlet of the wanted class. A name that was never bound (or names another class)
    // is logged once and answers a detached placeholder, so a missing outlet never becomes a
    // crash later. A placeholder is made as the files make its class (a view that loads its own
    // nib comes with its contents), so the screen can use it as it would the real one.
    template <typename T>
    std::shared_ptr<T> outlet(const std::string& name) {
        if (auto bound = std::dynamic_pointer_cast<T>(boundOutlet(name))) return bound;
        auto stand = placeholder<T>();
        reportMissingOutlet(name, stand);
        return stand;
    }
    bool hasOutlet(const std::string& name) const { return static_cast<bool>(boundOutlet(name)); }

    // A member filled when the outlet of that name is bound. After loading, a declared outlet
    // that the file did not provide, or provided as a view of another class (resources can be
    // replaced), is logged and gets a detached placeholder.
    template <typename T>
    void declareOutlet(const std::string& name, std::weak_ptr<T>& member) {
        declareTypedOutlet<T>(name, [&member](const std::shared_ptr<T>& view) { member = view; });
    }
    template <typename T>
    void declareOutlet(const std::string& name, std::shared_ptr<T>& member) {
        declareTypedOutlet<T>(name, [&member](const std::shared_ptr<T>& view) { member = view; });
    }

    // The loader calls this once the file has loaded: declared outlets that stayed unbound or
    // were bound to another class are reported with the file's name (`source`) and given
    // placeholders.
    void checkDeclaredOutlets(const std::string& source);

    // Called by the loader after the element (and everything inside it) was built and bound.
    virtual void awakeFromNib() {}

    // The name used in diagnostics ("ViewController", "MainTableViewCell").
    virtual std::string ownerName() const { return "OutletOwner"; }

    // Expires with the owner: connections made by the loader check it before they call.
    std::weak_ptr<const void> lifetimeToken() const { return lifetime_; }

private:
    template <typename T, typename Assign>
    void declareTypedOutlet(const std::string& name, Assign assign) {
        declared_.push_back({name,
                             [assign](const std::shared_ptr<View>& view) {
                                 auto typed = std::dynamic_pointer_cast<T>(view);
                                 if (typed) assign(typed);
                                 return static_cast<bool>(typed);
                             },
                             []() -> std::shared_ptr<View> { return placeholder<T>(); }});
    }

    // A detached view of class T, made by the factory of T's class name when it makes a T.
    template <typename T>
    static std::shared_ptr<T> placeholder() {
        if constexpr (std::is_default_constructible_v<T>) {
            auto plain = std::make_shared<T>();
            auto made = std::dynamic_pointer_cast<T>(madeByFactory(plain->className()));
            return made ? made : plain;
        } else {
            return nullptr;
        }
    }
    static std::shared_ptr<View> madeByFactory(const std::string& className);

    struct Declared {
        std::string name;
        std::function<bool(const std::shared_ptr<View>&)> bind;
        std::function<std::shared_ptr<View>()> placeholder;
        bool filled = false;
    };
    std::shared_ptr<View> boundOutlet(const std::string& name) const;
    void reportMissingOutlet(const std::string& name, std::shared_ptr<View> placeholder);

    std::map<std::string, ActionHandler> actions_;
    std::map<std::string, std::weak_ptr<View>> outlets_;
    std::map<std::string, std::shared_ptr<View>> placeholders_;
    std::vector<Declared> declared_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

}  // namespace platform
