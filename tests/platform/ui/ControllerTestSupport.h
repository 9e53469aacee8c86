/*
 * ControllerTest switches the test to a manual clock so tests control time, and shows a root
 * controller in a key, visible window. RecordingController logs each appearance callback as
 * "name:call" into a journal that several controllers can share, giving one ordered record across
 * all of them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/VelmoraTest.h"

namespace controller_test {

// A test of controllers and windows on a manual clock.
class ControllerTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
    }

    // The caller must keep the returned window; it holds the root controller, and it is already
    // key and visible.
    std::shared_ptr<platform::Window> showWindow(std::shared_ptr<platform::ViewController> root) {
        auto window = std::make_shared<platform::Window>();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        return window;
    }
};

// Writes its life-cycle calls as "name:call" into a shared journal.
class RecordingController : public platform::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {
        setTitle(name_);
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    std::string className() const override { return "RecordingController"; }

private:
    // Appends to the shared vector, so the entries of every recorder using the same journal
    // interleave in call order.
    void note(const std::string& call) { journal_->push_back(name_ + ":" + call); }
    std::string name_;
    std::shared_ptr<std::vector<std::string>> journal_;
};

}  // namespace controller_test
