#include "core/internal/firmware_steady.h"

#include <mutex>

namespace ylib {

namespace {

std::mutex gLock;
int gDepth = 0;
unsigned gScope = 0;
unsigned gLast = 0;

}  // namespace

FirmwareSteady::FirmwareSteady()
{
    const std::lock_guard<std::mutex> hold(gLock);
    if (gDepth++ == 0) {
        // Never 0, never the number of a scope that ended.
        if (++gLast == 0) ++gLast;
        gScope = gLast;
    }
}

FirmwareSteady::~FirmwareSteady()
{
    const std::lock_guard<std::mutex> hold(gLock);
    if (--gDepth == 0) gScope = 0;
}

unsigned FirmwareSteady::Current()
{
    const std::lock_guard<std::mutex> hold(gLock);
    return gScope;
}

}  // namespace ylib
