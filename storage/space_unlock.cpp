#include "zelk_space.h"

#include <cerrno>
#include <sys/sem.h>

#include "core/internal/log.h"

extern "C" void ZELKSpaceUnlock(int semId)
{
    if (semId < 0) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    // SEM_UNDO here as well: it cancels the undo the lock recorded, so the
    // kernel does not add one more when this process ends.
    sembuf up {};
    up.sem_num = 0;
    up.sem_op = 1;
    up.sem_flg = SEM_UNDO;
    int rc;
    do {
        rc = ::semop(semId, &up, 1);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        YLOG_ERR("semop fail semid %d errno = %m\n", semId);
}
