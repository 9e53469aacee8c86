/*
 * The request wrapping one news message for a QQ send.
 */
#pragma once

#include "platform/sdk/QQApiNewsObject.h"

namespace platform {

struct QQSendMessageRequest {
    QQApiNewsObject message;
};

}  // namespace platform
