// System-log lines of the flash layer that begin with the operation's own
// name and the source line, "%s(%d): ...".
#pragma once

#include <syslog.h>

#include "core/internal/log.h"

#define UPDT_LOG_OP(fmt, ...) \
    syslog(LOG_ERR, "%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
