// One probe cycle over 1,000 records: the main thread's CPU time per record beside the whole
// process's (the probes' other threads too), and how long the startConnect pass holds the main
// thread compared with how long the answers take.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "monitor/ServerObject.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/VelmoraTest.h"

namespace {

constexpr int kRecords = 1000;
using Records = std::vector<std::shared_ptr<ServerObject>>;
using velmora::test::LocalTcpListener;

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The main thread's CPU time, and the whole process's (every thread the probes use).
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Records makeRecords(const std::vector<int>& ports) {
    Records records;
    for (int i = 0; i < kRecords; ++i) {
        auto s = std::make_shared<ServerObject>();
        s->setSectionName("第1区");
        s->setServerName("剑气长歌" + std::to_string(i));
        s->setServerIP("127.0.0.1");
        s->setServerPort(ports[static_cast<size_t>(i) % ports.size()]);
        records.push_back(s);
    }
    return records;
}

// Each record logs four lines per failed attempt; the last is its disconnected event.
size_t endedAttempts() {
    size_t n = 0;
    for (const auto& line : platform::DebugConsole::captured()) n += line.rfind("socketDidDisconnect", 0) == 0;
    return n;
}

// The wall time of the screen's startConnect pass; each call's own time goes to `calls`.
double startPass(const Records& records, std::vector<double>& calls) {
    const double start = wallSeconds();
    for (const auto& r : records) {
        const double before = wallSeconds();
        r->startConnect();
        calls.push_back(wallSeconds() - before);
    }
    return wallSeconds() - start;
}

// Slowest call but one in a hundred, and the slowest of all (a preempted thread shows here).
void reportCalls(benchmark::State& state, std::vector<double>& calls) {
    if (calls.empty()) return;
    std::sort(calls.begin(), calls.end());
    state.counters["p99_startConnect_us"] = calls[calls.size() * 99 / 100] * 1e6;
    state.counters["max_startConnect_us"] = calls.back() * 1e6;
}

// Refused ports: the whole cycle, from the stop pass to the last disconnected event.
void BM_ProbeCycleRefused(benchmark::State& state) {
    std::vector<int> ports(16);
    for (auto& port : ports) port = LocalTcpListener::refusedPort();
    Records records = makeRecords(ports);
    double cpu = 0, processCpu = 0, pass = 0, answers = 0;
    std::vector<double> calls;
    for (auto _ : state) {
        platform::DebugConsole::startCapture();
        const double cpu0 = threadCpuSeconds(), process0 = processCpuSeconds(), wall0 = wallSeconds();
        for (const auto& r : records) r->stopConnect();
        pass += startPass(records, calls);
        bool done = platform::RunLoop::main().runUntil([] { return endedAttempts() >= kRecords; }, 30.0);
        answers += wallSeconds() - wall0;
        cpu += threadCpuSeconds() - cpu0;
        processCpu += processCpuSeconds() - process0;
        if (!done) state.SkipWithError("not every attempt ended");
    }
    for (const auto& r : records) r->stopConnect();
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_us_per_record"] = cpu / n / kRecords * 1e6;
    state.counters["process_cpu_us_per_record"] = processCpu / n / kRecords * 1e6;
    state.counters["pass_us_per_record"] = pass / n / kRecords * 1e6;
    state.counters["all_answers_ms"] = answers / n * 1e3;
    reportCalls(state, calls);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ProbeCycleRefused)->Unit(benchmark::kMillisecond);

// A host that never answers: the pass returns as fast, with every attempt still pending.
void BM_StartPassUnanswered(benchmark::State& state) {
    LocalTcpListener unanswered(0);
    if (!unanswered.fillBacklog()) {
        state.SkipWithError("the listener's queue did not fill");
        return;
    }
    Records records = makeRecords({unanswered.port()});
    double pass = 0;
    std::vector<double> calls;
    size_t endedDuringPass = 0;
    for (auto _ : state) {
        platform::DebugConsole::startCapture();
        pass += startPass(records, calls);
        platform::RunLoop::main().runOnce(0);
        endedDuringPass += endedAttempts();
        state.PauseTiming();
        for (const auto& r : records) r->stopConnect();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pass_us_per_record"] = pass / n / kRecords * 1e6;
    reportCalls(state, calls);
    state.counters["attempts_ended"] = static_cast<double>(endedDuringPass);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StartPassUnanswered)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string home = velmora::test::makeTempDir("velmora-bench-probe");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::RunLoop::main();  // the main thread is this one
    platform::DebugConsole::setQuiet(true);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
