/*
 * Tests the connection probe of `ServerObject` against local TCP listeners and learns of each
 * event from the debug console lines the probe writes. `server` builds a record in one section;
 * `lines` counts captured lines that contain a text; `attemptEnded` waits until a given number of
 * disconnect lines has appeared. Tests on timing use the manual clock, so the three-second timeout
 * only fires through `advance`.
 */
#include "monitor/ServerObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/VelmoraTest.h"

using velmora::test::LocalTcpListener;

namespace {

class ServerObjectTest : public velmora::test::VelmoraTest {
protected:
    static std::shared_ptr<ServerObject> server(const std::string& name, std::optional<std::string> ip, int port) {
        auto s = std::make_shared<ServerObject>();
        s->setSectionName("青龙区");
        s->setServerName(name);
        s->setServerIP(std::move(ip));
        s->setServerPort(port);
        return s;
    }
    static size_t lines(const std::string& text) {
        size_t n = 0;
        // Counts lines, not occurrences: a line with the text twice adds one.
        for (const auto& line : platform::DebugConsole::captured()) n += line.find(text) != std::string::npos;
        return n;
    }
    // The count covers everything captured so far, so a second attempt must wait for 2.
    bool attemptEnded(size_t count = 1) {
        return runUntil([&] { return lines("socketDidDisconnect") >= count; });
    }
};

TEST_F(ServerObjectTest, NewRecordIsClosedAndEmpty) {
    ServerObject s;
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.serverName().has_value());
    EXPECT_FALSE(s.serverIP().has_value());
    EXPECT_EQ(s.serverPort(), 0);
}

TEST_F(ServerObjectTest, AcceptedProbeOpensTheRecordForGood) {
    LocalTcpListener listener;
    auto s = server("天山雪", "127.0.0.1", listener.port());
    s->startConnect();
    EXPECT_TRUE(logged("startConnect"));
    ASSERT_TRUE(runUntil([&] { return s->isOpen(); }));
    EXPECT_TRUE(logged("socketWillConnect"));
    EXPECT_TRUE(logged("成功链接  ServerName:天山雪"));

    // The connection was closed in the connected event, without a byte sent.
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(LocalTcpListener::bytesUntilClosed(peer), 0);
    EXPECT_TRUE(attemptEnded());

    // Later failures leave it open.
    listener.close();
    s->stopConnect();
    s->startConnect();
    ASSERT_TRUE(attemptEnded(2));
    EXPECT_TRUE(logged("willDisconnectWithError"));
    EXPECT_TRUE(s->isOpen());
}

TEST_F(ServerObjectTest, RefusedProbeIsOnlyLogged) {
    auto s = server("洞庭秋", "127.0.0.1", LocalTcpListener::refusedPort());
    s->startConnect();
    ASSERT_TRUE(attemptEnded());
    EXPECT_EQ(lines("willDisconnectWithError"), 1u);
    EXPECT_TRUE(logged("Connection refused"));
    EXPECT_FALSE(logged("成功链接"));
    EXPECT_FALSE(s->isOpen());
}

TEST_F(ServerObjectTest, StopConnectWithoutASocketDoesNothing) {
    auto s = server("剑门关", "127.0.0.1", 1);
    // Two stops without a start write no console line at all.
    s->stopConnect();
    s->stopConnect();
    EXPECT_TRUE(platform::DebugConsole::captured().empty());
    EXPECT_FALSE(s->isOpen());
}

TEST_F(ServerObjectTest, StoppedAttemptReportsNothingMore) {
    useManualClock();
    LocalTcpListener listener(0);
    // A zero backlog that has been filled leaves the connect unanswered, as the timeout test below
    // relies on.
    ASSERT_TRUE(listener.fillBacklog());
    auto s = server("论剑台", "127.0.0.1", listener.port());
    s->startConnect();
    s->stopConnect();
    // Five seconds is past the three-second timeout, so a stopped attempt would have timed out by
    // now had it still been live.
    advance(5);
    EXPECT_EQ(lines("willDisconnectWithError") + lines("socketDidDisconnect"), 0u);
}

