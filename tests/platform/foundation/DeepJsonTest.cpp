/*
 * Tests the nesting limit of 256 levels in Value's JSON reader and writer, and how UserDefaults
 * and Bundle handle files nested past it. Value::fromJson returns None for text nested too deeply
 * and logs the kRefused line. toJson cuts a deeper value off at the limit. The fixture's logged()
 * checks which console lines appeared. TearDown unsets VELMORA_INFO and reloads the main bundle so
 * the overlay from the last test does not carry over into later tests.
 */
#include <filesystem>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/support/VelmoraTest.h"

using platform::Value;

namespace {

std::string nestedArrays(int depth, const std::string& inside = "") {
    // For example, nestedArrays(2, "1") is "[[1]]".
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

const std::string kRefused = "JSON refused as damaged: nested deeper than 256 levels";

class DeepJsonTest : public velmora::test::VelmoraTest {
protected:
    void TearDown() override {
        unsetenv("VELMORA_INFO");
        platform::Bundle::main().reloadForTesting();
        VelmoraTest::TearDown();
    }
};

TEST_F(DeepJsonTest, NestingUpToTheLimitParsesAndDeeperIsRefusedWithAConsoleLine) {
    // An enclosing object counts as a level: one object plus 255 arrays is 256 levels and parses,
    // while one object plus 256 arrays is 257 and is refused. 300 nested objects are refused just
    // as nested arrays are.
    const struct {
        std::string json;
        bool parses;
    } cases[] = {
        {nestedArrays(256), true},
        {nestedArrays(257), false},
        {nestedArrays(28000), false},
        {"{\"a\": " + nestedArrays(255, "1") + "}", true},
        {"{\"a\": " + nestedArrays(256, "1") + "}", false},
        {[] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += "{\"k\":";
             return s + "0" + std::string(300, '}');
         }(),
         false},
    };
    for (const auto& c : cases) {
        platform::DebugConsole::startCapture();
        Value v = Value::fromJson(c.json);
        // The text's size is printed to show which case failed.
        EXPECT_EQ(!v.isNone(), c.parses) << c.json.size();
        EXPECT_EQ(logged(kRefused), !c.parses) << c.json.size();
    }
    // What parses serialises again and reads back the same.
    Value deepest = Value::fromJson(nestedArrays(256, "1"));
    // The deepest text that parses must survive writing and reading back unchanged.
    EXPECT_EQ(Value::fromJson(deepest.toJson()), deepest);
}

TEST_F(DeepJsonTest, AValueBuiltDeeperThanTheLimitSerialisesCutOff) {
    Value v(1);
    // Wrapping 300 times builds 300 array levels around 1, which is 44 more than the limit.
    for (int i = 0; i < 300; ++i) {
        platform::ValueArray wrapper;
        wrapper.push_back(std::move(v));
        v = Value(std::move(wrapper));
    }
    Value back = Value::fromJson(v.toJson());
    ASSERT_TRUE(back.isArray()) << "the cut-off text is still readable";
    int depth = 0;
    // The loop follows each array's first element until it reaches something that is not an array,
    // counting the array levels that survived.
    for (const Value* level = &back; level->isArray(); level = &level->array()->front()) ++depth;
    EXPECT_EQ(depth, 256);
}

TEST_F(DeepJsonTest, DeeplyNestedPreferencesAreDamagedAndRewrittenSmall) {
    const std::string path = home() + "/Preferences.json";
    writeFile(path, "{\"timerDuration\": 5, \"x\": " + nestedArrays(28000) + "}");
    // The file is read by the time standard() returns, since the refusal and damage lines are
    // already logged.
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_TRUE(logged(kRefused));
    EXPECT_TRUE(logged("Preferences.json is damaged"));
    EXPECT_TRUE(defaults.objectForKey("x").isNone());
    defaults.setInteger(4, "timerDuration");
    ASSERT_TRUE(defaults.synchronize());
    // The rewrite keeps only the valid key, so a file of well over 56 KB shrinks below 1000 bytes.
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
}

TEST_F(DeepJsonTest, NestedPreferencesWithinTheLimitAreNotRewrittenMuchBigger) {
    // 200 levels with many small leaves at the bottom: indented, every leaf would sit on a
    // line of 400 blanks.
    std::string leaves;
    // 5000 leaves written as "1,1,...,1" at the deepest level.
    for (int i = 0; i < 5000; ++i) leaves += (i ? ",1" : "1");
    const std::string text = "{\"x\": " + nestedArrays(200, leaves) + "}";
    const std::string path = home() + "/Preferences.json";
    writeFile(path, text);
    auto& defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults.objectForKey("x").isArray());
    ASSERT_TRUE(defaults.synchronize());
    // The rewritten file may be at most twice the size of the text it was read from.
    EXPECT_LE(std::filesystem::file_size(path), 2 * text.size());
    // The file on disk must read back to the same value the defaults hold.
    EXPECT_EQ(Value::fromJson(*platform::FileManager::contentsAtPath(path, platform::UserDefaults::kMaxFileBytes))["x"],
              defaults.objectForKey("x"));
}

TEST_F(DeepJsonTest, ADeeplyNestedSettingsOverlayIsIgnoredAndTheShippedSettingsStay) {
    writeFile(home() + "/info.json", "{\"CFBundleDisplayName\": " + nestedArrays(28000) + "}");
    setenv("VELMORA_INFO", (home() + "/info.json").c_str(), 1);
    platform::Bundle::main().reloadForTesting();
    // The overlay is ignored as a whole, so the display name stays the shipped one.
    EXPECT_EQ(platform::Bundle::main().infoString("CFBundleDisplayName"), "Velmora");
    EXPECT_TRUE(logged(kRefused));
    EXPECT_TRUE(logged("VELMORA_INFO is not a readable JSON object"));
}

}  // namespace
