// Rendering one frame of the main screen at 2x (target: under 4 ms), next to a peer that only
// paints the same 640 x 1136 surface; then the window application's idle CPU while monitoring
// (target: under 2 % of one core) and its peak memory (target: under 120 MB), measured on the
// real `velmora` under Xvfb.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "monitor/MonitorClasses.h"
#include "monitor/RZDBManager.h"
#include "monitor/ServerObject.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MallocSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/shell/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/BigPhoto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VelmoraTest.h"
#include "tests/support/WindowedProgram.h"

namespace {

std::shared_ptr<platform::Window> gWindow;

// Five watched servers: two rows of tiles, the second one half full.
void storeServers() {
    auto& store = RZDBManager::shareDBManager();
    store.emptyData();
    for (int i = 0; i < 5; ++i) {
        auto server = std::make_shared<ServerObject>();
        server->setSectionName("第" + std::to_string(i + 1) + "区");
        server->setServerName("剑气长歌" + std::to_string(i + 1));
        server->setServerIP("127.0.0.1");
        server->setServerPort(1);
        store.addServerObj(*server);
    }
}

// The main screen as the application shows it: the storyboard scene in a navigation
// controller, in a key window.
void showMainScreen() {
    platform::registerSdkClasses();
    registerMonitorClasses();
    storeServers();
    auto main =
        platform::Storyboard::storyboardWithName("MainView")->instantiateViewControllerWithIdentifier("ViewController");
    auto navigation = std::make_shared<platform::NavigationController>(main);
    gWindow = std::make_shared<platform::Window>();
    gWindow->setRootViewController(navigation);
    gWindow->makeKeyAndVisible();
    platform::RunLoop::main().runOnce(0);
}

void BM_RenderMainScreen(benchmark::State& state) {
    platform::Renderer renderer;
    for (auto _ : state) {
        platform::markDisplayDirty();
        benchmark::DoNotOptimize(renderer.renderScreen(*gWindow));
    }
}
BENCHMARK(BM_RenderMainScreen)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The peer: clearing and filling the same surface, the floor of any frame.
void BM_PaintBlankScreen(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintBlankScreen)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the median time of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianMs;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median")
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the unit: ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// CPU time (user and system) in clock ticks: of the whole process, or, with `thread`, of that
// thread alone (the main thread's id is the process id).
long clockTicks(pid_t pid, std::optional<pid_t> thread = std::nullopt) {
    std::ifstream in("/proc/" + std::to_string(pid) +
                     (thread ? "/task/" + std::to_string(*thread) + "/stat" : std::string("/stat")));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold blanks, start behind the last ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

long peakMemoryKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The window application, monitoring five servers: CPU over 10 quiet seconds, peak memory.
void measureWindowApplication(const std::string& home) {
    using velmora::test::WindowedProgram;
    if (!WindowedProgram::available()) {
        std::printf("window application: not measured (xvfb-run or xdotool missing)\n");
        return;
    }
    std::string info = home + "/info.json";
    std::ofstream(info) << R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false,
                              "WeChatInstalled": true, "QQResultCode": 0, "WeiboInstalled": true,
                              "CameraAvailable": false, "CanSendText": true}})";
    setenv("VELMORA_INFO", info.c_str(), 1);
    setenv("VELMORA_LOG", (home + "/velmora.log").c_str(), 1);
    WindowedProgram program;
    auto& velmora = program.process();
    if (!program.start(VELMORA_PROGRAM, home) || velmora.command("wait 0", 60) != std::vector<std::string>{"ok"}) {
        std::printf("window application: did not start\n");
        return;
    }
    auto pid = program.programPid();
    // Start monitoring and let the notice go before measuring.
    bool ok = velmora.command("tap 开始监控") == std::vector<std::string>{"ok"} &&
              velmora.command("wait 6") == std::vector<std::string>{"ok"};
    if (!ok || !pid) {
        std::printf("window application: could not start monitoring\n");
        return;
    }
    constexpr double kSeconds = 10;
    long before = clockTicks(*pid), mainBefore = clockTicks(*pid, *pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));  // the measurement itself
    long after = clockTicks(*pid), mainAfter = clockTicks(*pid, *pid);
    long peak = peakMemoryKb(*pid);
    auto percent = [&](long ticks) {
        return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / kSeconds;
    };
    // The target holds for the whole process (every thread); the main thread's share beside it.
    std::printf(
        "window application, monitoring 5 servers: idle CPU %.2f %% of one core over %.0f s, whole process "
        "(target < 2 %%); main thread %.2f %%\n",
        percent(after - before), kSeconds, percent(mainAfter - mainBefore));
    std::printf("window application: peak memory %.1f MB (target < 120 MB)\n", static_cast<double>(peak) / 1024.0);
    velmora.command("quit");
    velmora.waitExit(20);
}

}  // namespace

void reportBigPhoto(const std::map<std::string, double>& medianMs, const std::string& home);

int main(int argc, char** argv) {
    platform::applyMallocSettings();  // as the application does at start
    std::string home = velmora::test::makeTempDir("velmora-bench-render");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::DebugConsole::setQuiet(true);
    showMainScreen();

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double frame = reporter.medianMs["BM_RenderMainScreen"];
    double peer = reporter.medianMs["BM_PaintBlankScreen"];
    if (frame > 0) {
        std::printf("render one frame of the main screen at 2x: median %.3f ms (target < 4 ms)", frame);
        if (peer > 0) std::printf(", %.1f x a blank full-screen paint (%.3f ms)", frame / peer, peer);
        std::printf("\n");
    }
    gWindow.reset();
    measureWindowApplication(home);
    reportBigPhoto(reporter.medianMs, home);
    benchmark::Shutdown();
    return 0;
}

