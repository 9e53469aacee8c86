// The request layer's cost to the main thread: 1,000 uploads against the local leaderboard
// service, from start to callback, in main-thread CPU time per request, with the whole
// process's CPU beside it. The peer is the same 1,000 POSTs sent synchronously on the main
// thread with libcurl alone; the ratio layer / peer is printed at the end (target below 1:
// the transfers belong to the worker thread).
//
// Then opening the leaderboard as a player meets it: a list of 10,000 and of 100,000 rows
// served as application/json by a local listener, the debug console on (written to a file),
// from the tap to the rows drawn; each open in a process of its own, three times, medians. The
// game screen is shown first, as in the application, and nothing else runs before the tap: the
// first request of the run opens libcurl (and libcrypto for its token) during the open. This
// program links libcrypto and ICU through the test helpers, so what opening them costs a player
// is not in these figures; libcurl's is, except in the memory figure: json.loads needs neither
// library, so that figure comes from a further open in a process that opened libcurl and made a
// digest before the tap, and what their first use adds (about 6 MB, most of it their pages, shared
// with every process that maps them) is printed beside it.
// Beside each, Python's json.loads of the same body, timed in a python3 child in the same run.
// Targets: the tap's own main-thread turn within 50 ms; the open within 3x (10,000 rows) and 2x
// (100,000 rows) of Python's parse; the main run loop never held up longer than 50 ms; the open's peak memory within 2x
// Python's for the same body (the program sets malloc up as the application does); a reopen, whose rows come
// from the cache, no slower than the first open. VELMORA_BENCH_OPEN_ROWS=N and VELMORA_BENCH_OPEN_RUNS=N narrow a run;
// VELMORA_BENCH_DEBUG=1 prints each stall over 20 ms and the time of the frame drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "game/GameClasses.h"
#include "game/GameNames.h"
#include "leaderboard/RegisterApi.h"
#include "platform/crypto/MD5.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/MallocSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/VelmoraTest.h"