TEST_F(ServerObjectTest, OnlyTheLow16BitsOfThePortCount) {
    LocalTcpListener listener;
    // Each port reduces to the listener's port modulo 65536; for a listener on 5000, 70536 and
    // 5000 − 65536 both keep 5000 in their low 16 bits.
    for (int port : {listener.port() + 65536, listener.port() + 3 * 65536, listener.port() - 65536}) {
        SCOPED_TRACE(port);
        auto s = server("望月崖", "127.0.0.1", port);
        s->startConnect();
        EXPECT_TRUE(runUntil([&] { return s->isOpen(); }));
    }
}

TEST_F(ServerObjectTest, UnansweredProbeFailsAfterThreeSeconds) {
    useManualClock();
    LocalTcpListener listener(0);
    ASSERT_TRUE(listener.fillBacklog());
    auto s = server("大漠孤烟", "127.0.0.1", listener.port());
    s->startConnect();
    advance(2.99);
    EXPECT_EQ(lines("willDisconnectWithError"), 0u);
    // The timeout lands at exactly 3.0 seconds: nothing at 2.99, and the failure and the
    // disconnect at 3.00.
    advance(0.01);
    EXPECT_EQ(lines("willDisconnectWithError"), 1u);
    EXPECT_TRUE(logged("timed out"));
    EXPECT_EQ(lines("socketDidDisconnect"), 1u);
    EXPECT_FALSE(s->isOpen());
}

TEST_F(ServerObjectTest, ProbeThatCannotStartLogsTheError) {
    auto s = server("长河落日", std::nullopt, 7001);
    s->startConnect();
    EXPECT_TRUE(logged("Error: no host to connect to"));
    // No host fails at start, and even after a pass of the run loop no disconnect is reported.
    advance(0);
    EXPECT_EQ(lines("socketDidDisconnect"), 0u);
    EXPECT_FALSE(s->isOpen());
}

TEST_F(ServerObjectTest, ThousandFailedCyclesLeakNoDescriptor) {
    LocalTcpListener unanswered(0);
    ASSERT_TRUE(unanswered.fillBacklog());
    // Two refused ports, one unanswered listener and one record with no host, so each cycle mixes
    // both failing paths and an immediate start error.
    const std::vector<std::shared_ptr<ServerObject>> records = {
        server("烟雨江南", "127.0.0.1", LocalTcpListener::refusedPort()),
        server("落花流水", "127.0.0.2", LocalTcpListener::refusedPort()),
        server("沧海潮生", "127.0.0.1", unanswered.port()),
        server("青竹林", std::nullopt, 7001),
    };
    auto cycle = [&](bool waitForResults) {
        platform::DebugConsole::startCapture();  // also clears the lines of the last cycle
        for (const auto& r : records) r->stopConnect();
        for (const auto& r : records) r->startConnect();
        // Half the cycles drop their attempts before the answers come.
        if (waitForResults) {
            // Two ends suffice: the refused records end quickly, and the record with no host never
            // reports a disconnect.
            ASSERT_TRUE(attemptEnded(2));
        }
    };
    auto stopAll = [&] {
        for (const auto& r : records) r->stopConnect();
        advance(0);
    };
    cycle(true);
    stopAll();
    // The baseline is taken after one full cycle and a stop, so whatever a first cycle opens is
    // already counted in it.
    const int baseline = LocalTcpListener::openDescriptorCount();
    for (int i = 0; i < 1000; ++i) cycle(i % 2 == 0);
    stopAll();
    // An equal count after 1000 cycles means stopping or failing closes every socket an attempt
    // opened.
    EXPECT_EQ(LocalTcpListener::openDescriptorCount(), baseline);
    for (const auto& r : records) EXPECT_FALSE(r->isOpen());
}

}  // namespace
