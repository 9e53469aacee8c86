#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/AsyncSocket.h"

// One game server: where it belongs, its address, and whether it has been seen open. It also
// runs the probe: one plain TCP connection attempt at a time, nothing sent or read; success
// alone means open. Records live in std::shared_ptr (the probe socket reports back through a
// weak link) and are used on the main thread only.
class ServerObject : public platform::AsyncSocketDelegate, public std::enable_shared_from_this<ServerObject> {
public:
    using Text = std::optional<std::string>;

    ServerObject() = default;
    ~ServerObject() override = default;
    ServerObject(const ServerObject&) = delete;
    ServerObject& operator=(const ServerObject&) = delete;

    const Text& sectionName() const { return sectionName_; }
    void setSectionName(Text value) { sectionName_ = std::move(value); }
    const Text& serverName() const { return serverName_; }
    void setServerName(Text value) { serverName_ = std::move(value); }
    const Text& serverIP() const { return serverIP_; }
    void setServerIP(Text value) { serverIP_ = std::move(value); }
    std::int32_t serverPort() const { return serverPort_; }
    void setServerPort(std::int32_t value) { serverPort_ = value; }
    const Text& sectionDescription() const { return sectionDescription_; }
    void setSectionDescription(Text value) { sectionDescription_ = std::move(value); }
    const Text& serverDescription() const { return serverDescription_; }
    void setServerDescription(Text value) { serverDescription_ = std::move(value); }
    // Set by a successful probe and never cleared.
    bool isOpen() const { return isOpen_; }
    void setIsOpen(bool value) { isOpen_ = value; }

    // Starts one probe attempt (3-second connect timeout) on a new socket.
    void startConnect();
    // Closes the current attempt, if any, and lets the socket go; isOpen is kept.
    void stopConnect();

    // The probe socket's events.
    bool socketWillConnect(platform::AsyncSocket& sock) override;
    void didConnectToHost(platform::AsyncSocket& sock, const std::string& host, std::uint16_t port) override;
    void willDisconnectWithError(platform::AsyncSocket& sock, const std::string& error) override;
    void socketDidDisconnect(platform::AsyncSocket& sock) override;

private:
    Text sectionName_;
    Text serverName_;
    Text serverIP_;
    std::int32_t serverPort_ = 0;
    Text sectionDescription_;
    Text serverDescription_;
    bool isOpen_ = false;
    std::shared_ptr<platform::AsyncSocket> probeSocket_;
};