namespace {

constexpr int kRequests = 1000;
velmora::test::LeaderboardService* gService = nullptr;
double gLayerCpu = 0, gPeerCpu = 0;
double gLayerProcessCpu = 0, gPeerProcessCpu = 0;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

std::shared_ptr<RegisterApi> upload(int i) {
    return std::make_shared<RegisterApi>("东部 晨曦", "玩家" + std::to_string(i), std::to_string(i), "8");
}

void BM_LayerMainThreadCpu(benchmark::State& state) {
    double cpu = 0, processCpu = 0;
    for (auto _ : state) {
        int done = 0;
        const double t0 = threadCpuSeconds();
        const double p0 = processCpuSeconds();
        for (int i = 0; i < kRequests; ++i)
            upload(i)->start([&](const auto&) { ++done; }, [&](const auto&) { ++done; });
        if (!platform::RunLoop::main().runUntil([&] { return done == kRequests; }, 120.0)) {
            state.SkipWithError("requests did not finish");
            return;
        }
        cpu += threadCpuSeconds() - t0;
        processCpu += processCpuSeconds() - p0;
    }
    gLayerCpu += cpu / static_cast<double>(state.iterations());
    gLayerProcessCpu += processCpu / static_cast<double>(state.iterations());
    state.counters["main_cpu_us_per_request"] = cpu / static_cast<double>(state.iterations()) / kRequests * 1e6;
}
BENCHMARK(BM_LayerMainThreadCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_SynchronousCurlPeer(benchmark::State& state) {
    double cpu = 0, processCpu = 0;
    const std::string url = gService->baseUrl() + "user/register.json";
    const platform::CurlLibrary& curl = *platform::CurlLibrary::shared();
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        const double p0 = processCpuSeconds();
        for (int i = 0; i < kRequests; ++i) {
            auto api = upload(i);
            std::string body = platform::HttpClient::formEncode(api->arguments());
            CURL* h = curl.easy_init();
            curl.easy_setopt(h, CURLOPT_URL, url.c_str());
            curl.easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
            curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
            curl.easy_perform(h);
            curl.easy_cleanup(h);
        }
        cpu += threadCpuSeconds() - t0;
        processCpu += processCpuSeconds() - p0;
    }
    gPeerCpu += cpu / static_cast<double>(state.iterations());
    gPeerProcessCpu += processCpu / static_cast<double>(state.iterations());
    state.counters["main_cpu_us_per_request"] = cpu / static_cast<double>(state.iterations()) / kRequests * 1e6;
}
BENCHMARK(BM_SynchronousCurlPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

void reportLeaderboardOpen();

int main(int argc, char** argv) {
    platform::applyMallocSettings();  // as the application does at start
    // First, before any thread runs, since each open is measured in a process forked for it.
    reportLeaderboardOpen();
    std::string home = velmora::test::makeTempDir("velmora-bench-leaderboard");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::DebugConsole::setQuiet(true);          // the per-request console line is still made
    if (!platform::CurlLibrary::shared()) return 1;  // the console says what is missing
    {
        velmora::test::LeaderboardService service(velmora::test::LeaderboardService::testOptions(home));
        gService = &service;
        platform::HttpClient::shared().setBaseUrl(service.baseUrl());

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        gService = nullptr;
    }
    if (gPeerCpu > 0) {
        std::printf(
            "whole-process CPU per request (the in-process service included): layer %.1f us, synchronous "
            "libcurl %.1f us\n",
            gLayerProcessCpu / kRequests * 1e6, gPeerProcessCpu / kRequests * 1e6);
        std::printf(
            "main-thread CPU per request, layer / synchronous libcurl: layer %.1f us, libcurl %.1f us: ratio "
            "%.3f (target < 1)\n",
            gLayerCpu / kRequests * 1e6, gPeerCpu / kRequests * 1e6, gLayerCpu / gPeerCpu);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Opening the leaderboard.
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "leaderboard/BoardListViewController.h"
#include "leaderboard/LeaderboardClasses.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpReplyCache.h"
#include "platform/shell/Renderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/BoardListBody.h"
#include "tests/support/LocalHttpServer.h"

namespace {

// Answers every request on 127.0.0.1 with the same body as application/json, uncompressed, as
// a plain HTTP/1.1 reply: the service's cost stays out of the figures.
class ListListener {
public:
    explicit ListListener(std::string body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0) return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();  // the process ends with the measurement
    }
    int port() const { return port_; }

private:
    void serve() const {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n";
        for (;;) {
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // The request: headers, then as many body bytes as they announce.
            std::string request;
            char buffer[4096];
            std::size_t needed = std::string::npos;
            while (request.size() < needed) {
                ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                auto end = request.find("\r\n\r\n");
                if (end != std::string::npos && needed == std::string::npos) {
                    std::size_t length = 0;
                    auto field = request.find("Content-Length: ");
                    if (field != std::string::npos && field < end) length = std::stoul(request.substr(field + 16));
                    needed = end + 4 + length;
                }
            }
            sendAll(client, head);
            sendAll(client, body_);
            ::shutdown(client, SHUT_WR);
            while (::read(client, buffer, sizeof buffer) > 0) {}
            ::close(client);
        }
    }
    static void sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string body_;
    int fd_ = -1;
    int port_ = 0;
};

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// The longest stretch the main run loop did not turn: a repeating timer every 5 ms notes each
// turn (finer would cost the main thread more CPU than what is measured).
class StallWatch {
public:
    StallWatch() {
        timer_ = platform::Timer::scheduledTimer(
            0.005, true, [this] { note(); }, platform::RunLoopMode::Common);
    }
    ~StallWatch() { timer_->invalidate(); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    StallWatch(StallWatch&&) = delete;
    StallWatch& operator=(StallWatch&&) = delete;
    // From now on (the tap: what runs before the loop turns again counts).
    void restart() {
        last_ = restarted_ = std::chrono::steady_clock::now();
        lastCpu_ = threadCpuSeconds() * 1e3;
        longest_ = longestCpu_ = 0;
    }
    void note() {
        auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > 20 && std::getenv("VELMORA_BENCH_DEBUG"))
            std::fprintf(stderr, "stall %.1f ms ending at %.1f ms\n", gap,
                         std::chrono::duration<double, std::milli>(now - restarted_).count());
        const double cpu = threadCpuSeconds() * 1e3;
        if (gap > longest_) {
            longest_ = gap;
            longestCpu_ = cpu - lastCpu_;
        }
        last_ = now;
        lastCpu_ = cpu;
    }
    // The main thread's own CPU time within the longest stretch: the rest is waiting for a core.
    double longestCpuMs() const { return longestCpu_; }
    double longestMs() {
        note();
        return longest_;
    }

private:
    std::shared_ptr<platform::Timer> timer_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point restarted_ = last_;
    double lastCpu_ = 0, longestCpu_ = 0;
    double longest_ = 0;
};

struct OpenFigures {
    double openMs = -1, openStallMs = -1, mainCpuMs = -1, processCpuMs = -1, peakMb = -1;
    double reopenMs = -1, reopenStallMs = -1;
    double openStallCpuMs = -1, reopenStallCpuMs = -1;
    double tapMs = -1, tapCpuMs = -1;  // the first open's push, the turn the tap runs in
};

// One process: the screen opened on a fresh cache, then, in the next second, opened again (its
// rows come from the cache while the fresh load runs). Called in a forked child.
// With `librariesInUse`, libcurl is opened and libcrypto has made a digest before the tap.
OpenFigures openInThisProcess(int entries, const std::string& body, bool librariesInUse) {
    OpenFigures f;
    std::string home = velmora::test::makeTempDir("velmora-bench-open");
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("VELMORA_LOG", (home + "/velmora.log").c_str(), 1);  // the console on, as in use
    ListListener listener(body);
    if (!listener.port()) return f;
    registerLeaderboardClasses();
    auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    platform::Renderer renderer;
    StallWatch stalls;
    auto& loop = platform::RunLoop::main();

    // As in the application, the game screen comes first: fonts and images are loaded before
    // the tap, and no request has been made yet.
    {
        platform::UserDefaults::standard().setBool(true, kGameRuleKey);  // no rules alert over the board
        navigation->pushViewController(gameScreenFactory()(4, 2048, platform::Color::whiteColor(), true, true, true),
                                       false);
        platform::markDisplayDirty();
        renderer.renderScreen(*window);
        loop.runUntil([] { return false; }, 0.1);
    }
    platform::HttpClient::shared().setBaseUrl("http://127.0.0.1:" + std::to_string(listener.port()) + "/korvethboard/");
    if (librariesInUse && !(platform::CurlLibrary::shared() && platform::md5Digest("x"))) return f;

    auto open = [&](double* ms, double* stall, double* stallCpu, bool settle, double* tapMs, double* tapCpuMs) {
        auto screen = platform::Storyboard::storyboardWithName("MainView")
                          ->instantiate<BoardListViewController>("BoardListViewController");
        const auto started = std::chrono::steady_clock::now();
        stalls.restart();
        const double pushCpu = threadCpuSeconds();
        navigation->pushViewController(screen, false);
        const double pushMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (tapMs) *tapMs = pushMs;
        if (tapCpuMs) *tapCpuMs = (threadCpuSeconds() - pushCpu) * 1e3;
        if (std::getenv("VELMORA_BENCH_DEBUG"))
            std::fprintf(stderr, "push: %.1f ms wall, %.1f ms cpu\n", pushMs, (threadCpuSeconds() - pushCpu) * 1e3);
        bool shown =
            loop.runUntil([&] { return screen->boardArray().size() == static_cast<std::size_t>(entries); }, 60);
        const auto rendering = std::chrono::steady_clock::now();
        const double renderCpu = threadCpuSeconds();
        platform::markDisplayDirty();
        renderer.renderScreen(*window);
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (std::getenv("VELMORA_BENCH_DEBUG"))
            std::fprintf(
                stderr, "rows at %.1f ms, drawn in %.1f ms (%.1f ms cpu)\n",
                std::chrono::duration<double, std::milli>(rendering - started).count(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rendering).count(),
                (threadCpuSeconds() - renderCpu) * 1e3);
        if (!shown) *ms = -1;
        if (settle) {
            // The fresh load behind the stored rows ends too; the loop must not stall for it either.
            auto control = pullToRefreshView(*screen->boardTableView());
            loop.runUntil([&] { return control->state() == RivoPullToRefreshStateIdle; }, 60);
        }
        *stall = stalls.longestMs();
        *stallCpu = stalls.longestCpuMs();
        navigation->popViewControllerAnimated(false);
    };

    const long rssBefore = statusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double main0 = threadCpuSeconds(), process0 = processCpuSeconds();
    open(&f.openMs, &f.openStallMs, &f.openStallCpuMs, false, &f.tapMs, &f.tapCpuMs);
    f.mainCpuMs = (threadCpuSeconds() - main0) * 1e3;
    f.processCpuMs = (processCpuSeconds() - process0) * 1e3;
    f.peakMb = static_cast<double>(statusKb("VmHWM") - rssBefore) / 1024.0;

    // The cache written, then the next second: the stamp differs, so the reopen also loads afresh.
    platform::HttpReplyCache::waitUntilWritten();
    loop.runUntil([] { return false; }, 0.3);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)) +
                                std::chrono::milliseconds(20));
    open(&f.reopenMs, &f.reopenStallMs, &f.reopenStallCpuMs, true, nullptr, nullptr);
    platform::HttpReplyCache::waitUntilWritten();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return f;
}

// Runs `measure` in a forked child and reads its figures back.
OpenFigures inChild(int entries, const std::string& body, bool librariesInUse) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        platform::DebugConsole::setQuiet(false);
        OpenFigures f = openInThisProcess(entries, body, librariesInUse);
        (void)!::write(pipeFds[1], &f, sizeof f);
        ::_exit(0);  // leaves the detached threads and the home folder's files to the exit
    }
    ::close(pipeFds[1]);
    OpenFigures f;
    if (pid < 0 || ::read(pipeFds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = OpenFigures();
    ::close(pipeFds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return f;
}

struct PythonFigures {
    double parseMs = -1, peakMb = -1;
};

// python3's json.loads of the body, in a child process: the parse's time, and its peak memory
// over the interpreter's own (the body read included, as the open holds the body too).
PythonFigures pythonParse(const std::string& path) {
    const std::string command =
        "python3 -c 'import json, resource, sys, time\n"
        "rss = lambda: int([l for l in open(\"/proc/self/status\") if l.startswith(\"VmRSS:\")][0].split()[1])\n"
        "base = rss()\n"
        "body = open(sys.argv[1], \"rb\").read()\n"
        "t = time.perf_counter(); v = json.loads(body); d = time.perf_counter() - t\n"
        "print(d * 1000, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024)' " +
        path + " 2>/dev/null";
    PythonFigures p;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        if (std::fscanf(out, "%lf %lf", &p.parseMs, &p.peakMb) != 2) p = PythonFigures();
        ::pclose(out);
    }
    return p;
}

double loadAverage() {
    double load = -1;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(in, "%lf", &load) != 1) load = -1;
        std::fclose(in);
    }
    return load;
}

