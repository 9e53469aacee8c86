#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Animator.h"
#include "Application.h"
#include "OverlayPanel.h"
#include "VelmoraTest.h"
#include "ViewController.h"
#include "Window.h"

namespace shell_test {

// A manual clock, a fresh application object, no alert left over, and a key window with a
// plain root screen to build test trees on.
class ShellTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        platform::Animator::shared().reset();
        platform::Application::sharedApplication().reset();
        platform::OverlayPanel::removeAllPanels();
        root = std::make_shared<platform::ViewController>();
        window = std::make_shared<platform::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        platform::OverlayPanel::removeAllPanels();
        platform::Application::sharedApplication().reset();
        platform::Animator::shared().reset();
        VelmoraTest::TearDown();
    }

    std::shared_ptr<platform::View> screen() { return root->view(); }

    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::Window> window;
};

}  // namespace shell_test
