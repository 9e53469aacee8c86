#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MallocSettings.h"
#include "platform/net/HttpRequest.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextLayout.h"

// velmora [--headless] [--script FILE]: the application in a desktop window, or headless
// driven by commands.
int main(int argc, char** argv) {
    platform::applyMallocSettings();
    // Past a file-size limit a write fails with EFBIG, as on a full disk, and the writer keeps the
    // old file; by default the signal would end the program instead.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto options = platform::Shell::parseArguments(argc, argv, error);
    if (!options) {
        std::cerr << "velmora: " << error << "\n" << platform::Shell::usage() << std::endl;
        return 2;
    }
    platform::TextLayout::loadFontsInBackground();
    // What a write killed halfway left behind is of no use to anyone.
    platform::FileManager::removeLeftoverTemporaryFiles();
    auto& application = platform::Application::sharedApplication();
    application.setDelegate(std::make_shared<AppDelegate>());
    const int status = platform::Shell::run(*options, application);
    platform::HttpRequest::waitUntilPrepared();
    return status;
}
