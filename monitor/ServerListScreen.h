#pragma once

#include <memory>

#include "monitor/ServerListViewControllDelegate.h"

// What the main screen needs of the server-selection screen it presents: somewhere to put
// itself as the delegate that hears the new selection.
class ServerListScreen {
public:
    virtual ~ServerListScreen() = default;
    virtual void setDelegate(std::weak_ptr<ServerListViewControllDelegate> delegate) = 0;
};
