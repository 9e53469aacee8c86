#pragma once

// Makes the server-selection screen and its cell and tile known to storyboards and nibs by
// class name. Runs before the first storyboard loads; running it again changes nothing.
void registerServerListClasses();
