#pragma once

// The notification names that settings owns. Each is spelled here only; everything else uses the
// name. The probe interval and sound keys settings writes are common's (common/CommonNames.h),
// as the main screen reads them too.

// Notification, no object: posting it closes an open share panel. Nothing in the application
// posts it.
inline constexpr const char* kHideShareViewNotification = "kHideShareViewNotification";
