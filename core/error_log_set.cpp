#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "core/internal/log.h"
#include "ylib_error.h"

extern "C" int YLIBCErrorLogSet(const char *szPath, const char *szText)
{
    if (szPath == nullptr || szText == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Created 0644 whatever the caller's umask: a log that others could
    // write would let them put lines into the update's record.
    const int fd = open(szPath, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    std::unique_ptr<FILE, decltype(&fclose)> fp(fd < 0 ? nullptr : fdopen(fd, "a+"), &fclose);
    if (!fp) {
        if (fd >= 0) close(fd);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // fputs, not fprintf: the text may hold "%" and is written as it stands.
    if (fputs(szText, fp.get()) == EOF || fputc('\n', fp.get()) == EOF) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (fflush(fp.get()) != 0 || fsync(fileno(fp.get())) != 0) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (fclose(fp.release()) != 0) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
