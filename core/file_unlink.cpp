/*
 * Removes a name with unlink and passes on its 0 or -1, with errno telling the cause.
 */
#include <unistd.h>

#include "ylib_file.h"

extern "C" int YLIBCFileUnlink(const char *szPath)
{
    return unlink(szPath);
}
