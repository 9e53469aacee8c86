#pragma once

// Hears how a game on the game screen ended.
class TesselNumberTileGameProtocol {
public:
    virtual ~TesselNumberTileGameProtocol();

    virtual void gameFinishedWithVictory(bool didWin, long score) = 0;
};
