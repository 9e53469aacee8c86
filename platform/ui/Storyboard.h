#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace platform {

// Storyboards: "<name>.storyboard.json" among the resources.
//
//   {
//     "scenes": {
//       "<identifier>": {                  // the controller's class name, unless "class" says
//         "class": "ViewController",       // optional: the registered controller factory
//         "title": "当前监控的服务器",        // optional: the controller's title
//         "navigationItem": {              // optional
//           "title": "...", "hidesBackButton": false,
//           "leftBarButtonItem":  {"title": "编辑", "style": "plain", "action": "editButtonPressed"},
//           "rightBarButtonItem": {"image": "button_back_normal", "style": "done",
//                                  "tintColor": "#0dad51", "action": "..."}
//         },
//         "view": <element>                // the scene's root view
//       }
//     }
//   }
//
// An element (nibs use the same form, see Nib.h):
//
//   {
//     "class": "Label",                    // a class known to ViewFactory; default "View"
//     "frame": [x, y, width, height],
//     "autoresizingMask": ["flexibleWidth", "flexibleHeight", ...] or the number,
//     "outlet": "connectInfoLabel",        // bound by name to the owner
//     "properties": {...},                 // given to View::configure (keys per class)
//     "actions": [{"event": "touchUpInside", "action": "startButtonPressed"}],
//     "subviews": [<element>, ...],        // a cell's go into its content view
//     // table views only:
//     "dataSource": "owner", "delegate": "owner",   // connect to the owner
//     "prototypes": {"MainTableViewCell": <element of a TableViewCell (sub)class>},
//     "staticSections": [{"headerTitle": "...", "headerHeight": 28,
//                         "cells": [<element of a TableViewCell>, ...]}]
//     // text fields only:
//     "delegate": "owner",                 // the owner is the field's TextFieldDelegate
//   }
//
// The owner of a scene is its controller. Inside a prototype cell the cell owns the outlets, and
// actions that the cell does not register go to the scene's controller; static cells belong to
// the scene. Actions name handlers that the owner registered (OutletOwner::registerAction) by
// the time the file loads, so owners register them in their constructors.
//
// Faults are logged with the storyboard's and scene's names, never thrown: a missing file gives
// an empty storyboard, a missing scene or controller class a placeholder controller, a missing
// outlet a placeholder view (OutletOwner), an unknown action an unconnected control.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    // The bound of a storyboard file ("<name>.storyboard.json"); a larger one is not loaded.
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

    using ControllerFactory = std::function<std::shared_ptr<ViewController>()>;

    // Loads "<name>.storyboard.json" through the main bundle.
    static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name);
    // A storyboard from contents at hand (tests, tools).
    static std::shared_ptr<Storyboard> storyboardWithContents(const std::string& name, const Value& contents);

    // Controller classes by name; the application registers its own at start-up.
    static void registerController(const std::string& className, ControllerFactory factory);
    // Tests: back to the platform's own controller class only.
    static void resetControllersForTesting();

    const std::string& name() const { return name_; }
    bool hasScene(const std::string& identifier) const;

    // A new controller for the scene; its view loads from the scene on first use.
    std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);
    // The same, as the controller's own class; a fault (also a scene of another class) is
    // logged and answers a plain T that loads the scene, when T can be made without arguments.
    template <typename T = ViewController>
    std::shared_ptr<T> instantiate(const std::string& identifier) {
        auto controller = instantiateViewControllerWithIdentifier(identifier);
        if (auto typed = std::dynamic_pointer_cast<T>(controller)) return typed;
        reportWrongClass(identifier, controller ? controller->className() : std::string("nothing"));
        if constexpr (std::is_default_constructible_v<T>) {
            auto stand = std::make_shared<T>();
            if (hasScene(identifier)) configureController(*stand, identifier);
            return stand;
        } else {
            return nullptr;
        }
    }

    // ViewController::loadView calls this: builds the scene's view with the controller as
    // owner and checks its declared outlets.
    std::shared_ptr<View> loadSceneView(ViewController& controller, const std::string& identifier);

private:
    Storyboard(std::string name, Value contents);
    const Value& scene(const std::string& identifier) const;
    void configureController(ViewController& controller, const std::string& identifier);
    void applyNavigationItem(ViewController& controller, const Value& item, const std::string& source);
    std::shared_ptr<BarButtonItem> makeBarButtonItem(ViewController& controller, const Value& item,
                                                     const std::string& source);
    void reportWrongClass(const std::string& identifier, const std::string& className) const;

    std::string name_;
    Value contents_;
};

}  // namespace platform
