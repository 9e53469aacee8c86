#pragma once

// The user-defaults keys and notification names that common owns, and those that folders side by
// side share (settings writes the probe interval, monitor reads it): a name lives in the lowest
// folder that uses it. Each is spelled here only; everything else uses the name.

// User defaults: the theme index, 0 to 12 (RZThemeManager; read by the main and settings screens).
inline constexpr const char* kThemeIndexKey = "themeIndex";
// User defaults: the alert sound, "alert<n>" or empty for none (RZPlayer; the sound picker writes
// it, start-up sets "alert1" on the first launch).
inline constexpr const char* kAlertSoundKey = "alertSound";
// User defaults: the probe interval in seconds (the interval picker writes it; the main and
// settings screens read it).
inline constexpr const char* kTimerDurationKey = "timerDuration";

// Notification, object: the new probe interval in whole seconds. Posted by the settings screen
// before "timerDuration" holds the new value; observed by the main screen.
inline constexpr const char* kTimerIntervalChangedNotification = "timerIntervalChanged";
// Notification, no object: a preview of the sound player finished playing. Nothing observes it.
inline constexpr const char* kNormalPlayFinishedNotification = "NORMALPLAYFINISHEDNOTI";
