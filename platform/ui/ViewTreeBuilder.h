#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

namespace platform {

class TableView;
class TextField;

// Builds a view tree from the element form that storyboards and nibs share (see Storyboard.h),
// binding outlets and connecting actions to an owner. Every fault is logged with the file's
// name and built around: an unknown class becomes a plain view, a missing owner or action
// leaves the control unconnected.
class ViewTreeBuilder {
public:
    // `source` names the file (and scene) in diagnostics; `owner` receives the outlets and
    // actions (may be null).
    ViewTreeBuilder(std::string source, OutletOwner* owner);

    std::shared_ptr<View> build(const Value& element);

private:
    struct Context {
        OutletOwner* owner;     // outlets and first choice for actions
        OutletOwner* fallback;  // second choice for actions (the file's owner inside a cell)
    };
    std::shared_ptr<View> buildElement(const Value& element, const Context& context);
    std::shared_ptr<View> makeView(const Value& element);
    void bindOutlet(const Value& element, const std::shared_ptr<View>& view, const Context& context);
    void connectActions(const Value& element, const std::shared_ptr<View>& view, const Context& context);
    void connectTable(const Value& element, TableView& table, const Context& context);
    void connectTextField(const Value& element, TextField& field, const Context& context);
    void registerPrototypes(const Value& prototypes, TableView& table, const Context& context);
    void buildStaticSections(const Value& sections, TableView& table, const Context& context);
    void log(const std::string& text) const;

    std::string source_;
    OutletOwner* owner_;
    std::vector<OutletOwner*> awaking_;
};

}  // namespace platform
