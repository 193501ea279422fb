/*
 * Reads the first line of one of two kernel files, chosen by kind, as a serial number. Once the
 * arguments have passed their checks, each failure leaves an empty text in the buffer.
 */
#include "ylib_volume.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"

extern "C" int ZELKExternalGetSerialNumber(char *szSerial, int cbSize, int kind)
{
    if (!szSerial) {
        syslog(LOG_ERR, "%s (%d) szSerial can't be null", __func__, __LINE__);
        return -1;
    }
    if (cbSize <= 0) {
        syslog(LOG_ERR, "%s (%d) cbSize(%d) must be large than 0", __func__, __LINE__, cbSize);
        return -1;
    }
    memset(szSerial, 0, static_cast<size_t>(cbSize));
    const char *path = kind == 0   ? "/proc/sys/kernel/zelk_serial"
                       : kind == 1 ? "/proc/sys/kernel/zelk_custom_serial"
                                   : nullptr;
    if (!path)
        return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte is held back for the zero: cbSize 16 reads at most 15 bytes. A longer serial number
    // is cut and still returns 0.
    ssize_t n = read(fd, szSerial, static_cast<size_t>(cbSize - 1));
    close(fd);
    if (n < 0) {
        szSerial[0] = '\0';
        return -1;
    }
    szSerial[n] = '\0';
    // Without a newline strcspn stops at the zero, so the write stays inside the text.
    szSerial[strcspn(szSerial, "\n")] = '\0';
    return 0;
}
