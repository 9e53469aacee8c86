#pragma once

namespace platform {

// Login reports of the QQ authorisation object.
class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool cancelled) {}
    virtual void tencentDidNotNetWork() {}
};

}  // namespace platform
