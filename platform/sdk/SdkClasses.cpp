#include "SdkClasses.h"

#include "AdBannerView.h"
#include "ViewFactory.h"

namespace platform {

void registerSdkClasses() {
    ViewFactory::registerClass("AdBannerView", [] { return std::make_shared<AdBannerView>(); });
}

}  // namespace platform
