#include <gtest/gtest.h>

#include "common/RZThemeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/VelmoraTest.h"

class RZThemeManagerTest : public velmora::test::VelmoraTest {};

TEST_F(RZThemeManagerTest, UnsetIndexGivesThemeZero) {
    RZThemeManager theme;
    EXPECT_EQ(theme.currentThemeColor(), platform::Color::rgba(0.129f, 0.718f, 0.310f));
    EXPECT_EQ(theme.colorArray().size(), 13u);
}

TEST_F(RZThemeManagerTest, IndicesOutsideTheTableBecomeZeroAndAreStored) {
    struct Case {
        std::int64_t index, stored;
    } cases[] = {{12, 12}, {13, 0}, {100, 0}, {-1, 0}, {5, 5}, {0, 0}};
    RZThemeManager theme;
    for (const auto& c : cases) {
        theme.setCurrentThemeIndex(c.index);
        EXPECT_EQ(theme.currentThemeColor(), theme.colorArray()[c.stored]) << c.index;
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey("themeIndex"), c.stored) << c.index;
    }
    theme.setCurrentThemeIndex(12);
    EXPECT_EQ(theme.currentThemeColor(), platform::Color::rgba(0, 0, 0));
}

TEST_F(RZThemeManagerTest, ANewProcessComesUpWithTheFlushedTheme) {
    RZThemeManager first;
    first.setCurrentThemeIndex(9);
    // A new process: a fresh store read from disk, a fresh service.
    platform::UserDefaults::resetStandardForTesting();
    RZThemeManager second;
    EXPECT_EQ(second.currentThemeColor(), platform::Color::rgba(0.898f, 0.324f, 0.230f));
}

TEST_F(RZThemeManagerTest, StoredIndexOutOfRangeFallsBackToThemeZero) {
    platform::UserDefaults::standard().setInteger(40, "themeIndex");
    RZThemeManager theme;
    EXPECT_EQ(theme.currentThemeColor(), theme.colorArray()[0]);
}

TEST_F(RZThemeManagerTest, SharedInstanceIsOneObject) {
    EXPECT_EQ(&RZThemeManager::shareRZThemeManager(), &RZThemeManager::shareRZThemeManager());
}
