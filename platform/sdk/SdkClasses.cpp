/*
 * Registers a factory for AdBannerView under that name; each call makes a new view.
 */
#include "platform/sdk/SdkClasses.h"

#include "platform/sdk/AdBannerView.h"
#include "platform/ui/ViewFactory.h"

namespace platform {

void registerSdkClasses() {
    ViewFactory::registerClass("AdBannerView", [] { return std::make_shared<AdBannerView>(); });
}

}  // namespace platform
