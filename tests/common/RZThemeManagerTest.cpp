/*
 * Tests RZThemeManager's 13-entry colour table and the index it keeps under kThemeIndexKey in the
 * user defaults. Setting an index selects its colour and stores the index; an index outside 0 to
 * 12 becomes 0 both in the colour and in the store; a new manager reads the stored index when it
 * is built, with the same fallback.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "common/CommonNames.h"
#include "common/RZThemeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/VelmoraTest.h"

class RZThemeManagerTest : public velmora::test::VelmoraTest {};

TEST_F(RZThemeManagerTest, UnsetIndexGivesThemeZero) {
    RZThemeManager theme;
    // With nothing stored, the manager starts on entry 0.
    EXPECT_EQ(theme.currentThemeColor(), platform::Color::rgba(0.129f, 0.718f, 0.310f));
    EXPECT_EQ(theme.colorArray().size(), 13u);
}

TEST_F(RZThemeManagerTest, EachIndexSelectsItsColourAndIsStored) {
    struct Case {
        std::int64_t index;
        float red, green, blue;
    } cases[] = {
        {0, 0.129f, 0.718f, 0.310f}, {1, 0.805f, 0.0f, 0.017f},    {2, 0.210f, 0.227f, 0.500f},
        {3, 0.923f, 0.765f, 0.007f}, {4, 0.879f, 0.846f, 0.011f},  {5, 0.460f, 0.685f, 0.990f},
        {6, 0.875f, 0.240f, 0.810f}, {7, 0.536f, 0.243f, 0.580f},  {8, 0.298f, 0.078f, 0.659f},
        {9, 0.898f, 0.324f, 0.230f}, {10, 0.291f, 0.399f, 0.213f}, {11, 0.778f, 0.495f, 0.174f},
        {12, 0.0f, 0.0f, 0.0f},
    };
    RZThemeManager theme;
    // The case table must cover the whole colour array, so no entry goes unchecked.
    ASSERT_EQ(theme.colorArray().size(), std::size(cases));
    for (const auto& c : cases) {
        const auto colour = platform::Color::rgba(c.red, c.green, c.blue, 1.0f);
        EXPECT_EQ(theme.colorArray()[static_cast<size_t>(c.index)], colour) << c.index;
        theme.setCurrentThemeIndex(c.index);
        EXPECT_EQ(theme.currentThemeColor(), colour) << c.index;
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kThemeIndexKey), c.index) << c.index;
    }
}

TEST_F(RZThemeManagerTest, IndicesOutsideTheTableBecomeZeroAndAreStored) {
    RZThemeManager theme;
    for (std::int64_t index : {13, 100, -1}) {
        // Starting from 12 each time makes the fall back to 0 a real change the checks can see.
        theme.setCurrentThemeIndex(12);
        theme.setCurrentThemeIndex(index);
        EXPECT_EQ(theme.currentThemeColor(), platform::Color::rgba(0.129f, 0.718f, 0.310f, 1.0f)) << index;
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kThemeIndexKey), 0) << index;
    }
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
    // An out-of-range index already stored is handled at construction, not only in the setter.
    platform::UserDefaults::standard().setInteger(40, kThemeIndexKey);
    RZThemeManager theme;
    EXPECT_EQ(theme.currentThemeColor(), platform::Color::rgba(0.129f, 0.718f, 0.310f, 1.0f));
}

TEST_F(RZThemeManagerTest, SharedInstanceIsOneObject) {
    EXPECT_EQ(&RZThemeManager::shareRZThemeManager(), &RZThemeManager::shareRZThemeManager());
}
