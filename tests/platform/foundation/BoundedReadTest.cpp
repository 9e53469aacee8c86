/*
 * Tests how FileManager::contentsAtPath limits reads by size, which kind of failure it reports,
 * and how copyItemAtPath and moveItemAtPath behave, using real files in the fixture's home folder.
 * Each read takes a bound in bytes and returns an optional result, and it sets a ReadFailure
 * through the pointer when one is passed. setSizeCheckedHookForTesting installs a hook that runs
 * between the size check and the read, so a test can grow or shrink the file inside that window.
 * TearDown clears the hook. Sparse files and the process's peak memory show that an oversized file
 * is refused without allocating a buffer of its size.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/VelmoraTest.h"

using platform::FileManager;
using ReadFailure = platform::FileManager::ReadFailure;

namespace {

class BoundedReadTest : public velmora::test::VelmoraTest {
protected:
    void TearDown() override {
        // The hooks below capture a test's locals by reference, so one left installed would still
        // refer to the locals of a test that has already ended.
        FileManager::setSizeCheckedHookForTesting(nullptr);
        VelmoraTest::TearDown();
    }

    // A file of `size` bytes that takes no disk: a hole made by ftruncate.
    bool makeSparse(const std::string& path, std::uint64_t size) const {
        // O_TRUNC first cuts any existing file to zero, and ftruncate then extends it to `size`,
        // so the whole range is a hole that reads as zeros.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        // The descriptor is closed on both paths, and false lets the caller skip the test when the
        // file system refuses.
        return made;
    }

    // The helper is void so it can use ASSERT, which returns only from the helper, not from the
    // test. O_APPEND puts the bytes after whatever the file holds at that moment, which is how the
    // hooks make a file grow after its size was checked.
    static void append(const std::string& path, const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    static long peakKilobytes() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the peak resident size so far, in kilobytes on Linux, and it only rises.
        // The difference of two readings therefore shows how far the peak grew between them, not
        // how much memory is in use now.
        return usage.ru_maxrss;
    }
};

// The bound is inclusive: a file of exactly maxBytes is read, and one byte more gives TooLarge.
// The two 70000-byte cases check the same edge at a larger size.
TEST_F(BoundedReadTest, TheBoundsEdge) {
    const std::string path = home() + "/edge";
    const struct {
        std::string bytes;
        size_t maxBytes;
        bool read;
    } cases[] = {
        {"0123456789", 10, true},  // exactly maxBytes
        {"0123456789", 9, false},  // maxBytes + 1
        {"0123456789", 11, true},  // one byte to spare
        {"", 0, true},             // an empty file under no room at all
        {"x", 0, false},           // one byte over no room
        {std::string(70000, 'a'), 70000, true},
        {std::string(70001, 'a'), 70000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, bound " + std::to_string(c.maxBytes));
        writeFile(path, c.bytes);
        // failure starts as something other than None, so a successful read must set None itself
        // to pass.
        ReadFailure failure = ReadFailure::Unreadable;
        auto text = FileManager::contentsAtPath(path, c.maxBytes, &failure);
        if (c.read) {
            EXPECT_EQ(text, c.bytes);
            EXPECT_EQ(failure, ReadFailure::None);
        } else {
            EXPECT_FALSE(text);
            EXPECT_EQ(failure, ReadFailure::TooLarge);
        }
        // The byte-vector form is called without a failure pointer and must give the same yes or
        // no, and the same bytes, for every case.
        auto bytes = FileManager::contentsAtPath<std::vector<std::uint8_t>>(path, c.maxBytes);
        EXPECT_EQ(bytes.has_value(), c.read);
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes);
        }
    }
}

TEST_F(BoundedReadTest, TooLargeIsToldApartFromMissingAndFromWhatIsNoFile) {
    ReadFailure failure = ReadFailure::None;
    EXPECT_FALSE(FileManager::contentsAtPath(home() + "/none", 100, &failure));
    EXPECT_EQ(failure, ReadFailure::Missing);
    // A path under a folder that does not exist also counts as Missing.
    EXPECT_FALSE(FileManager::contentsAtPath(home() + "/none/deeper", 100, &failure));
    EXPECT_EQ(failure, ReadFailure::Missing);

    // The home folder is a directory, so it is NotAFile rather than Missing or TooLarge.
    EXPECT_FALSE(FileManager::contentsAtPath(home(), 100, &failure));
    EXPECT_EQ(failure, ReadFailure::NotAFile);

    // A FIFO with no writer is turned away at once rather than waited on.
    const std::string fifo = home() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileManager::contentsAtPath(fifo, 100, &failure));
    EXPECT_EQ(failure, ReadFailure::NotAFile);

    // 101 bytes against a bound of 100 is over by exactly one byte.
    writeFile(home() + "/big", std::string(101, 'x'));
    EXPECT_FALSE(FileManager::contentsAtPath(home() + "/big", 100, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
    // describe puts the bound into the TooLarge text. For Missing the bound is passed but does not
    // appear.
    EXPECT_EQ(FileManager::describe(ReadFailure::TooLarge, 100), "larger than 100 bytes");
    EXPECT_EQ(FileManager::describe(ReadFailure::Missing, 100), "not found");
}

TEST_F(BoundedReadTest, ASparse64GigabyteFileIsRefusedBeforeAnythingIsAllocated) {
    const std::string path = home() + "/huge";
    // 64 << 30 is 68,719,476,736 bytes (64 GiB) held as a hole.
    if (!makeSparse(path, std::uint64_t{64} << 30)) GTEST_SKIP() << "this file system makes no 64 GB sparse file";
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    ReadFailure failure = ReadFailure::None;
    // A bound of 1 << 20 is 1 MiB.
    EXPECT_FALSE(FileManager::contentsAtPath(path, std::size_t{1} << 20, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
    // Even a bound far above memory only reads up to where it ends: nothing is allocated for it.
    EXPECT_FALSE(FileManager::contentsAtPath(path, std::size_t{63} << 30, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
    // Reading 64 GiB of zeros could not finish within one second, so the refusal must come before
    // any full read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // 64 * 1024 kilobytes is 64 MiB of growth in peak memory, far below a buffer sized to the 63
    // GiB bound or to the file.
    EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "no buffer of the file's size";
}

TEST_F(BoundedReadTest, AFileThatGrowsBetweenTheSizeCheckAndTheReadIsStillBounded) {
    const std::string path = home() + "/growing";
    writeFile(path, "0123456789");
    int calls = 0;

    // Grows past the bound after fstat said it fit: the read finds the byte past the bound.
    FileManager::setSizeCheckedHookForTesting([&](const std::string& checked) {
        EXPECT_EQ(checked, path);
        ++calls;
        // 10 bytes plus 200000 is 200010, over the bound of 100000, even though the file was only
        // 10 bytes when its size was checked.
        append(path, std::string(200000, 'g'));
    });
    ReadFailure failure = ReadFailure::None;
    EXPECT_FALSE(FileManager::contentsAtPath(path, 100000, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
    // One call shows the hook runs once per read, after the size check.
    EXPECT_EQ(calls, 1);

    // Grows within the bound: what is there when the read runs is the file.
    writeFile(path, "0123456789");
    FileManager::setSizeCheckedHookForTesting([&](const std::string&) { append(path, "abcdef"); });
    // 10 + 6 = 16 equals the bound, so the grown file is returned whole.
    EXPECT_EQ(FileManager::contentsAtPath(path, 16), "0123456789abcdef");
    // The hook is still installed and appends again, so the file is reset to 10 bytes and grows to
    // 16 against a bound of 15.
    writeFile(path, "0123456789");
    EXPECT_FALSE(FileManager::contentsAtPath(path, 15, &failure));  // grew to 16, one past
    EXPECT_EQ(failure, ReadFailure::TooLarge);

    // Shrinks meanwhile: what is left is the file.
    writeFile(path, "0123456789");
    // The size check saw 10 bytes, and the hook cuts the file to 4, so the result is the 4 bytes
    // that remain. An ASSERT in the lambda returns only from the lambda.
    FileManager::setSizeCheckedHookForTesting([&](const std::string&) { ASSERT_EQ(::truncate(path.c_str(), 4), 0); });
    EXPECT_EQ(FileManager::contentsAtPath(path, 100), "0123");
}

TEST_F(BoundedReadTest, AFileThatReportsNoSizeIsReadToItsEndAndBoundedAllTheSame) {
    // /proc reports a size of 0 for files that hold text.
    const std::string path = "/proc/self/maps";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The test relies on a reported size of 0 here, so it stops if that premise does not hold.
    ASSERT_EQ(st.st_size, 0);
    auto text = FileManager::contentsAtPath(path, std::size_t{16} << 20);
    ASSERT_TRUE(text);
    EXPECT_GT(text->size(), 100u);
    EXPECT_NE(text->find("[stack]"), std::string::npos);
    ReadFailure failure = ReadFailure::None;
    // The reported size of 0 fits under 100, so only the read itself can find the excess.
    EXPECT_FALSE(FileManager::contentsAtPath(path, 100, &failure));
    EXPECT_EQ(failure, ReadFailure::TooLarge);
}

TEST_F(BoundedReadTest, CopiesGoPieceByPieceAndMovesNeverReplace) {
    const std::string from = home() + "/from", to = home() + "/to";
    std::string bytes;
    // i * 7 cast to char cycles through all 256 byte values, including zero, so the copy must
    // carry arbitrary bytes across all 300000 of them.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    writeFile(from, bytes);
    ASSERT_TRUE(FileManager::copyItemAtPath(from, to));
    EXPECT_EQ(FileManager::contentsAtPath(to, bytes.size()), bytes);

    const std::string moved = home() + "/moved";
    writeFile(moved, "in the way");
    std::string error;
    // A move onto an existing file fails, fills `error`, and leaves the target's contents
    // untouched.
    EXPECT_FALSE(FileManager::moveItemAtPath(to, moved, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileManager::contentsAtPath(moved, 100), "in the way");
    ASSERT_TRUE(FileManager::removeItemAtPath(moved));
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(to.c_str(), &before), 0);
    ASSERT_TRUE(FileManager::moveItemAtPath(to, moved, &error)) << error;
    ASSERT_EQ(::stat(moved.c_str(), &after), 0);
    // The same inode means the file was renamed rather than copied and then deleted.
    EXPECT_EQ(before.st_ino, after.st_ino) << "renamed, not copied";
    EXPECT_FALSE(std::filesystem::exists(to));
}

}  // namespace
