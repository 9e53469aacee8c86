#pragma once

#include "platform/ui/CairoTypes.h"

namespace platform {

// A new ARGB32 image surface of `width` x `height` pixels, cleared; none when cairo refuses the
// size or memory runs out. Pixels of 2 MB and more lie in memory marked for huge pages, which the
// kernel may back with 2 MB pages: a 640 x 1136 picture then faults in two pieces rather than 710,
// which on a virtual machine takes 0.2 ms instead of 8 to 10. Where huge pages are not offered
// the marking is ignored and the pages are the usual ones.
cairo_surface_t* newImageSurface(int width, int height);

}  // namespace platform
