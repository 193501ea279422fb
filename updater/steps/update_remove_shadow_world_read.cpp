#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateRemoveShadowWorldRead(void)
{
    for (const char *path : {"/usr/zelk/etc/private/smbpasswd", "/etc/shadow"}) {
        // The mode is changed on the file that was opened, never through a
        // link to some other file.
        const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Password hashes are no one else's to read.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07) != 0 &&
            fchmod(fd, st.st_mode & 07777 & ~mode_t{07}) != 0)
            STEP_LOG("fchmod [%s] failed, %m", path);
        close(fd);
    }
    STEP_LOG("%s", "UpdateRemoveShadowWorldRead");
    return 0;
}
