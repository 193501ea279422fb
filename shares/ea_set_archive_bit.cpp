#include "zelk_ea.h"

#include <fcntl.h>

#include "core/internal/fd.h"
#include "shares/internal/ea_side.h"

extern "C" int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    // O_NONBLOCK: a FIFO among the copied names never holds the caller.
    ylib::UniqueFd fd(open(szPath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return -1;
    return fcntl(fd.Get(), zelk::ea::kFcntlSetArchive, 1);
}
