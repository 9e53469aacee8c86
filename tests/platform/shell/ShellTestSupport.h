#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/ControllerTestSupport.h"

namespace shell_test {

// The controller fixture with a key window whose plain root screen holds the test trees.
class ShellTest : public controller_test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        root = std::make_shared<platform::ViewController>();
        window = showWindow(root);
    }

    // Records each swipe direction that recognisers on the screen report.
    void recordSwipes(std::vector<unsigned>& seen) {
        using namespace platform;
        for (unsigned direction : {SwipeDirectionUp, SwipeDirectionDown, SwipeDirectionLeft, SwipeDirectionRight}) {
            auto swipe = std::make_shared<SwipeGestureRecognizer>(
                [&seen, direction](GestureRecognizer&) { seen.push_back(direction); });
            swipe->setDirection(direction);
            screen()->addGestureRecognizer(swipe);
        }
    }

    std::shared_ptr<platform::View> screen() { return root->view(); }

    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::Window> window;
};

}  // namespace shell_test
