#pragma once

#include "QQApiNewsObject.h"

namespace platform {

struct QQSendMessageRequest {
    QQApiNewsObject message;
};

}  // namespace platform
