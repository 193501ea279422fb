// Steps that several MTD operations share: checking the path and opening the
// partition, and reading the range that covers all of it. Failures are
// logged with the calling operation's name and line.
#pragma once

#include <mtd/mtd-user.h>

#include "core/internal/fd.h"

namespace updt {

// Opens the device read-only. Logs "<op>(<line>): parameter error" for a
// NULL path, "<op>(<line>): fail to open mtd device, errno = <n>" otherwise.
ylib::UniqueFd OpenMtdToRead(const char *szOp, int line, const char *szDevice);

// Opens the device read-write. Logs "<op>(<line>): parameter error" for a
// NULL path, "<op>(<line>): fail to open mtd device <path>, errno = <n>".
ylib::UniqueFd OpenMtdForRequest(const char *szOp, int line, const char *szDevice);

// Opens the device read-write and reads the range {0, size} of the whole
// partition (MEMGETINFO); a failure of that logs
// "<op>(<line>): Could not get MTD device info for <path>, errno = <n>".
ylib::UniqueFd OpenWholePartition(const char *szOp, int line, const char *szDevice,
                                  erase_info_user *pRange);

} // namespace updt
