#pragma once

#include <memory>
#include <vector>

#include "monitor/ServerObject.h"

// Told the servers the player chose on the server-selection screen, in the order chosen.
class ServerListViewControllDelegate {
public:
    virtual ~ServerListViewControllDelegate() = default;
    virtual void didAddNewCitys(const std::vector<std::shared_ptr<ServerObject>>& list) = 0;
};
