#pragma once

#include "monitor/GameScreenFactory.h"

// The factory start-up hands to the main screen. With the stand-in answer "RandomSeed" set,
// the games it makes draw their spawns from a generator seeded with it, so a run can be
// replayed.
GameScreenFactory gameScreenFactory();
