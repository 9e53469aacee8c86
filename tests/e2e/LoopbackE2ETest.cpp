#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::LocalTcpListener;

namespace {

std::vector<std::string> connectCalls(const std::string& traceFile) {
    std::vector<std::string> calls;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);)
        if (line.find("connect(") != std::string::npos) calls.push_back(line);
    return calls;
}

// A connection that stays on this machine: a local socket, or an address on loopback, and
// never the name service's port (a resolver on loopback forwards what it is asked).
bool staysOnTheMachine(const std::string& call) {
    if (call.find("AF_UNIX") != std::string::npos) return true;
    if (call.find("htons(53)") != std::string::npos) return false;
    static const std::regex v4(R"(sin_addr=inet_addr\("127\.\d+\.\d+\.\d+"\))");
    static const std::regex v6(R"(inet_pton\(AF_INET6, "::1"\))");
    return std::regex_search(call, v4) || std::regex_search(call, v6);
}

class LoopbackE2ETest : public velmora::test::ProgramTest {};

// The shipped settings (the test's own overlay only answers the stand-ins: a network, no
// advertisement) through start, monitoring and a pull of the catalogue.
TEST_F(LoopbackE2ETest, OutOfTheBoxEveryConnectionStaysOnLoopback) {
    auto strace = ChildProcess::findProgram("strace");
    ASSERT_TRUE(strace) << "scripts/install-deps installs strace";
    auto& bundle = platform::Bundle::main();
    ASSERT_EQ(bundle.infoString("CatalogueURL").rfind("http://127.0.0.1:8080/", 0), 0u);
    ASSERT_EQ(bundle.infoString("LeaderboardBaseURL").rfind("http://127.0.0.1:8080/", 0), 0u);

    LocalTcpListener gameServer;
    storeServers({{"Amber", gameServer.port()}});
    const std::string trace = home() + "/connect.trace";
    {
        ChildProcess app;
        // The leak checker stops a traced process (it traces the process itself), so it is off here.
        ASSERT_TRUE(app.start({*strace, "-f", "-qq", "-e", "trace=connect", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o",
                               trace, VELMORA_PROGRAM, "--headless"},
                              home() + "/stderr.txt"));
        run(app, "wait 1");
        run(app, "tap 开始监控");
        run(app, "wait 4");
        run(app, "tap 停止监控");
        run(app, "tap 编辑");
        run(app, "wait 1");
        run(app, "pull");
        run(app, "wait 3");
        run(app, "quit");
        EXPECT_EQ(app.waitExit(30), 0);
    }

    auto calls = connectCalls(trace);
    const std::string probe = "htons(" + std::to_string(gameServer.port()) + ")";
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const auto& c) {
        return c.find(probe) != std::string::npos;
    })) << "the probe of the watched server shows in the trace";
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& c) {
        return c.find("htons(8080)") != std::string::npos;
    })) << "the catalogue download shows in the trace";
    for (const auto& call : calls) EXPECT_TRUE(staysOnTheMachine(call)) << call;
}

}  // namespace
