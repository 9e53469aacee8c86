#pragma once

// VELMORA_CHECK(condition): an assumption the code relies on where a broken one would corrupt
// state without a sound: a main-thread-only call from another thread, an index out of range, a
// state machine in a state it cannot be in. Debug and sanitizer builds stop at once, naming
// the condition and its place; other builds compile the check away (it is not evaluated).
// Outside input never reaches a check: bad input has its own clear outcome.

namespace platform {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

#ifdef VELMORA_CHECKS
inline constexpr bool kChecksActive = true;
#else
inline constexpr bool kChecksActive = false;
#endif

}  // namespace platform

#ifdef VELMORA_CHECKS
#define VELMORA_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::platform::checkFailed(#condition, __FILE__, __LINE__))
#else
#define VELMORA_CHECK(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
