/*
 * Loads storyboards from JSON resources and turns their scenes into configured view controllers. A
 * process-wide registry, guarded by a mutex, maps class names to controller factories.
 * Instantiation looks up the scene's class there, makes the controller, then sets its storyboard
 * link, title and navigation bar buttons. The scene's view is built later, when the controller
 * calls loadSceneView. Each fault shown here is logged and answered with an empty storyboard, a
 * placeholder controller or a null view.
 */
#include "platform/ui/Storyboard.h"

#include <map>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AttributeValues.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewTreeBuilder.h"

namespace platform {

namespace {

std::map<std::string, Storyboard::ControllerFactory> platformControllers() {
    // The only class known before the application registers its own, and what the test reset
    // restores.
    return {{"ViewController", [] { return std::make_shared<ViewController>(); }}};
}

struct ControllerRegistry {
    std::mutex mutex;
    std::map<std::string, Storyboard::ControllerFactory> factories = platformControllers();
};

ControllerRegistry& controllers() {
    // A function-local static, made on first use.
    static ControllerRegistry registry;
    return registry;
}

Storyboard::ControllerFactory controllerFactory(const std::string& className) {
    auto& r = controllers();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    // Answers a copy, so the factory runs after the lock is released and may itself register
    // controllers.
    return it == r.factories.end() ? nullptr : it->second;
}

}  // namespace

Storyboard::Storyboard(std::string name, Value contents) : name_(std::move(name)), contents_(std::move(contents)) {}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name) {
    auto path = Bundle::main().pathForResource(name, "storyboard.json");
    if (!path) {
        DebugConsole::log("Storyboard '" + name + "' was not found among the resources");
        // A missing file still gives a storyboard, so callers never get null.
        return storyboardWithContents(name, Value());
    }
    FileManager::ReadFailure failure = FileManager::ReadFailure::None;
    auto text = FileManager::contentsAtPath(*path, kMaxFileBytes, &failure);
    // An unreadable file is treated like a missing one; a file that parses to anything but a JSON
    // object is logged but still used as the contents.
    Value contents = text ? Value::fromJson(*text) : Value();
    if (!text)
        DebugConsole::log("Storyboard '" + name + "' cannot be read (" + FileManager::describe(failure, kMaxFileBytes) +
                          "): " + *path);
    else if (!contents.isMap())
        DebugConsole::log("Storyboard '" + name + "' is not valid JSON: " + *path);
    return storyboardWithContents(name, contents);
}

std::shared_ptr<Storyboard> Storyboard::storyboardWithContents(const std::string& name, const Value& contents) {
    // The constructor is private, so std::make_shared can't reach it; the result must be shared
    // because configureController calls shared_from_this.
    return std::shared_ptr<Storyboard>(new Storyboard(name, contents));
}

void Storyboard::registerController(const std::string& className, ControllerFactory factory) {
    auto& r = controllers();
    std::lock_guard lock(r.mutex);
    // A later registration under the same name replaces the earlier one.
    r.factories[className] = std::move(factory);
}

void Storyboard::resetControllersForTesting() {
    auto& r = controllers();
    std::lock_guard lock(r.mutex);
    r.factories = platformControllers();
}

const Value& Storyboard::scene(const std::string& identifier) const { return contents_["scenes"][identifier]; }

bool Storyboard::hasScene(const std::string& identifier) const { return scene(identifier).isMap(); }

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
    if (!hasScene(identifier)) {
        DebugConsole::log("Storyboard '" + name_ + "' has no scene '" + identifier + "'");
        return std::make_shared<ViewController>();
    }
    const Value& s = scene(identifier);
    const std::string* declaredClass = s["class"].text();
    // Without a "class" key the identifier itself names the class.
    std::string className = declaredClass ? *declaredClass : identifier;
    auto factory = controllerFactory(className);
    std::shared_ptr<ViewController> controller = factory ? factory() : nullptr;
    // Covers both an unregistered class and a factory that answered null.
    if (!controller) {
        DebugConsole::log("Storyboard '" + name_ + "': no controller class '" + className +
                          "' is registered for scene '" + identifier + "'");
        controller = std::make_shared<ViewController>();
    }
    configureController(*controller, identifier);
    return controller;
}

void Storyboard::configureController(ViewController& controller, const std::string& identifier) {
    // Links the controller to this storyboard and scene, which its later view loading uses through
    // loadSceneView.
    controller.setStoryboard(shared_from_this(), identifier);
    const Value& s = scene(identifier);
    if (auto title = s["title"].stringValue()) controller.setTitle(*title);
    if (s["navigationItem"].isMap()) {
        applyNavigationItem(controller, s["navigationItem"], "Storyboard '" + name_ + "' scene '" + identifier + "'");
    }
}

void Storyboard::applyNavigationItem(ViewController& controller, const Value& item, const std::string& source) {
    auto navigationItem = controller.navigationItem();
    if (auto title = item["title"].stringValue()) navigationItem->setTitle(*title);
    if (item["hidesBackButton"].isBool()) navigationItem->setHidesBackButton(item["hidesBackButton"].boolValue());
    if (item["leftBarButtonItem"].isMap()) {
        navigationItem->setLeftBarButtonItem(makeBarButtonItem(controller, item["leftBarButtonItem"], source));
    }
    if (item["rightBarButtonItem"].isMap()) {
        navigationItem->setRightBarButtonItem(makeBarButtonItem(controller, item["rightBarButtonItem"], source));
    }
}

std::shared_ptr<BarButtonItem> Storyboard::makeBarButtonItem(ViewController& controller, const Value& item,
                                                             const std::string& source) {
    // Only the exact text "done" gives the Done style; any other or missing style is Plain.
    auto style =
        item["style"].text() && *item["style"].text() == "done" ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    std::shared_ptr<BarButtonItem> button;
    // An image takes precedence over a title.
    if (auto image = item["image"].text()) {
        button = std::make_shared<BarButtonItem>(Image::imageNamed(*image), style);
    } else {
        button = std::make_shared<BarButtonItem>(item["title"].stringValue().value_or(""), style);
    }
    if (auto tint = colorFromValue(item["tintColor"])) button->setTintColor(*tint);
    if (auto action = item["action"].text()) {
        // An unknown action is logged, but the button still gets the action.
        if (!controller.hasAction(*action)) {
            DebugConsole::log(format("%@: %@ has no action '%@'", source, controller.className(), *action));
        }
        // The button may outlive the controller; the weak token shows whether the raw target is
        // still alive before each call.
        std::weak_ptr<const void> alive = controller.lifetimeToken();
        ViewController* target = &controller;
        button->setAction([alive, target, name = *action] {
            if (alive.lock()) target->performAction(name, nullptr);
        });
    }
    return button;
}

std::shared_ptr<View> Storyboard::loadSceneView(ViewController& controller, const std::string& identifier) {
    std::string source = "Storyboard '" + name_ + "' scene '" + identifier + "'";
    if (!hasScene(identifier)) {
        DebugConsole::log("Storyboard '" + name_ + "' has no scene '" + identifier + "'");
        return nullptr;
    }
    // The controller is the owner that outlets and actions bind to.
    ViewTreeBuilder builder(source, &controller);
    auto view = builder.build(scene(identifier)["view"]);
    // Checked after the whole tree is built, so outlets bound anywhere in it count.
    controller.checkDeclaredOutlets(source);
    return view;
}

void Storyboard::reportWrongClass(const std::string& identifier, const std::string& className) const {
    DebugConsole::log("Storyboard '" + name_ + "': scene '" + identifier + "' made a " + className +
                      ", not the class asked for");
}

}  // namespace platform
