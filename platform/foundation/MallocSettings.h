#pragma once

namespace platform {

// Sets glibc's malloc up for this program; called first thing in main, before any thread starts.
// One heap for every thread: replies are parsed off the main thread, and what a thread frees in
// a heap of its own is lost to the others (3 MB more at the peak of a 10,000-row leaderboard).
// Small blocks are not kept aside unmerged when freed ("fast bins"): with one heap, the main
// thread's next large request would otherwise merge and sort everything a parser had just
// freed: stalls of 80 to 95 ms when a 100,000-row list arrives.
void applyMallocSettings();

}  // namespace platform
