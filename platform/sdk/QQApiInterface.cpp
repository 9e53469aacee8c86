/*
 * Both QQ targets share one path. send records the target name with the news message's link,
 * title, description and preview byte count, then returns the StandIn/QQResultCode setting, or
 * QQApiSendSucceed when it is missing.
 */
#include "platform/sdk/QQApiInterface.h"

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"

namespace platform {

int QQApiInterface::sendReq(const QQSendMessageRequest& request) { return send("sendReq", request); }

int QQApiInterface::SendReqToQZone(const QQSendMessageRequest& request) { return send("SendReqToQZone", request); }

int QQApiInterface::send(const char* target, const QQSendMessageRequest& request) {
    const auto& news = request.message;
    SdkCallLog::record("QQ", target,
                       {news.url, news.title, news.description, std::to_string(news.previewImageData.size())});
    return static_cast<int>(StandInSettings::integerAnswer("QQResultCode", QQApiSendSucceed));
}

}  // namespace platform
