#pragma once

// The user-defaults keys that game owns (the game screen's). Each is spelled here only;
// everything else uses the name. The identity it uploads with ("com.velmora.server",
// "com.velmora.nick") is monitor's: monitor/MonitorNames.h.

// User defaults, boolean: the rules alert has been shown at the first load.
inline constexpr const char* kGameRuleKey = "com.velmora.gamerule";
// User defaults, decimal text: the best score the service has not accepted yet; the empty text
// once a resend is accepted.
inline constexpr const char* kCacheScoreKey = "com.velmora.cachescore";
// User defaults, decimal text: the best level (highest tile value) not accepted yet; the empty
// text once a resend is accepted.
inline constexpr const char* kCacheLevelKey = "com.velmora.cachelevel";
