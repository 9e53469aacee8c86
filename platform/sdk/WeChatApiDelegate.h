#pragma once

namespace platform {

// What the WeChat service reports back when WeChat returns to the application.
class WeChatApiDelegate {
public:
    virtual ~WeChatApiDelegate() = default;
    // WeChat asks the application for something.
    virtual void onReq() {}
    // WeChat answers a request the application sent; 0 is success.
    virtual void onResp(int errorCode) {}
};

}  // namespace platform
