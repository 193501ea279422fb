/*
 * Queues the photo folder for thumbnail and video conversion by writing one "R:" line with the
 * folder's real path to each of two spool files. Without the photo link there is nothing to queue
 * and the step succeeds.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateGenerateNewThumbnails(void)
{
    char target[1024] = "";
    const ssize_t n = readlink("/var/services/photo", target, sizeof target - 1);
    if (n < 0) {
        if (errno == ENOENT) {
            STEP_LOG("Not found /var/services/photo, skip Generate New Thumbnails");
            STEP_LOG_ERR_COLON("UpdateGenerateNewThumbnails", 0);
            return 0;
        }
        STEP_LOG("Fail to readlink, err=%m");
        STEP_LOG_ERR_COLON("UpdateGenerateNewThumbnails", -1);
        return -1;
    }
    // readlink adds no terminator; the size passed above keeps one byte free for it.
    target[n] = '\0';
    const std::string request = std::string("R:") + target + "\n";
    for (const char *queue : {"/var/spool/thumb_create.queue", "/var/spool/flv_create.queue"}) {
        STEP_LOG("Ready write [%s]", queue);
        // O_TRUNC drops requests already in the queue, and O_NOFOLLOW makes the open fail when the
        // queue path is a symbolic link. A queue that cannot be opened is passed over.
        const int fd = open(queue, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            STEP_LOG("Failed to write %s", queue);
        close(fd);
    }
    STEP_LOG_ERR_COLON("UpdateGenerateNewThumbnails", 0);
    return 0;
}
