/*
 * Turns an element tree of Value maps into views: the "class" picks a factory, attributes go
 * through configure, outlets are bound to an owner, control actions are wired, subviews are built
 * recursively and tables and text fields are connected. A Context carries the outlet owner and a
 * fallback for actions. build collects each view that is also an OutletOwner and calls
 * awakeFromNib on them only after the whole tree exists, children before their parents. Prototype
 * cells are built later, on each request from the table, by a fresh builder with the cell as
 * owner.
 */
#include "platform/ui/ViewTreeBuilder.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/ui/AttributeValues.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewFactory.h"

namespace platform {

namespace {

// The owner as a shared object of the wanted interface, when it is one.
template <typename T>
std::shared_ptr<T> ownerAs(OutletOwner* owner) {
    // Only a controller or a view can give a shared pointer; any other owner, one not held by a
    // shared_ptr, or one that is not a T yields null.
    if (!owner) return nullptr;
    if (auto controller = dynamic_cast<ViewController*>(owner)) {
        return std::dynamic_pointer_cast<T>(controller->weak_from_this().lock());
    }
    if (auto view = dynamic_cast<View*>(owner)) return std::dynamic_pointer_cast<T>(view->weak_from_this().lock());
    return nullptr;
}

// The element's attributes for View::configure: its "properties" with "frame" and
// "autoresizingMask" of the element itself.
Value attributesOf(const Value& element) {
    ValueMap attributes;
    // Non-map properties leave the map empty; the element's own "frame" and "autoresizingMask"
    // override those keys in properties.
    if (auto properties = element["properties"].map()) attributes = *properties;
    for (const char* key : {"frame", "autoresizingMask"}) {
        if (!element[key].isNone()) attributes[key] = element[key];
    }
    return Value(std::move(attributes));
}

}  // namespace

ViewTreeBuilder::ViewTreeBuilder(std::string source, OutletOwner* owner) : source_(std::move(source)), owner_(owner) {}

void ViewTreeBuilder::log(const std::string& text) const { DebugConsole::log(source_ + ": " + text); }

std::shared_ptr<View> ViewTreeBuilder::build(const Value& element) {
    // Cleared so a reused builder does not awaken views from an earlier build.
    awaking_.clear();
    if (!element.isMap()) {
        log("the view is missing or is not an element");
        // A non-map root is logged and becomes an empty View, with no awakeFromNib calls.
        return std::make_shared<View>();
    }
    auto view = buildElement(element, {owner_, nullptr});
    auto awaking = std::move(awaking_);
    for (auto* owner : awaking) owner->awakeFromNib();
    return view;
}

std::shared_ptr<View> ViewTreeBuilder::makeView(const Value& element) {
    // A missing or non-text "class" means "View"; an unknown name is logged and becomes a plain
    // View, so the tree still builds.
    std::string className = element["class"].text() ? *element["class"].text() : "View";
    if (auto view = ViewFactory::create(className)) return view;
    log("unknown view class '" + className + "'; using a plain view");
    return std::make_shared<View>();
}

std::shared_ptr<View> ViewTreeBuilder::buildElement(const Value& element, const Context& context) {
    auto view = makeView(element);
    // Attributes are applied before the outlet is bound and the actions are wired, so the owner
    // receives a configured view.
    view->configure(attributesOf(element));
    bindOutlet(element, view, context);
    connectActions(element, view, context);
    std::shared_ptr<View> container = view;
    // A cell's subviews go into its content view rather than the cell itself.
    if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view)) container = cell->contentView();
    // Without an owner of the file, a view that can own outlets owns what lies inside it.
    Context inner = context;
    // With no owner, the first view that can own outlets, such as a TableViewCell root, owns
    // everything below it; an owner already set stays for the whole tree.
    if (!inner.owner) inner.owner = dynamic_cast<OutletOwner*>(view.get());
    if (auto subviews = element["subviews"].array()) {
        for (const auto& sub : *subviews) {
            if (!sub.isMap()) {
                log("a subview is not an element");
                continue;
            }
            container->addSubview(buildElement(sub, inner));
        }
    }
    // Table and text field connections use this element's own context, not the inner owner chosen
    // for its subviews.
    if (auto table = std::dynamic_pointer_cast<TableView>(view)) connectTable(element, *table, context);
    if (auto field = std::dynamic_pointer_cast<TextField>(view)) connectTextField(element, *field, context);
    // Pushed after the subviews, so children come earlier in the list and are awakened first.
    if (auto owner = dynamic_cast<OutletOwner*>(view.get())) awaking_.push_back(owner);
    return view;
}

void ViewTreeBuilder::bindOutlet(const Value& element, const std::shared_ptr<View>& view, const Context& context) {
    auto name = element["outlet"].text();
    // No "outlet" key binds nothing; an outlet with no owner is only logged.
    if (!name) return;
    if (!context.owner) {
        log("outlet '" + *name + "' has no owner to bind to");
        return;
    }
    context.owner->bindOutlet(*name, view);
}

