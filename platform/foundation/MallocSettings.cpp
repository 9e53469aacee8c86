/*
 * Sets two glibc mallopt options: one arena, fast-bin size zero.
 */
#include "platform/foundation/MallocSettings.h"

#include <malloc.h>

namespace platform {

void applyMallocSettings() {
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MXFAST, 0);
}

}  // namespace platform
