#pragma once

// The user-defaults keys and notification names that monitor owns: those the main screen uses,
// which the folders above it (leaderboard, game) share with it. Each is spelled here only;
// everything else uses the name.

// User defaults: the player's identity, written by the name screen (leaderboard) after
// "didFinishSetServerName" is posted; read by the main screen's game button and by the game
// screen's uploads. The server is the region name, one blank, the server name.
inline constexpr const char* kServerKey = "com.velmora.server";
// User defaults: the character name exactly as typed.
inline constexpr const char* kNickKey = "com.velmora.nick";

// Notification, no object: a probe cycle found an open server; the main screen starts the tone.
inline constexpr const char* kConnectedNotification = "connectednoti";
// Notification, no object: the name screen accepted a name; the main screen opens the game.
inline constexpr const char* kDidFinishSetServerNameNotification = "didFinishSetServerName";
