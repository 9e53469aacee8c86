/*
 * Provides the factory that builds number-tile game screens from the options the caller passes. If
 * the settings answer "RandomSeed" holds a number, a seeded random source is first installed
 * through TesselNumberTileGameViewController::setRandomSource, before the factory is returned.
 */
#include "game/GameClasses.h"

#include <cstdint>
#include <random>

#include "game/TesselNumberTileGameViewController.h"
#include "platform/sdk/StandInSettings.h"

namespace {

// Uniform draws below a bound from a seeded generator, without modulo bias.
TesselGameModel::RandomSource seededRandomSource(std::uint64_t seed) {
    // The generator is shared, so every copy of the returned function continues one sequence
    // instead of restarting it.
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](unsigned long bound) -> unsigned long {
        if (bound <= 1) return 0;
        // The limit is the largest multiple of bound that fits below UINT64_MAX. Draws at or above
        // it are retried, so each remainder is equally likely. For bound 4, the top four values
        // (2^64-4 up to 2^64-1) are rejected.
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        std::uint64_t draw = (*generator)();
        while (draw >= limit) draw = (*generator)();
        return static_cast<unsigned long>(draw % bound);
    };
}

}  // namespace

GameScreenFactory gameScreenFactory() {
    // A missing or non-numeric answer leaves the random source as it was.
    const auto seed = platform::StandInSettings::answer("RandomSeed");
    if (seed.isNumber()) {
        TesselNumberTileGameViewController::setRandomSource(
            seededRandomSource(static_cast<std::uint64_t>(seed.integerValue())));
    }
    // The screen's options are forwarded unchanged, except that dimension and winThreshold are
    // converted to unsigned long.
    return [](int dimension, int winThreshold, platform::Color backgroundColor, bool scoreModule, bool buttonControls,
              bool swipeControls) -> std::shared_ptr<platform::ViewController> {
        return TesselNumberTileGameViewController::numberTileGameWithDimension(
            static_cast<unsigned long>(dimension), static_cast<unsigned long>(winThreshold), backgroundColor,
            scoreModule, buttonControls, swipeControls);
    };
}