// A phone photo (3024 x 4032 JPEG) as the custom background "bg.png": one frame of the main
// screen at 2x (target under 4 ms), and the window application's peak memory with it (target
// under 120 MB).
namespace {

void showBigPhoto(bool shown) {
    const std::string path = platform::FileManager::documentPath("bg.png");
    if (shown)
        velmora::test::writeBigPhoto(path);
    else
        platform::FileManager::removeItemAtPath(path);
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(gWindow->rootViewController());
    navigation->topViewController()->viewWillAppear(false);
}

void BM_RenderMainScreenWithBigPhoto(benchmark::State& state) {
    showBigPhoto(true);
    platform::Renderer renderer;
    for (auto _ : state) {
        platform::markDisplayDirty();
        benchmark::DoNotOptimize(renderer.renderScreen(*gWindow));
    }
    showBigPhoto(false);
}
BENCHMARK(BM_RenderMainScreenWithBigPhoto)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

void reportBigPhoto(const std::map<std::string, double>& medianMs, const std::string& home) {
    auto frame = medianMs.find("BM_RenderMainScreenWithBigPhoto");
    if (frame != medianMs.end())
        std::printf(
            "render one frame of the main screen at 2x with a 3024 x 4032 bg.png: median %.3f ms (target < 4 ms)\n",
            frame->second);
    if (!velmora::test::writeBigPhoto(home + "/Documents/bg.png")) return;
    std::printf("window application with a 3024 x 4032 bg.png:\n");
    measureWindowApplication(home);
}

// ---------------------------------------------------------------------------------------------
// The leaderboard with 10,000 entries: only the rows on screen are made, and a frame of it
// scrolling renders at 2x in under 4 ms. Opening it (the reply fetched and parsed, the table
// loaded, the first frame drawn) is measured once and reported beside it.
#include <cmath>

#include "bench/LeaderboardScreenBench.h"
namespace leaderboard_bench {

constexpr int kEntries = 10000;

struct Board {
    velmora::bench::LeaderboardScreen shown;
    double openMs = 0;
};

// The screen as the game screen pushes it, its first load answered by a local service.
Board& board() {
    static Board b = [] {
        Board made;
        made.shown = velmora::bench::makeLeaderboardScreen(kEntries);
        auto& screen = made.shown.screen;
        // The open as a user meets it: the reply's console line written too.
        platform::DebugConsole::setQuiet(false);
        auto started = std::chrono::steady_clock::now();
        made.shown.navigation->pushViewController(screen, false);
        platform::RunLoop::main().runUntil([&screen] { return screen->boardArray().size() == kEntries; }, 30);
        platform::Renderer renderer;
        platform::markDisplayDirty();
        renderer.renderScreen(*made.shown.window);
        made.openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        platform::DebugConsole::setQuiet(true);
        return made;
    }();
    return b;
}

void BM_ScrollLeaderboard10000(benchmark::State& state) {
    Board& b = board();
    auto table = b.shown.screen->boardTableView();
    platform::Renderer renderer;
    const double range = table->contentSize().height - table->bounds().height();
    double y = 0;
    for (auto _ : state) {
        y = std::fmod(y + 997, range);  // a jump of a dozen rows: every frame brings new ones
        table->setContentOffset({0, y}, false);
        platform::markDisplayDirty();
        benchmark::DoNotOptimize(renderer.renderScreen(*b.shown.window));
    }
    state.counters["entries"] = static_cast<double>(b.shown.screen->boardArray().size());
    state.counters["rows_made"] = static_cast<double>(table->visibleCells().size());
    state.counters["open_ms"] = b.openMs;
}
BENCHMARK(BM_ScrollLeaderboard10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace leaderboard_bench

// The game screen at 2x in the middle of a move on a full board (target: under 4 ms a frame):
// of its 25 tiles 20 are halfway through their slides and 5 are being merged into, and the
// new tile of the move grows in. Time stands still on a manual clock so every frame draws the
// same moment.
#include "game/GameNames.h"
#include "game/TesselGameboardView.h"
#include "game/TesselNumberTileGameViewController.h"
#include "game/TesselTileView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/UserDefaults.h"

namespace {

void BM_RenderGameScreenMidSlide(benchmark::State& state) {
    platform::RunLoop::main().useManualClock();
    platform::UserDefaults::standard().setBool(true, kGameRuleKey);  // no rules alert over the board
    auto game = TesselNumberTileGameViewController::numberTileGameWithDimension(5, 4096, platform::Color::whiteColor(),
                                                                                true, false, true);
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::NavigationController>(game));
    window->makeKeyAndVisible();
    game->gameboard()->reset();
    game->model()->reset();
    const unsigned long row[] = {2, 2, 4, 4, 8};
    for (long r = 0; r < 5; ++r) {
        for (long s = 0; s < 5; ++s)
            game->model()->insertTileWithValue(row[s] << r, platform::IndexPath::indexPathForRow(r, s));
    }
    platform::RunLoop::main().advance(1.0);
    game->leftButtonTapped();
    platform::RunLoop::main().advance(TesselGameboardView::kSlideDuration / 2);

    platform::Renderer renderer;
    for (auto _ : state) {
        platform::markDisplayDirty();
        benchmark::DoNotOptimize(renderer.renderScreen(*window));
    }
    double tiles = 0;
    for (const auto& child : game->gameboard()->subviews()) tiles += dynamic_cast<TesselTileView*>(child.get()) ? 1 : 0;
    state.counters["tiles"] = tiles;
    window.reset();
    game.reset();
    platform::RunLoop::main().setClock(std::make_shared<platform::SystemClock>());
}
BENCHMARK(BM_RenderGameScreenMidSlide)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
