#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

// Makes the game screen for the main screen's game button: dimension, winning value, background
// colour, score box, move buttons, swipes. The main screen holds one
// (ViewController::setGameScreenFactory); the game folder makes it (gameScreenFactory() in
// game/GameClasses.h) and start-up hands it over, so monitor includes nothing of the game.
using GameScreenFactory = std::function<std::shared_ptr<platform::ViewController>(
    int dimension, int winThreshold, platform::Color backgroundColor, bool scoreModule, bool buttonControls,
    bool swipeControls)>;
