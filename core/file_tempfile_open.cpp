/*
 * Creates a unique temporary file and returns it as a stream for writing. The template must be a
 * writable buffer ending in XXXXXX, as mkostemp puts the real name into it; closing and removing
 * the file is left to the caller.
 */
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" FILE *YLIBCFileTempfileOpen(char *szTemplate)
{
    if (szTemplate == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        // No stream has taken over the descriptor, so both it and the new file must go here.
        close(fd);
        unlink(szTemplate);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    return fp;
}
