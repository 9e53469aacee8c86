/*
 * Builds the reply text row by row. Nicks number from 1, scores count down from 900000, and the
 * level is 2 shifted left by i mod 12, so it runs 2 to 4096 and repeats every twelve rows.
 */
#include "tests/support/BoardListBody.h"

namespace velmora::test {

std::string boardListBody(int entries) {
    std::string body = R"({"list":[)";
    body.reserve(static_cast<std::size_t>(entries) * 160);
    for (int i = 0; i < entries; ++i) {
        if (i) body += ",";
        body += R"({"server":"青龙区 天山雪","nick":"剑客)" + std::to_string(i + 1) + R"(","score":")" +
                std::to_string(900000 - i) + R"(","level":)" + std::to_string(2 << (i % 12)) +
                R"(,"createtime":"2026-06-01 10:00:00","updatetime":"2026-06-14 08:59:59"})";
    }
    return body + "]}";
}

}  // namespace velmora::test
