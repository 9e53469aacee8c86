#pragma once

// Hears how a game on the game screen ended.
class TesselNumberTileGameProtocol {
public:
    TesselNumberTileGameProtocol() = default;
    virtual ~TesselNumberTileGameProtocol();
    TesselNumberTileGameProtocol(const TesselNumberTileGameProtocol&) = delete;
    TesselNumberTileGameProtocol& operator=(const TesselNumberTileGameProtocol&) = delete;

    virtual void gameFinishedWithVictory(bool didWin, long score) = 0;
};
