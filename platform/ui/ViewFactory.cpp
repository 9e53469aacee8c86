/*
 * A process-wide, mutex-guarded registry maps class names to view factories. It starts with the
 * platform's own classes; registering adds or replaces an entry, and resetForTesting restores the
 * built-in set. The registry is a function-local static, made on first use.
 */
#include "platform/ui/ViewFactory.h"

#include <map>
#include <mutex>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace platform {

namespace {

template <typename T>
ViewFactory::Factory plain() {
    // Each call makes a fresh default-constructed instance.
    return [] { return std::make_shared<T>(); };
}

std::map<std::string, ViewFactory::Factory> platformClasses() {
    return {
        {"View", plain<View>()},           {"Label", plain<Label>()},
        {"Button", plain<Button>()},       {"ImageView", plain<ImageView>()},
        {"TextField", plain<TextField>()}, {"ScrollView", plain<ScrollView>()},
        {"TableView", plain<TableView>()}, {"TableViewCell", plain<TableViewCell>()},
    };
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, ViewFactory::Factory> factories = platformClasses();
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void ViewFactory::registerClass(const std::string& className, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name that exists, built-in ones included, replaces its factory.
    r.factories[className] = std::move(factory);
}

void ViewFactory::resetForTesting() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories = platformClasses();
}

bool ViewFactory::isRegistered(const std::string& className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(className) > 0;
}

std::shared_ptr<View> ViewFactory::create(const std::string& className) {
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(className);
        if (it == r.factories.end()) return nullptr;
        // The factory is copied out and called after the lock is released, so a factory that
        // itself creates or registers views does not deadlock on this non-recursive mutex.
        factory = it->second;
    }
    // A registered but empty factory yields null, just as an unknown class does.
    return factory ? factory() : nullptr;
}

}  // namespace platform
