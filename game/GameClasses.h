#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

// Makes the game screen for the main screen's game button: dimension, winning value,
// background colour, score box, move buttons, swipes.
using GameScreenFactory = std::function<std::shared_ptr<platform::ViewController>(
    int dimension, int winThreshold, platform::Color backgroundColor, bool scoreModule, bool buttonControls,
    bool swipeControls)>;

// The factory start-up hands to the main screen. With the stand-in answer "RandomSeed" set,
// the games it makes draw their spawns from a generator seeded with it, so a run can be
// replayed.
GameScreenFactory gameScreenFactory();
