#include "zelk_ea.h"

#include <fcntl.h>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "shares/internal/ea_side.h"

// O_NONBLOCK: a FIFO planted under a companion's name never blocks the check.
extern "C" int BlEAIsADFile(const char *szPath)
{
    if (!szPath)
        return 0;
    ylib::UniqueFd fd(open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    unsigned char magic[4];
    if (!fd.Valid() || ylib::ReadFull(fd.Get(), magic, sizeof magic) != sizeof magic)
        return 0;
    return zelk::ea::GetBe32(magic) == ZELK_EAS_MAGIC ? 1 : 0;
}
