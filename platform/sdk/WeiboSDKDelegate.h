#pragma once

namespace platform {

// What the Weibo service reports back when Weibo returns to the application.
class WeiboSDKDelegate {
public:
    virtual ~WeiboSDKDelegate() = default;
    virtual void didReceiveWeiboRequest() {}
    // Weibo answers a request the application sent; 0 is success.
    virtual void didReceiveWeiboResponse(int statusCode) {}
};

}  // namespace platform
