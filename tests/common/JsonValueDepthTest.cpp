#include <gtest/gtest.h>

#include <string>

#include "common/NSStringZentri.h"
#include "platform/foundation/DebugConsole.h"

// Replies from the network go through JsonValue: nesting thousands deep is no JSON, not a crash.
TEST(JsonValueDepthTest, DeepNestingGivesNothing) {
    platform::DebugConsole::startCapture();
    EXPECT_TRUE(JsonValue(std::string(256, '[') + std::string(256, ']')).isArray());
    EXPECT_FALSE(platform::DebugConsole::capturedContains("JSON refused"));
    for (int depth : {257, 2000, 100000}) {
        std::string deep = "{\"list\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
        EXPECT_TRUE(JsonValue(deep).isNone()) << depth;
    }
    EXPECT_TRUE(platform::DebugConsole::capturedContains("JSON refused as damaged: nested deeper than 256 levels"));
    platform::DebugConsole::stopCapture();
}
