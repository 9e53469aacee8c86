#pragma once

// The user-defaults keys that app owns. Each is spelled here only; everything else uses the name.

// User defaults, boolean: the first launch has written its defaults (the alert sound "alert1").
inline constexpr const char* kFirstUseKey = "com.velmora.firstuse";
