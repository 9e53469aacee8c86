#pragma once

// Makes the settings screen and its three pickers known to storyboards by class name. Runs
// before the first storyboard loads; running it again changes nothing.
void registerSettingsClasses();
