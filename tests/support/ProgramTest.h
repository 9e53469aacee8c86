#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/VelmoraTest.h"

namespace velmora::test {

// Runs the real program against the test's home folder: no sound, a log file, a network, and no
// full-screen advertisement over the main screen at launch.
class ProgramTest : public VelmoraTest {
protected:
    void SetUp() override;

    // Writes the settings overlay; `extraMembers` are further JSON members of its top level.
    void writeSettings(const std::string& extraMembers = {});
    // The store in the documents folder holds these servers (name, port on 127.0.0.1), in order.
    void storeServers(const std::vector<std::pair<std::string, int>>& servers);

    std::string logPath() const { return home() + "/velmora.log"; }

    // Sends one driver command and expects it to succeed.
    static void run(ChildProcess& app, const std::string& command);
};

// Whether some line of a `dump` shows exactly this text.
bool dumpShows(const std::vector<std::string>& dump, const std::string& text);

}  // namespace velmora::test
