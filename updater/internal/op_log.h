// System-log lines of the flash layer that begin with the operation's own
// name and the source line, "%s(%d): ...".
#pragma once

#include <syslog.h>

#include "core/internal/log.h"

#define UPDT_LOG_OP(fmt, ...) UPDT_LOG_OP_AS(__func__, fmt __VA_OPT__(, ) __VA_ARGS__)

// The same on behalf of the public operation op, for the helper that
// does its work.
#define UPDT_LOG_OP_AS(op, fmt, ...) \
    syslog(LOG_ERR, "%s(%d): " fmt, op, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
