/*
 * Returns the current file position; seeking by zero does not move it.
 */
#include <unistd.h>

#include "zelk_log.h"

extern "C" off_t ZELKLogOffsetGet(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}
