#include "monitor/ServerObject.h"

#include "platform/foundation/DebugConsole.h"

namespace {
constexpr double kConnectTimeout = 3.0;
}

void ServerObject::startConnect() {
    platform::NSLog("%s", __func__);
    // A socket held before is dropped here, which closes it.
    probeSocket_ = platform::AsyncSocket::create(weak_from_this());
    // Only the low 16 bits of the stored port are a port.
    auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(serverPort_) & 0xFFFFu);
    std::string error;
    if (!probeSocket_->connectToHost(serverIP_.value_or(""), port, kConnectTimeout, &error))
        platform::NSLog("Error: %@", error);
}

void ServerObject::stopConnect() {
    if (!probeSocket_) return;
    probeSocket_->disconnect();
    probeSocket_.reset();
}

bool ServerObject::socketWillConnect(platform::AsyncSocket& sock) {
    platform::NSLog("%s", __func__);
    return true;
}

void ServerObject::didConnectToHost(platform::AsyncSocket& sock, const std::string& host, std::uint16_t port) {
    platform::NSLog("%s %@:%d", __func__, host, port);
    platform::NSLog("成功链接  ServerName:%@", serverName_);
    isOpen_ = true;
    // Success is all we wanted to know: close at once, keep the socket until the next cycle.
    sock.disconnect();
}

void ServerObject::willDisconnectWithError(platform::AsyncSocket& sock, const std::string& error) {
    platform::NSLog("%s %@ %@", __func__, sock.description(), error);
}

void ServerObject::socketDidDisconnect(platform::AsyncSocket& sock) {
    platform::NSLog("%s %@", __func__, sock.description());
}
