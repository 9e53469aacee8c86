#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

namespace platform {

// Nibs: "<name>.nib.json" among the resources, {"views": [<element>, ...]} with the element form
// of Storyboard.h. Outlets and actions go to the owner; without one, to the nearest view
// around them that is an owner itself (a cell or a custom view).
class Nib {
public:
    // The bound of a nib file ("<name>.nib.json"); a larger one is not loaded.
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

    // The top-level views; none (logged) when the nib is missing or broken.
    static std::vector<std::shared_ptr<View>> loadNamed(const std::string& name, OutletOwner* owner = nullptr);
    // The same from contents at hand (tests, tools).
    static std::vector<std::shared_ptr<View>> loadContents(const std::string& name, const Value& contents,
                                                           OutletOwner* owner = nullptr);
};

}  // namespace platform
