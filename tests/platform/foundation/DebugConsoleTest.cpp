/*
 * Tests how DebugConsole writes log lines: controls and invalid UTF-8 are escaped, each log
 * becomes one line, the destination is taken from an environment variable, and lines from many
 * threads arrive whole. To see the exact bytes a terminal would receive, a test forks a child
 * whose descriptor 2 points at a file and reads that file back with contentsAtPath. startCapture
 * and captured give the lines as the console stored them. The destination is chosen once per
 * process at its first line, so the destination test runs in a fresh process and forks one child
 * per case.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

using platform::DebugConsole;

namespace {

class DebugConsoleTest : public velmora::test::VelmoraTest {
protected:
    // Logs two lines in a child process with VELMORA_LOG naming `logPath` and its standard error
    // kept in the file `errorPath`. The process's console must not have been used yet (the
    // child's choice of where lines go is made at its first line). Exit status 0, or 2 when a
    // descriptor of the log was left non-blocking; a child that blocks is ended by its alarm.
    static int logInChild(const std::string& logPath, const std::string& errorPath) {
        // Flushing before fork keeps buffered stdio output from being written twice, once by the
        // parent and once by the child.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            ::alarm(30);
            const int fd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Exit status 1 means standard error could not be redirected.
            if (fd < 0 || ::dup2(fd, 2) < 0) _exit(1);
            setenv("VELMORA_LOG", logPath.c_str(), 1);
            DebugConsole::setQuiet(false);
            DebugConsole::log("first line");
            DebugConsole::log("second line");
            std::fflush(nullptr);
            // _exit ends the child without running the exit handlers it inherited from the parent.
            _exit(leavesLogNonBlocking(logPath) ? 2 : 0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) return -1;
        // The exit code is passed through as it is, and a child killed by a signal becomes 128
        // plus the signal number, as a shell reports it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Whether one of this process's descriptors writes to `path` without blocking.
    static bool leavesLogNonBlocking(const std::string& path) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) return false;
        // Device and inode are compared, so any descriptor on the log counts, whatever path opened
        // it. Descriptors 0 to 2 and those opened read-only are skipped, and unused numbers fail
        // fcntl.
        for (int fd = 3; fd < 1024; ++fd) {
            struct stat st {};
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &st) != 0) continue;
            if (st.st_dev == target.st_dev && st.st_ino == target.st_ino && (flags & O_NONBLOCK)) return true;
        }
        return false;
    }
};

TEST_F(DebugConsoleTest, ControlsFromOutsideAreShownEscaped) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ESC sequence (colour, clear screen)", "a\x1b[31mred\x1b[2J", "a\\x1b[31mred\\x1b[2J"},
        {"OSC title ended by BEL", "\x1b]0;owned\x07tail", "\\x1b]0;owned\\x07tail"},
        {"OSC 8 link ended by ST", "\x1b]8;;http://x\x1b\\link", "\\x1b]8;;http://x\\x1b\\link"},
        {"BEL", "ding\x07", "ding\\x07"},
        {"NUL", std::string("before\0after", 12), "before\\x00after"},
        {"DEL", "del\x7f", "del\\x7f"},
        {"backspace over text", "secret\b\b\b\b\b\bshown", "secret\\x08\\x08\\x08\\x08\\x08\\x08shown"},
        {"line feed, carriage return, tab", "one\ntwo\rthree\tfour", "one\\ntwo\\rthree\\tfour"},
        {"C1 CSI as UTF-8",
         "\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"C1 NEL and OSC as UTF-8", "\xc2\x85\xc2\x9d", "\\u0085\\u009d"},
        {"C1 CSI as a raw byte",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"invalid UTF-8: stray continuation", "x\x80y", "x\\x80y"},
        {"invalid UTF-8: cut short", "ab\xe4\xb8", "ab\\xe4\\xb8"},
        {"invalid UTF-8: overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"invalid UTF-8: surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"invalid UTF-8: past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"invalid UTF-8: 0xFF", "\xff\xfe", "\\xff\\xfe"},
        {"right-to-left override",
         "abc\xe2\x80\xae"
         "def",
         "abc\\u202edef"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b",
         "a\\u2028b"},
        {"Chinese kept", "成功: RegisterApi  地址:user/register.json  结果:{\"名字\":\"玩家\"}",
         "成功: RegisterApi  地址:user/register.json  结果:{\"名字\":\"玩家\"}"},
        {"emoji and accents kept", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"backslashes kept", R"({"a":"\u4e2d\n"})", R"({"a":"\u4e2d\n"})"},
        {"plain", "成功链接  ServerName:剑气长歌", "成功链接  ServerName:剑气长歌"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DebugConsole::escaped(c.text), c.shown);
        // Capture restarts for each case, so captured() holds only this case's line, and that line
        // must equal escaped(text).
        DebugConsole::startCapture();
        DebugConsole::log(c.text);
        EXPECT_EQ(DebugConsole::captured(), std::vector<std::string>{c.shown});
    }
}

TEST_F(DebugConsoleTest, EachLogIsOneLineOfVisibleText) {
    // What reaches the terminal, byte for byte: standard error of a child, kept in a file.
    const std::string out = home() + "/stderr";
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) _exit(1);
        DebugConsole::setQuiet(false);
        // A single log that carries a title sequence, a screen clear, a line feed and a carriage
        // return must still come out as exactly one line.
        DebugConsole::log("成功: TestRequest  地址:a  结果:\x1b]0;pwned\x07\x1b[2J\nforged line\r");
        DebugConsole::log(std::string("nul\0end", 7));
        DebugConsole::log("中文");
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto written = platform::FileManager::contentsAtPath(out, 1 << 20);
    ASSERT_TRUE(written);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t feed; (feed = written->find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(written->substr(start, feed - start));
    // start reaches the end of the file only when the last byte is a line feed.
    EXPECT_EQ(start, written->size()) << "every line ends in a line feed";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" velmora: 成功: TestRequest  地址:a  结果:\\x1b]0;pwned\\x07\\x1b[2J\\nforged line\\r"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" velmora: nul\\x00end"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" velmora: 中文"), std::string::npos) << lines[2];
    // Every byte must be a line feed or at least 0x20 and not 0x7F. Bytes of 0x80 and above pass,
    // so UTF-8 text can reach the file.
    for (char c : *written) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "control byte " << int(byte);
    }
}

TEST_F(DebugConsoleTest, OnlyARegularFileOrATerminalTakesTheLines) {
    // Where lines go is chosen once per process, so each case runs in a child of a process whose
    // console has not chosen yet.
    if (velmora::test::rerunInFreshProcess()) return;
    const std::string file = home() + "/velmora.log";
    writeFile(file, "kept\n");
    const std::string fifo = home() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string readFifo = home() + "/read-fifo";
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
    // O_NONBLOCK lets this open return without waiting for a writer, so this FIFO has a reader
    // while the children run.
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A terminal whose far end this test holds, so nothing written to it is lost or blocks.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname gives the path of the terminal's near end, and that path is what the terminal case
    // passes as the log.
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    // With the far end non-blocking, the final read returns what is there at once instead of
    // waiting.
    ASSERT_EQ(::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK), 0);

    const std::string refused = "not a regular file or a terminal; lines go to standard error";
    const struct {
        const char* what;
        std::string path;
        std::string note;  // on standard error, with the lines; none when the log took them
    } cases[] = {
        {"a regular file, appended to", file, ""},
        {"a new file", home() + "/new.log", ""},
        {"a terminal", terminal, ""},
        {"a FIFO no one reads", fifo, refused},
        {"a FIFO someone reads", readFifo, refused},
        {"a character device", "/dev/null", refused},
        {"a folder", home(), std::string(std::strerror(EISDIR)) + "; lines go to standard error"},
        {"a missing folder", home() + "/missing/velmora.log",
         std::string(std::strerror(ENOENT)) + "; lines go to standard error"},
    };
    const std::string errors = home() + "/stderr";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Any status other than 0 fails the case. 142 would mean the alarm ended a child that
        // blocked, and 2 would mean a log descriptor was left non-blocking.
        ASSERT_EQ(logInChild(c.path, errors), 0) << "the child blocked, failed, or left the log non-blocking";
        auto shown = platform::FileManager::contentsAtPath(errors, 1 << 20);
        ASSERT_TRUE(shown);
        if (c.note.empty()) {
            // Nothing at all on standard error means the log took both lines and no note was
            // printed.
            EXPECT_EQ(*shown, "");
            continue;
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t feed; (feed = shown->find('\n', start)) != std::string::npos; start = feed + 1)
            lines.push_back(shown->substr(start, feed - start));
        // A refused log gives three lines on standard error: the note, then the two lines the
        // child logged.
        ASSERT_EQ(lines.size(), 3u) << *shown;
        EXPECT_NE(lines[0].find(" velmora: VELMORA_LOG " + c.path + ": " + c.note), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(" velmora: first line"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(" velmora: second line"), std::string::npos) << lines[2];
    }

    auto appended = platform::FileManager::contentsAtPath(file, 1 << 20);
    ASSERT_TRUE(appended);
    // rfind with position 0 returns 0 only if the file still begins with "kept\n", which shows the
    // log appended rather than truncated.
    EXPECT_EQ(appended->rfind("kept\n", 0), 0u) << *appended;
    EXPECT_NE(appended->find(" velmora: first line\n"), std::string::npos) << *appended;
    EXPECT_NE(appended->find(" velmora: second line\n"), std::string::npos) << *appended;
    char buffer[4096];
    // A single read from the far end collects what both terminal children wrote.
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    const std::string onTerminal(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_NE(onTerminal.find(" velmora: first line"), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find(" velmora: second line"), std::string::npos) << onTerminal;
    // All children have exited, so the FIFO has no writer. The read returns 0 (end of file) only
    // if no byte was ever written into it.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0) << "nothing was written to the FIFO read";
    ::close(slave);
    ::close(master);
    ::close(reader);
}

TEST_F(DebugConsoleTest, LinesFromManyThreadsArriveWholeAndOnceEach) {
    constexpr int kWriters = 8;
    constexpr int kLines = 40;
    // Lines of a few kilobytes, each telling its writer and number, so a torn one shows.
    auto text = [](int writer, int line) {
        const auto length = static_cast<std::size_t>(1000 + (writer * kLines + line) * 53 % 9000);
        return "writer " + std::to_string(writer) + " line " + std::to_string(line) + " " +
               std::string(length, static_cast<char>('a' + writer)) + " end";
    };
    // Each text maps to 1, so comparing maps checks that every line arrived once and that no line
    // was lost, torn or repeated.
    std::map<std::string, int> expected;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kLines; ++i) expected[text(w, i)] = 1;

    // Standard error goes to a file while the writers run.
    const std::string out = home() + "/stderr";
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    // Descriptor 2 is saved so it can be restored after the writers finish. Flushing first keeps
    // earlier buffered output out of the file.
    const int savedStderr = ::dup(2);
    ASSERT_GE(savedStderr, 0);
    ::dup2(file, 2);
    ::close(file);
    DebugConsole::setQuiet(false);
    DebugConsole::startCapture();
    {
        // Width kWriters lets all eight writers log at once. The inner scope destroys the queue
        // before standard error is restored.
        platform::DispatchQueue writers{"velmora-writers", kWriters};
        for (int w = 0; w < kWriters; ++w)
            writers.async([w, &text] {
                for (int i = 0; i < kLines; ++i) DebugConsole::log(text(w, i));
            });
        writers.waitUntilIdle();
    }
    // The console goes quiet again before descriptor 2 points back at the original standard error.
    DebugConsole::setQuiet(true);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);

    std::map<std::string, int> captured;
    for (const auto& line : DebugConsole::captured()) ++captured[line];
    EXPECT_TRUE(captured == expected) << captured.size() << " different lines captured";

    // 320 lines of at most about 10 KB each come to a few megabytes, well under the 64 MiB bound.
    auto written = platform::FileManager::contentsAtPath(out, 64 << 20);
    ASSERT_TRUE(written);
    std::map<std::string, int> shown;
    std::size_t start = 0;
    for (std::size_t feed; (feed = written->find('\n', start)) != std::string::npos; start = feed + 1) {
        const std::string line = written->substr(start, feed - start);
        const std::size_t at = line.find(" velmora: ");
        // at + 10 skips the 10 characters of the prefix marker. A line without the marker is
        // counted whole, so it cannot match an expected line.
        ++shown[at == std::string::npos ? line : line.substr(at + 10)];
    }
    EXPECT_EQ(start, written->size()) << "every line ends in a line feed";
    EXPECT_TRUE(shown == expected) << shown.size() << " different lines written";
}

}  // namespace
