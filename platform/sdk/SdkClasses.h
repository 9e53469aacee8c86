#pragma once

namespace platform {

// Makes the outside services' views known to storyboards and nibs by class name
// ("AdBannerView"). Running it again changes nothing.
void registerSdkClasses();

}  // namespace platform
