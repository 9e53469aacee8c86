// The local leaderboard service, run by hand: scripts/leaderboard-service [--port N] [switches].
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/LeaderboardService.h"

using velmora::test::LeaderboardService;

namespace {

// The usage text is printed on bad arguments, before the program exits with status 2.
const char* kUsage =
    "usage: leaderboard-service [--port N] [--database FILE] [--status N] [--content-type TYPE]\n"
    "                           [--charset NAME] [--delay SECONDS] [--body TEXT] [--fail-calls]\n"
    "Serves the leaderboard (and the shipped server catalogue) on 127.0.0.1, port 8080 unless --port.\n"
    "The salt and the catalogue path come from the application's settings (VELMORA_INFO overlays them).\n"
    "The switches change every reply of the two calls: status, content type, declared character set,\n"
    "a delay, a body sent instead of the real one, or a \"result\" of \"error\" for every call.\n";

// The path part of an http URL ("http://host:port/a/b" -> "/a/b"); "" when there is none.
std::string pathOf(const std::string& url) {
    auto scheme = url.find("://");
    auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "" : url.substr(slash);
}

std::string defaultDatabase() {
    // The database goes in the application's home folder, which is made here if it does not exist
    // yet.
    std::string folder = platform::FileManager::homeDirectory();
    std::filesystem::create_directories(folder);
    return folder + "/leaderboard-service.sqlite";
}

bool parse(int argc, char** argv, LeaderboardService::Options& options, LeaderboardService::Switches& switches) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--fail-calls") {
            switches.failCalls = true;
            continue;
        }
        // Every switch except --fail-calls takes the next argument as its value. A switch with no
        // value left, or an unknown name, makes the whole parse fail.
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--port")
            options.port = std::atoi(value.c_str());
        else if (name == "--database")
            options.databasePath = value;
        else if (name == "--status")
            switches.status = std::atoi(value.c_str());
        else if (name == "--content-type")
            switches.contentType = value;
        else if (name == "--charset")
            switches.charset = value;
        else if (name == "--delay")
            switches.delaySeconds = std::atof(value.c_str());
        else if (name == "--body")
            switches.body = value;
        else
            return false;
    }
    // The range check also covers a port left at its default. A value that atoi cannot read gives
    // 0, which fails the check.
    return options.port > 0 && options.port < 65536;
}

}  // namespace

int main(int argc, char** argv) {
    auto& bundle = platform::Bundle::main();
    LeaderboardService::Options options;
    options.port = LeaderboardService::kDefaultPort;
    // These are read from the bundle's settings before the switches, and no switch changes them.
    options.salt = bundle.infoString("LeaderboardSalt");
    options.cataloguePath = pathOf(bundle.infoString("CatalogueURL"));
    // With no serverlist.ini among the resources, the catalogue file is left empty.
    options.catalogueFile = bundle.pathForResource("serverlist", "ini").value_or("");
    LeaderboardService::Switches switches;
    if (!parse(argc, argv, options, switches)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.databasePath.empty()) options.databasePath = defaultDatabase();

    // Signals are taken by sigwait below, not by whichever thread they hit.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The signals are blocked before the service exists, so any thread it starts inherits the mask
    // and the signals stay pending for sigwait.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        LeaderboardService service(options);
        service.setSwitches(switches);
        std::printf("leaderboard service on %s (catalogue at %s), entries in %s\n", service.baseUrl().c_str(),
                    options.cataloguePath.c_str(), options.databasePath.c_str());
        // Flushed so the line appears at once even when stdout is a pipe, which is fully buffered.
        std::fflush(stdout);
        int signal = 0;
        // Returns on the first SIGINT or SIGTERM; leaving the try block then destroys the service
        // before the program exits.
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "leaderboard-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
