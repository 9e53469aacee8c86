#pragma once

#include <memory>
#include <string>

#include "leaderboard/BoardListViewController.h"
#include "leaderboard/LeaderboardClasses.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/BoardListBody.h"
#include "tests/support/LocalHttpServer.h"

namespace velmora::bench {

// The leaderboard screen as the game screen pushes it, its list of `entries` answered by a local
// service; not pushed yet, so that a benchmark can start its clock at the push.
struct LeaderboardScreen {
    std::unique_ptr<velmora::test::LocalHttpServer> service;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<BoardListViewController> screen;
};

inline LeaderboardScreen makeLeaderboardScreen(int entries) {
    LeaderboardScreen made;
    registerLeaderboardClasses();
    made.service = std::make_unique<velmora::test::LocalHttpServer>();
    const std::string reply = velmora::test::boardListBody(entries);
    made.service->post("/korvethboard/user/list.json", [reply](const httplib::Request&, httplib::Response& r) {
        // JSON as a service that names its character set answers it. cpp-httplib compresses
        // only the bare "application/json", with brotli at its slowest setting (over 3 s for a
        // large list), which would time the test server rather than the screen.
        r.set_content(reply, "application/json; charset=utf-8");
    });
    platform::HttpClient::shared().setBaseUrl(made.service->url("/korvethboard/"));
    made.navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    made.window = std::make_shared<platform::Window>();
    made.window->setRootViewController(made.navigation);
    made.window->makeKeyAndVisible();
    made.screen = platform::Storyboard::storyboardWithName("MainView")
                      ->instantiate<BoardListViewController>("BoardListViewController");
    return made;
}

}  // namespace velmora::bench
