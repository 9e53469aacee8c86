/*
 * Registers a factory for each of the four settings controllers under its class name. Each factory
 * makes a new instance held by a shared_ptr, which weak_from_this in those controllers needs.
 */
#include "settings/SettingsClasses.h"

#include "platform/ui/Storyboard.h"
#include "settings/DurationViewController.h"
#include "settings/SettingViewController.h"
#include "settings/SoundSelectViewController.h"
#include "settings/ThemeSelectViewController.h"

// These names must equal the identifiers that pushPicker and the storyboard use.
void registerSettingsClasses() {
    platform::Storyboard::registerController("SettingViewController",
                                             [] { return std::make_shared<SettingViewController>(); });
    platform::Storyboard::registerController("DurationViewController",
                                             [] { return std::make_shared<DurationViewController>(); });
    platform::Storyboard::registerController("SoundSelectViewController",
                                             [] { return std::make_shared<SoundSelectViewController>(); });
    platform::Storyboard::registerController("ThemeSelectViewController",
                                             [] { return std::make_shared<ThemeSelectViewController>(); });
}