void ViewTreeBuilder::connectActions(const Value& element, const std::shared_ptr<View>& view, const Context& context) {
    auto actions = element["actions"].array();
    if (!actions) return;
    auto control = std::dynamic_pointer_cast<Control>(view);
    if (!control) {
        log("actions on a " + view->className() + ", which is no control");
        return;
    }
    for (const auto& entry : *actions) {
        // The event defaults to touchUpInside; an unknown event name or a missing action name is
        // logged and only that entry is skipped.
        std::string eventName = entry["event"].text() ? *entry["event"].text() : "touchUpInside";
        auto event = Control::controlEventNamed(eventName);
        auto name = entry["action"].text();
        if (!event || !name) {
            log("an action needs a known \"event\" and an \"action\" name (event '" + eventName + "')");
            continue;
        }
        OutletOwner* target = nullptr;
        // The owner is asked first, then the fallback; the first that has the action wins.
        for (auto* candidate : {context.owner, context.fallback}) {
            if (candidate && candidate->hasAction(*name)) {
                target = candidate;
                break;
            }
        }
        if (!target) {
            log(format("%@ has no action '%@'", context.owner ? context.owner->ownerName() : std::string("no owner"),
                       *name));
            continue;
        }
        // The callback keeps the target as a raw pointer plus this weak token, and presses do
        // nothing once the token has expired.
        std::weak_ptr<const void> alive = target->lifetimeToken();
        control->addTarget(
            [alive, target, action = *name](Control& sender) {
                if (alive.lock()) target->performAction(action, &sender);
            },
            *event);
    }
}

void ViewTreeBuilder::connectTable(const Value& element, TableView& table, const Context& context) {
    // Only the presence of a text value matters; its contents are not read, and the owner itself
    // becomes the data source.
    if (element["dataSource"].text()) {
        if (auto source = ownerAs<TableViewDataSource>(context.owner))
            table.setDataSource(source);
        else
            log("the table's data source is no TableViewDataSource");
    }
    if (element["delegate"].text()) {
        if (auto delegate = ownerAs<TableViewDelegate>(context.owner))
            table.setDelegate(delegate);
        else
            log("the table's delegate is no TableViewDelegate");
    }
    if (!element["prototypes"].isNone()) registerPrototypes(element["prototypes"], table, context);
    if (!element["staticSections"].isNone()) buildStaticSections(element["staticSections"], table, context);
}

void ViewTreeBuilder::connectTextField(const Value& element, TextField& field, const Context& context) {
    if (!element["delegate"].text()) return;
    if (auto delegate = ownerAs<TextFieldDelegate>(context.owner))
        field.setDelegate(delegate);
    else
        log("the text field's delegate is no TextFieldDelegate");
}

// Each reuse identifier registers a closure that builds a new cell on every call from a copy of
// its element; the file owner is kept raw and checked against its lifetime token when a cell is
// built.
void ViewTreeBuilder::registerPrototypes(const Value& prototypes, TableView& table, const Context& context) {
    auto map = prototypes.map();
    if (!map) {
        log("\"prototypes\" is not a map of reuse identifiers");
        return;
    }
    OutletOwner* fileOwner = context.owner;
    std::weak_ptr<const void> alive = fileOwner ? fileOwner->lifetimeToken() : std::weak_ptr<const void>();
    for (const auto& entry : *map) {
        const Value& cellElement = entry.second;
        std::string source = source_ + " prototype '" + entry.first + "'";
        table.registerPrototype(entry.first,
                                [source, cellElement, fileOwner, alive]() -> std::shared_ptr<TableViewCell> {
                                    // A builder with no owner, so that the cell, set as owner
                                    // below, receives the outlets of its subviews.
                                    ViewTreeBuilder builder(source, nullptr);
                                    auto cell = std::dynamic_pointer_cast<TableViewCell>(builder.makeView(cellElement));
                                    if (!cell) {
                                        builder.log("a prototype must be a TableViewCell; using a plain cell");
                                        cell = std::make_shared<TableViewCell>();
                                    }
                                    // Inside a prototype the cell owns the outlets; actions it lacks go to the file's
                                    // owner.
                                    OutletOwner* fallback = alive.lock() ? fileOwner : nullptr;
                                    Context inner{cell.get(), fallback};
                                    // The root is configured here and its subviews are built
                                    // straight into the content view, so the cell's own outlet and
                                    // awakening are handled apart from buildElement; its
                                    // awakeFromNib runs last, after all its subviews.
                                    cell->configure(attributesOf(cellElement));
                                    builder.connectActions(cellElement, cell, inner);
                                    if (auto subviews = cellElement["subviews"].array()) {
                                        for (const auto& sub : *subviews)
                                            cell->contentView()->addSubview(builder.buildElement(sub, inner));
                                    }
                                    // As in view(), outlets the prototype did not provide are
                                    // checked before any awakeFromNib runs.
                                    cell->checkDeclaredOutlets(source);
                                    for (auto* owner : builder.awaking_) owner->awakeFromNib();
                                    cell->awakeFromNib();
                                    return cell;
                                });
    }
}

void ViewTreeBuilder::buildStaticSections(const Value& sections, TableView& table, const Context& context) {
    auto list = sections.array();
    if (!list) {
        log("\"staticSections\" is not a list");
        return;
    }
    std::vector<TableStaticSection> built;
    for (const auto& section : *list) {
        TableStaticSection s;
        // headerHeight is set only when given as a number; otherwise the section keeps its
        // default.
        s.headerTitle = section["headerTitle"].stringValue();
        if (section["headerHeight"].isNumber()) s.headerHeight = section["headerHeight"].doubleValue();
        if (auto cells = section["cells"].array()) {
            for (const auto& cellElement : *cells) {
                // Static cells belong to the scene: their outlets go to the scene's owner.
                auto cell = std::dynamic_pointer_cast<TableViewCell>(buildElement(cellElement, context));
                if (!cell) {
                    log("a static row must be a TableViewCell; using a plain cell");
                    // A row that is not a cell is logged and replaced by a plain TableViewCell, so
                    // each section keeps its row count.
                    cell = std::make_shared<TableViewCell>();
                }
                s.cells.push_back(cell);
            }
        }
        built.push_back(std::move(s));
    }
    table.setStaticSections(std::move(built));
}

}  // namespace platform
