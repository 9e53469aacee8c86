#include "platform/foundation/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void checkFailed(const char* condition, const char* file, int line) {
    // Straight to standard error: the process is about to stop, nothing may buffer it.
    std::fprintf(stderr, "velmora: check failed: %s at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
