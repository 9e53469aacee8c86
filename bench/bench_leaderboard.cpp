// The request layer's cost to the main thread: 1,000 uploads against the local leaderboard
// service, from start to callback, in main-thread CPU time per request. The peer is the same
// 1,000 POSTs sent synchronously on the main thread with libcurl alone; the ratio layer / peer
// is printed at the end (target well below 1: the transfers belong to the worker thread).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "leaderboard/RegisterApi.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/VelmoraTest.h"

namespace {

constexpr int kRequests = 1000;
velmora::test::LeaderboardService* gService = nullptr;
double gLayerCpu = 0, gPeerCpu = 0;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::shared_ptr<RegisterApi> upload(int i) {
    return std::make_shared<RegisterApi>("东部 晨曦", "玩家" + std::to_string(i), std::to_string(i), "8");
}

void BM_LayerMainThreadCpu(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        int done = 0;
        const double t0 = threadCpuSeconds();
        for (int i = 0; i < kRequests; ++i)
            upload(i)->start([&](const auto&) { ++done; }, [&](const auto&) { ++done; });
        if (!platform::RunLoop::main().runUntil([&] { return done == kRequests; }, 120.0)) {
            state.SkipWithError("requests did not finish");
            return;
        }
        cpu += threadCpuSeconds() - t0;
    }
    gLayerCpu += cpu / static_cast<double>(state.iterations());
    state.counters["main_cpu_us_per_request"] = cpu / static_cast<double>(state.iterations()) / kRequests * 1e6;
}
BENCHMARK(BM_LayerMainThreadCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_SynchronousCurlPeer(benchmark::State& state) {
    double cpu = 0;
    const std::string url = gService->baseUrl() + "user/register.json";
    const platform::CurlLibrary& curl = *platform::CurlLibrary::shared();
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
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
    }
    gPeerCpu += cpu / static_cast<double>(state.iterations());
    state.counters["main_cpu_us_per_request"] = cpu / static_cast<double>(state.iterations()) / kRequests * 1e6;
}
BENCHMARK(BM_SynchronousCurlPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    std::string home = velmora::test::makeTempDir("velmora-bench-leaderboard");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::DebugConsole::setQuiet(true);          // the per-request console line is still formatted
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
    if (gPeerCpu > 0)
        std::printf("main-thread CPU per request: layer %.1f us, synchronous libcurl %.1f us: ratio %.3f\n",
                    gLayerCpu / kRequests * 1e6, gPeerCpu / kRequests * 1e6, gLayerCpu / gPeerCpu);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
