// When the leaderboard service's gate deems a request whole and hands it to a worker: too early
// costs a worker a wait on a slow client, too late keeps a client waiting for its answer.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RequestGate.h"

using velmora::test::RequestGate;

namespace {

// The body limit handed to isWhole. A declared length of 8193, one past it, is enough for a
// request to count as whole at once.
constexpr std::size_t kBodyLimit = 8192;

// Whole means the head has ended with an empty line and, when a length is declared, that many body
// bytes have followed. The head ends only at an empty line closed by CRLF, even after a line that
// ended with a bare LF. Heads that need no body also count as whole at once: chunked, a length
// that is no valid number or is past the limit, two lengths, and a POST without a length.
TEST(RequestGateTest, ARequestIsWholeWithItsHeadAndTheBodyItsLengthDeclares) {
    const std::string post = "POST /korvethboard/user/list.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"nothing yet", "", false},
        {"only a request line", post, false},
        {"a header line cut short", post + "Content-Len", false},
        {"a head without a body", "GET /list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true},
        {"a bare request line and its end", "GET / HTTP/1.1\r\n\r\n", true},
        {"the head of a body not yet sent", post + "Content-Length: 5\r\n\r\n", false},
        {"part of the body", post + "Content-Length: 5\r\n\r\nsec", false},
        {"the whole body", post + "Content-Length: 5\r\n\r\nsec=1", true},
        {"a name in any case, blanks around the length", post + "content-LENGTH: \t5 \r\n\r\nsec=1", true},
        {"a zero length", post + "Content-Length: 0\r\n\r\n", true},
        {"a line ended by a bare LF does not end the head", post + "X-A: b\n\n", false},
        {"but the empty line after it does", post + "X-A: b\n\r\n", true},
        // Answered from the head alone.
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", true},
        {"waiting for 100 Continue", post + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n", true},
        {"two lengths", post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", true},
        {"a length that is no number", post + "Content-Length: 1e3\r\n\r\n", true},
        {"a length past the limit", post + "Content-Length: " + std::to_string(kBodyLimit + 1) + "\r\n\r\n", true},
        {"a length of twenty digits", post + "Content-Length: 99999999999999999999\r\n\r\n", true},
        {"no length on a POST", post + "\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // isWhole takes the bytes received so far and the limit, and each case is judged on its
        // own.
        EXPECT_EQ(RequestGate::isWhole(c.bytes, kBodyLimit), c.whole);
    }
}

}  // namespace
