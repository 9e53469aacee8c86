#pragma once

#include <memory>
#include <string>

#include "platform/sdk/TencentSessionDelegate.h"

namespace platform {

// The QQ service's authorisation object: the application's QQ identifier and a listener for
// login reports. QQ calls the application back under the scheme "tencent" + the identifier of
// the setting QQAppID.
class TencentOAuth {
public:
    TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate);
    ~TencentOAuth();
    TencentOAuth(const TencentOAuth&) = delete;
    TencentOAuth& operator=(const TencentOAuth&) = delete;

    const std::string& appId() const { return appId_; }
    std::weak_ptr<TencentSessionDelegate> sessionDelegate() const { return delegate_; }

    static bool HandleOpenURL(const std::string& url);
    // How many authorisation objects exist now.
    static int liveCount();

private:
    std::string appId_;
    std::weak_ptr<TencentSessionDelegate> delegate_;
};

}  // namespace platform
