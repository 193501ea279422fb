// Log lines of the migration steps. The steps name their library
// ("updater_lib") in the "%s:%d" prefix instead of their file, so one
// search of the system log finds every step's line; the fan-type module
// names its own source the same way.
#pragma once

#include <syslog.h>

#include "core/internal/log.h"

#define STEP_LOG(fmt, ...) \
    syslog(LOG_ERR, "%s:%d " fmt, "updater_lib", __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define FAN_LOG(fmt, ...)                                                              \
    syslog(LOG_ERR, "%s:%d " fmt, "external/external_fan_type_check",                  \
           __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// The closing line most steps write: the step's name and its result.
#define STEP_LOG_ERR_EQ(name, result) STEP_LOG("%s, err=%d", name, result)
#define STEP_LOG_ERR_COLON(name, result) STEP_LOG("%s, err: %d", name, result)
