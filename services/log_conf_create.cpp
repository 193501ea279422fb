/*
 * Writes the log configuration with a default file and maximum size for each prefix. The file is
 * opened, locked, filled, synced and unlocked in that order, so that other processes using the
 * same lock do not meet a half-written one.
 */
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogConfCreate(void)
{
    using namespace ylib::eventlog;
    // The open retries and the lock tries share one count.
    int tries = 0;
    ylib::UniqueFd fd(::open(ZELK_LOG_CONF, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    while (!fd.Valid() && tries < kRetries) {
        ++tries;
        sleep(1);
        fd.Reset(::open(ZELK_LOG_CONF, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }
    if (!fd.Valid()) {
        syslog(LOG_ERR, "open file lock failed");
        return -1;
    }
    // Neither the open above nor fdopen with "w" truncates, so the content is untouched until the
    // lock is held.
    ylib::UniqueFile fp(fdopen(fd.Get(), "w"));
    if (!fp) {
        syslog(LOG_ERR, "Failed to transfer file description into fd");
        return -1;
    }
    const int raw = fd.Release();  // the stream owns it now
    // If the open used up the shared count, this is the only attempt at the lock.
    bool locked = flock(raw, LOCK_EX | LOCK_NB) == 0;
    while (!locked && tries < kRetries) {
        ++tries;
        locked = flock(raw, LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked) {
        syslog(LOG_ERR, "log file lock failed");
        return -1;
    }
    static const char *const kPrefixes[] = {"sys", "man", "conn", "bkp", "copy", "netbkp", "sur"};
    static const char *const kFiles[] = {ZELK_LOG_SYS_FILE,  ZELK_LOG_MAN_FILE,
                                         ZELK_LOG_CONN_FILE, ZELK_LOG_BKP_FILE,
                                         ZELK_LOG_COPY_FILE, ZELK_LOG_NETBKP_FILE,
                                         ZELK_LOG_SUR_FILE};
    bool ok = true;
    // The two arrays are paired by index, so a new prefix needs its file at the same place. "sys"
    // gives the keys syslogfile and syslogfilesize_MAX, the latter with "65536".
    for (std::size_t i = 0; ok && i < sizeof kPrefixes / sizeof kPrefixes[0]; ++i) {
        ok = std::fprintf(fp.Get(), "%slogfile\t=\t\"%s\"\n", kPrefixes[i], kFiles[i]) > 0 &&
             std::fprintf(fp.Get(), "%slogfilesize_MAX\t=\t\"%d\"\n", kPrefixes[i], 65536) > 0;
    }
    // fflush hands the stream's buffer to the kernel and only then can fsync bring it to the disk;
    // both must come before the unlock.
    ok = ok && std::fflush(fp.Get()) == 0 && fsync(raw) == 0;
    flock(raw, LOCK_UN);
    // Close comes first in the condition so that it also runs after a failed write.
    return fp.Close() && ok ? 0 : -1;
}
