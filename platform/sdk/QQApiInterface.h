#pragma once

#include "platform/sdk/QQSendMessageRequest.h"

namespace platform {

// Result codes of a QQ or QZone send, as the service numbers them.
enum QQApiSendResultCode : int {
    QQApiSendSucceed = 0,
    QQApiQQNotInstalled = 1,
    QQApiQQNotSupportApi = 2,
    QQApiMessageTypeInvalid = 3,
    QQApiMessageContentNull = 4,
    QQApiMessageContentInvalid = 5,
    QQApiAppNotRegistered = 6,
    QQApiAppShareAsync = 7,
    QQApiSendFailed = -1,
    QQApiQZoneNotSupportText = 10000,
    QQApiQZoneNotSupportImage = 10001,
};

// The QQ share service. Sends are recorded in SdkCallLog; the result code is the setting
// StandIn/QQResultCode (0, success, when missing).
class QQApiInterface {
public:
    static int sendReq(const QQSendMessageRequest& request);
    static int SendReqToQZone(const QQSendMessageRequest& request);

private:
    static int send(const char* target, const QQSendMessageRequest& request);
};

}  // namespace platform
