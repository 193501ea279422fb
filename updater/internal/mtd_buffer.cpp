#include "updater/internal/mtd_buffer.h"

#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater/internal/user_message.h"
#include "updt_report.h"

namespace updt {

namespace {
constexpr long kSysMtdBuffer = 405;
}

int CallMtdBuffer(long arg)
{
    if (::syscall(kSysMtdBuffer, arg) == 0)
        return 0;
    int err = errno;
    YLOG_ERR("fail to malloc mtd driver buffer, error = %d, %s", err, std::strerror(err));
    // A kernel without the call has no buffer to look after.
    if (err == ENOSYS)
        return 0;
    SetUserMessage(UPDT_MSG_REBOOT);
    return -1;
}

} // namespace updt
