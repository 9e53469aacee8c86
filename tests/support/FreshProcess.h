#pragma once

namespace velmora::test {

// For tests of what happens before the first use of something made once per process, such as
// the table of an optional library (platform/foundation/OptionalLibrary.h): runs the current
// test again, alone, in a new process of this test binary, and fails the current test with the
// new process's output unless the test ran there and passed. True in the test that started the
// run, whose body then returns; false in the new process, whose body goes on:
//
//     TEST_F(DownloadTest, WithoutLibcurlTheDownloadFails) {
//         if (velmora::test::rerunInFreshProcess()) return;
//         ASSERT_TRUE(platform::openLibraryFromForTesting("libcurl", "libcurl-velmora-absent.so.4"));
//         ...
//     }
bool rerunInFreshProcess(double seconds = 120.0);

}  // namespace velmora::test
