#pragma once

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/TesselNumberTileGameViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Window.h"
#include "tests/game/TesselViewTestSupport.h"

namespace velmora::test {

// Random numbers for the game screen: the queued answers first, then a fixed generator.
class ScriptedRandom {
public:
    std::deque<unsigned long> next;

    unsigned long operator()(unsigned long bound) {
        if (!next.empty()) {
            unsigned long value = next.front();
            next.pop_front();
            return value % bound;
        }
        return std::uniform_int_distribution<unsigned long>(0, bound - 1)(generator_);
    }

private:
    std::mt19937 generator_{7};
};

// The game screen as the main screen shows it (5 x 5, 4096 wins, white, score box, swipes),
// pushed on a navigation controller in a key window, on the manual clock.
class GameScreenTest : public VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        platform::Application::sharedApplication().resetForTesting();
        random = std::make_shared<ScriptedRandom>();
        auto source = random;
        TesselNumberTileGameViewController::setRandomSource([source](unsigned long bound) { return (*source)(bound); });
        root = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(root);
        window = std::make_shared<platform::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        platform::OverlayPanel::removeAllPanelsForTesting();
        TesselNumberTileGameViewController::setRandomSource({});
        screen.reset();
        window.reset();
        navigation.reset();
        root.reset();
        platform::Application::sharedApplication().resetForTesting();
        VelmoraTest::TearDown();
    }

    std::shared_ptr<TesselNumberTileGameViewController> makeScreen(unsigned long dimension = 5,
                                                                   unsigned long threshold = 4096) {
        return TesselNumberTileGameViewController::numberTileGameWithDimension(
            dimension, threshold, platform::Color::whiteColor(), true, false, true);
    }

    // Makes the screen, answers the rules alert of a first creation and shows the game.
    void openGame() {
        screen = makeScreen();
        platform::OverlayPanel::removeAllPanelsForTesting();
        navigation->pushViewController(screen, false);
        advance(1.0);
    }

    // A new game on the given board, rows top to bottom, 0 for an empty cell.
    void setBoard(const std::vector<std::vector<unsigned long>>& rows) {
        screen->gameboard()->reset();
        screen->model()->reset();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t s = 0; s < rows[r].size(); ++s) {
                if (rows[r][s]) screen->model()->insertTileWithValue(rows[r][s], cell(long(r), long(s)));
            }
        }
        advance(1.0);
    }

    // The player's swipe, as the recogniser reports it.
    void swipe(unsigned direction) {
        for (const auto& recognizer : screen->view()->gestureRecognizers()) {
            if (auto swipe = std::dynamic_pointer_cast<platform::SwipeGestureRecognizer>(recognizer)) {
                if (swipe->simulateSwipe(direction)) return;
            }
        }
        ADD_FAILURE() << "no swipe recogniser for direction " << direction;
    }

    long tileCount() const {
        long count = 0;
        for (const auto& cell : screen->model()->gameState()) count += cell->empty() ? 0 : 1;
        return count;
    }

    static std::shared_ptr<platform::AlertView> frontAlert() {
        auto alerts = platform::AlertView::visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    std::shared_ptr<ScriptedRandom> random;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<TesselNumberTileGameViewController> screen;
};

// Five rows without a free cell or two equal neighbours but for row 0; rows 1 to 4 alternate
// 8 and 16.
inline std::vector<std::vector<unsigned long>> boardWithTopRow(std::vector<unsigned long> top) {
    std::vector<std::vector<unsigned long>> rows{std::move(top)};
    for (int r = 1; r < 5; ++r) {
        std::vector<unsigned long> row;
        row.reserve(5);
        for (int s = 0; s < 5; ++s) row.push_back((r + s) % 2 == 0 ? 8 : 16);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace velmora::test
