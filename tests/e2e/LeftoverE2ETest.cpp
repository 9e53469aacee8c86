/*
 * Plants two leftover files with temporary names, one beside the catalogue and one beside the
 * settings, and checks that a headless start deletes both while the catalogue file itself exists
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;

namespace {

class LeftoverE2ETest : public velmora::test::ProgramTest {};

TEST_F(LeftoverE2ETest, StartRemovesWhatKilledWritesLeft) {
    const std::string catalogueLeftover = documents() + "/.serverlist.ini.velmora-tmp-q1W2e3";
    const std::string settingsLeftover = home() + "/.Preferences.json.velmora-tmp-R4t5Y6";
    writeFile(catalogueLeftover, std::string(100000, 'x'));
    writeFile(settingsLeftover, "{\"timerDuration\": ");

    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    // A command answered with "ok" shows that start-up has finished before the files are checked.
    ASSERT_EQ(app.command("wait 0.2").back(), "ok");
    EXPECT_FALSE(std::filesystem::exists(catalogueLeftover));
    EXPECT_FALSE(std::filesystem::exists(settingsLeftover));
    EXPECT_TRUE(std::filesystem::exists(documents() + "/serverlist.ini"));
}

}  // namespace
