/*
 * Tests how Reachability decides whether the internet can be reached. A "StandIn" →
 * "InternetReachable" entry in the bundle's info can force the answer; without it, the answer
 * comes from the machine's IPv4 and IPv6 route tables. The fixture writes each setting to an
 * overlay file and reloads the main bundle before Reachability is asked. The route-table parsers
 * are fed text in the kernel's route-file layouts directly. A last test runs the automatic check
 * in a forked child under a seccomp filter, to show that the check opens no socket that could
 * reach another machine.
 */
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/net/Reachability.h"
#include "tests/support/VelmoraTest.h"

using platform::NetworkStatus;
using platform::Reachability;

namespace {

class ReachabilityTest : public velmora::test::VelmoraTest {
protected:
    // Every call overwrites the same overlay file and reloads Bundle::main(), so each case is read
    // fresh. The final 1 passed to setenv replaces any earlier value.
    void overlayInfo(const std::string& json) {
        std::string path = home() + "/info-overlay.json";
        writeFile(path, json);
        setenv("VELMORA_INFO", path.c_str(), 1);
        platform::Bundle::main().reloadForTesting();
    }
};

struct SettingCase {
    const char* json;
    std::optional<bool> forced;
};

TEST_F(ReachabilityTest, SettingForcesTheAnswerOrLeavesItToTheMachine) {
    // Booleans, the strings "false" and "YES", and the number 0 force an answer. "auto", an
    // unknown word, a missing key, or a StandIn that is not an object leave it unset (nullopt).
    const SettingCase cases[] = {
        {R"({"StandIn": {"InternetReachable": true}})", true},
        {R"({"StandIn": {"InternetReachable": false}})", false},
        {R"({"StandIn": {"InternetReachable": "false"}})", false},
        {R"({"StandIn": {"InternetReachable": "YES"}})", true},
        {R"({"StandIn": {"InternetReachable": 0}})", false},
        {R"({"StandIn": {"InternetReachable": "auto"}})", std::nullopt},
        {R"({"StandIn": {"InternetReachable": "sometimes"}})", std::nullopt},
        {R"({"StandIn": {}})", std::nullopt},
        {R"({"StandIn": "broken"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        overlayInfo(c.json);
        EXPECT_EQ(Reachability::forcedAnswer(), c.forced);
        auto reachability = Reachability::reachabilityForInternetConnection();
        // Without a forced answer, the expected result is whatever the route tables say when the
        // test runs, so the test holds on machines both with and without a network.
        bool expected = c.forced.value_or(Reachability::systemHasInternetRoute());
        EXPECT_EQ(reachability.isReachable(), expected);
        EXPECT_EQ(reachability.currentReachabilityStatus(),
                  expected ? NetworkStatus::Reachable : NetworkStatus::NotReachable);
    }
}

TEST_F(ReachabilityTest, ShippedSettingsLeaveTheAnswerToTheMachine) {
    // No overlay is written here, so the answer comes from the bundle's own info, which must not
    // force it.
    EXPECT_EQ(Reachability::forcedAnswer(), std::nullopt);
}

struct TableCase {
    const char* name;
    const char* table;
    bool hasDefault;
};

TEST(ReachabilityRouteTable, Ipv4DefaultRouteMustBeUpAndLeaveTheMachine) {
    const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Going by the case names: flags 0001 and 0003 mark an up route, 0002 lacks that bit, and 0201
    // is a reject route. A zero destination counts as default only with a zero mask, on an
    // interface other than lo, in a line with all its columns.
    const TableCase cases[] = {
        {"default via gateway", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"default without gateway", "wg0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"local subnet only", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
        {"default not up", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"reject route", "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"default on loopback", "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"zero destination, host mask", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n", false},
        {"truncated line", "eth0\t00000000\t010200C0\t0003\n", false},
        {"no routes", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reachability::ipv4TableHasDefaultRoute(std::string(header) + c.table), c.hasDefault);
    }
    // The header line itself never counts, whatever it holds.
    EXPECT_FALSE(Reachability::ipv4TableHasDefaultRoute("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n"));
}

TEST(ReachabilityRouteTable, Ipv6DefaultRouteMustBeUpAndLeaveTheMachine) {
    const std::string zero(32, '0');
    // Builds one line in the kernel's IPv6 route-file order: destination, prefix length, source,
    // source prefix length, next hop, metric, reference count, use count, flags and interface. The
    // 32 zero digits form the all-zero 128-bit address.
    auto line = [&](const std::string& dest, const char* plen, const char* flags, const char* iface) {
        return dest + " " + plen + " " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 " +
               flags + " " + iface + "\n";
    };
    const std::string linkLocal = "fe800000000000000000000000000000";
    // An unreachable default on lo is listed first in the router case, so the parser must look
    // past it to the usable default on eth0.
    const std::string unreachableOnLo = line(zero, "00", "00200200", "lo");
    const struct {
        const char* name;
        std::string table;
        bool hasDefault;
    } cases[] = {
        {"default via router", unreachableOnLo + line(zero, "00", "00000003", "eth0"), true},
        {"unreachable default on loopback", unreachableOnLo, false},
        {"reject default on an interface", line(zero, "00", "00000201", "eth0"), false},
        {"link-local only", line(linkLocal, "40", "00000001", "eth0"), false},
        {"zero prefix of nonzero length", line(zero, "40", "00000001", "eth0"), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reachability::ipv6TableHasDefaultRoute(c.table), c.hasDefault);
    }
}

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
// Without an architecture value, the filter cannot be built, and the socket test skips.
constexpr unsigned kAuditArch = 0;
#endif

// Exit codes the sandboxed child reports: 10 and 11 carry its false or true answer, and 20 means
// the filter could not be installed.
constexpr int kChildFalse = 10;
constexpr int kChildTrue = 11;
constexpr int kNoSandbox = 20;

// Kills the process at the first socket() of a family that can reach another machine; local
// families (Unix, netlink for interface lists) stay allowed.
bool forbidNetworkSockets() {
    // The filter kills the process on a call from another architecture and allows every call other
    // than socket(). For socket(), it looks at the first argument, the address family, and allows
    // only AF_UNIX or AF_NETLINK. Jump offsets count the instructions skipped after the jump.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // PR_SET_NO_NEW_PRIVS must be set first, or an unprivileged process may not install a seccomp
    // filter.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Runs `body` in a child process under the filter; its wait status.
template <typename Body>
int statusOfSandboxedChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!forbidNetworkSockets()) _exit(kNoSandbox);
        _exit(body());
    }
    int status = 0;
    // The raw wait status is returned so callers can tell a normal exit from death by a signal.
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(ReachabilityTest, AutomaticAnswerOpensNoNetworkSocket) {
    if (kAuditArch == 0) GTEST_SKIP() << "no socket filter for this processor";
    overlayInfo(R"({"StandIn": {"InternetReachable": "auto"}})");

    // The filter must catch a real attempt, or the check below would prove nothing.
    int probe = statusOfSandboxedChild([] { return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : 1; });
    if (WIFEXITED(probe) && WEXITSTATUS(probe) == kNoSandbox) GTEST_SKIP() << "socket filters are not available";
    // SECCOMP_RET_KILL_PROCESS ends the child as though by SIGSYS, so this status shows that the
    // filter caught the AF_INET socket.
    ASSERT_TRUE(WIFSIGNALED(probe) && WTERMSIG(probe) == SIGSYS);

    int status = statusOfSandboxedChild(
        [] { return Reachability::reachabilityForInternetConnection().isReachable() ? kChildTrue : kChildFalse; });
    // Had the check opened an internet socket, the child would have died by a signal instead of
    // exiting.
    ASSERT_TRUE(WIFEXITED(status)) << "the check was stopped while opening a network socket";
    // The parent asks again without the filter; the two answers must agree, so the filter did not
    // change the outcome.
    bool here = Reachability::reachabilityForInternetConnection().isReachable();
    EXPECT_EQ(WEXITSTATUS(status), here ? kChildTrue : kChildFalse);
}

}  // namespace
