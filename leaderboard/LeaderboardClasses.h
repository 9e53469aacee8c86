#pragma once

// Makes the identity screens and the leaderboard screen with its row known to storyboards by
// class name. Runs before the first storyboard loads; running it again changes nothing.
void registerLeaderboardClasses();
