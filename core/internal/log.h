// System-log lines and error-state shorthands shared by every module.
#pragma once

#include <cstdarg>
#include <sys/types.h>
#include <syslog.h>

#include "ylib_error.h"

// The one writer of the system log's lines. Names, commands, paths and
// texts from peers reach log lines as they came: a value holding "\n<13>"
// would start a second line of its sender's choosing. The writer formats
// the line and escapes every control character in it ("\n", "\r", "\t",
// "\xHH" for the others), a newline that ends the format aside.
extern "C" void YlibLogWrite(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
extern "C" void YlibLogWriteV(int priority, const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// Every source that logs includes this header, so its syslog calls are the
// writer's. <syslog.h> is in above, so no later include of it sees these.
#define syslog(...) YlibLogWrite(__VA_ARGS__)
#define vsyslog(...) YlibLogWriteV(__VA_ARGS__)

// Every module reads and writes files of 2 GiB and more (copies, logs,
// images) on a 32-bit board: built without 64-bit file offsets
// (_FILE_OFFSET_BITS=64), their opens fail with EOVERFLOW and their size
// checks silently wrap.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

// "%s:%d " prefix: the source file's own name and the line.
#define YLOG_ERR(fmt, ...) \
    syslog(LOG_ERR, "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define YLOG_DEBUG(fmt, ...) \
    syslog(LOG_DEBUG, "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Records the code with this file and line.
#define YLIB_SET_ERR(code) YLIBCErrorSet((code), __FILE_NAME__, __LINE__)

// Argument check written as an assertion: logs the failed condition, sets
// 0x0D00 and leaves the operation with its failure value.
#define YLIB_CHECK_ARG(cond, failure)                                                   \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", __FILE_NAME__,         \
                   __LINE__, #cond, 0);                                                 \
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);                                           \
            return failure;                                                             \
        }                                                                               \
    } while (0)
