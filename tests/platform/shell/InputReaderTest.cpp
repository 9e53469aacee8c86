/*
 * Checks two shell pieces. InputReader reads a file descriptor and hands whole lines, then an end
 * notice, to callbacks run from the main RunLoop. Shell::parseArguments turns an argument vector
 * into options or fills an error string.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/shell/InputReader.h"
#include "platform/shell/Shell.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class InputReaderTest : public velmora::test::VelmoraTest {};

TEST_F(InputReaderTest, DeliversWholeLinesOnTheMainThreadThenTheEnd) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of any child process; closing the write end later gives the
    // reader its end of input.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> lines;
    bool ended = false;
    auto reader = InputReader::start(
        fds[0], true, [&](const std::string& line) { lines.push_back(line); }, [&] { ended = true; });
    // A line may arrive in pieces; a carriage return before the newline is dropped.
    ASSERT_EQ(::write(fds[1], "tap 开", 7), 7);
    // The seven bytes are four for "tap " and three for the one UTF-8 character. With no newline
    // yet, the pass reads them but delivers nothing.
    RunLoop::main().runOnce(1.0);  // the bytes are there: one pass reads them
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(reader->isFinished());
    // This write completes the first line, whose \r is dropped, then adds an empty line that is
    // still delivered, then a last line ended only by closing the pipe.
    std::string rest = "始监控\r\n\nwait 1\nquit";
    ASSERT_EQ(::write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(fds[1]);
    ASSERT_TRUE(runUntil([&] { return ended; }));
    // The last line counts without its newline.
    EXPECT_EQ(lines, (std::vector<std::string>{"tap 开始监控", "", "wait 1", "quit"}));
}

TEST(ShellArguments, ParsesTheProgramsOptions) {
    struct Case {
        std::vector<const char*> argv;
        bool valid;
        bool headless;
        std::optional<std::string> script;
    };
    // Each case gives argv, whether parsing succeeds, and the expected headless flag and script.
    // --script needs a value after it, an unknown option such as --window fails, and options may
    // come in either order.
    const std::vector<Case> cases = {
        {{"velmora"}, true, false, std::nullopt},
        {{"velmora", "--headless"}, true, true, std::nullopt},
        {{"velmora", "--script", "run.txt"}, true, false, "run.txt"},
        {{"velmora", "--script", "run.txt", "--headless"}, true, true, "run.txt"},
        {{"velmora", "--script"}, false, false, std::nullopt},
        {{"velmora", "--window"}, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = Shell::parseArguments(static_cast<int>(c.argv.size()), c.argv.data(), error);
        // The last argument is printed on failure to identify the failing case.
        ASSERT_EQ(options.has_value(), c.valid) << c.argv.back();
        if (!options) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->headless, c.headless);
        EXPECT_EQ(options->script, c.script);
    }
}

}  // namespace