double median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

void reportLeaderboardOpen() {
    // VELMORA_BENCH_OPEN_ROWS (one size) and VELMORA_BENCH_OPEN_RUNS narrow the run by hand.
    const char* onlyRows = std::getenv("VELMORA_BENCH_OPEN_ROWS");
    const char* runs = std::getenv("VELMORA_BENCH_OPEN_RUNS");
    const int kRuns = runs ? std::max(1, std::atoi(runs)) : 3;
    std::vector<int> sizes{10000, 100000};
    if (onlyRows) sizes = {std::atoi(onlyRows)};
    const std::string folder = velmora::test::makeTempDir("velmora-bench-open-bodies");
    for (int entries : sizes) {
        const std::string body = velmora::test::boardListBody(entries);
        ::malloc_trim(0);  // the pieces the body was built from go, so no child inherits them
        const std::string path = folder + "/list-" + std::to_string(entries) + ".json";
        std::ofstream(path, std::ios::binary) << body;
        std::vector<double> open, openStall, mainCpu, processCpu, peak, reopen, reopenStall, stallCpu, pyMs, pyPeak,
            tap, tapCpu, warmPeak;
        for (int run = 0; run < kRuns; ++run) {
            OpenFigures f = inChild(entries, body, false);
            // The memory figure again with the first request's libraries in use before the tap.
            const OpenFigures warm = inChild(entries, body, true);
            PythonFigures p = pythonParse(path);
            warmPeak.push_back(warm.peakMb);
            open.push_back(f.openMs);
            openStall.push_back(f.openStallMs);
            mainCpu.push_back(f.mainCpuMs);
            processCpu.push_back(f.processCpuMs);
            peak.push_back(f.peakMb);
            reopen.push_back(f.reopenMs);
            reopenStall.push_back(std::max(f.reopenStallMs, f.openStallMs));
            stallCpu.push_back(f.reopenStallMs > f.openStallMs ? f.reopenStallCpuMs : f.openStallCpuMs);
            pyMs.push_back(p.parseMs);
            pyPeak.push_back(p.peakMb);
            tap.push_back(f.tapMs);
            tapCpu.push_back(f.tapCpuMs);
        }
        const double o = median(open), py = median(pyMs), pk = median(peak), pyPk = median(pyPeak);
        const double r = median(reopen), stall = median(reopenStall);
        const std::string rowsText = entries == 10000    ? "10,000"
                                     : entries == 100000 ? "100,000"
                                                         : std::to_string(entries);
        const char* rows = rowsText.c_str();
        const double limit = entries == 10000 ? 3 : 2;
        std::printf("leaderboard, %s rows (%.1f MB of application/json, console on):\n", rows,
                    static_cast<double>(body.size()) / 1e6);
        if (o < 0 || py <= 0) {
            std::printf("leaderboard open, %s rows: not measured (open %.1f, python3 %.1f)\n", rows, o, py);
            continue;
        }
        std::printf(
            "leaderboard open, %s rows, tap to rows drawn / Python's json.loads: open %.1f ms, json.loads "
            "%.1f ms: ratio %.2f (target <= %g)\n",
            rows, o, py, o / py, limit);
        std::printf(
            "leaderboard first open of a run, %s rows: the tap's main-thread turn %.1f ms (its CPU %.1f ms), "
            "json.loads %.1f ms (target <= 50 ms)\n",
            rows, median(tap), median(tapCpu), py);
        std::printf("leaderboard open and reopen, %s rows: longest main-thread stall %.1f ms (target <= 50 ms)\n", rows,
                    stall);
        std::printf("  (the main thread's own CPU time in that stretch %.1f ms; load average %.1f)\n", median(stallCpu),
                    loadAverage());
        // Like with like: json.loads needs neither libcurl nor libcrypto, so the figure is the open
        // with them in use already; what their first use adds is printed beside it.
        const double warmPk = median(warmPeak);
        std::printf(
            "leaderboard open, %s rows, peak memory / Python's: open %.1f MB with libcurl and libcrypto in use "
            "(their first use adds %.1f MB: %.1f MB on a first open), json.loads %.1f MB: ratio %.2f (target <= 2)\n",
            rows, warmPk, pk - warmPk, pk, pyPk, pyPk > 0 && warmPk >= 0 ? warmPk / pyPk : -1.0);
        std::printf(
            "leaderboard reopen from the cache, %s rows, reopen / first open: reopen %.1f ms, open %.1f ms: "
            "ratio %.2f (target <= 1)\n",
            rows, r, o, r >= 0 ? r / o : -1.0);
        std::printf(
            "leaderboard open, %s rows, CPU: main thread %.1f ms (the 5 ms stall watch included), whole process %.1f "
            "ms (the listener "
            "included)\n",
            rows, median(mainCpu), median(processCpu));
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
