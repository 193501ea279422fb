/*
 * Rewrites one partition of a whole-flash board from a file: size query, erase, copy, then the
 * progress record, each step reached only when the one before it succeeded. The row index picks
 * both the device node and the progress value, so it must be the partition's own number.
 */
#include "updater/internal/msys_flash.h"

#include <algorithm>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/flash_io.h"
#include "updt_flash.h"
#include "updt_report.h"
#include "zelk_mtd.h"

namespace updt {

namespace {

constexpr int kMsysProgressFrom = 65;
constexpr int kProgressStep = 5;

} // namespace

int MsysRows() { return std::clamp(gnPartitions, 0, UPDT_MSYS_PARTITIONS); }

std::string MsysPartitionDevice(int i) { return "/dev/mtd" + std::to_string(i); }

bool MsysRewritePartition(const char *szOp, int i, const char *szPart, const std::string &source)
{
    const std::string device = MsysPartitionDevice(i);
    mtd_info_user info;
    // The size is read before the erase, so a device that cannot be queried keeps its contents.
    if (ZELKMTDGetDeviceInfo(device.c_str(), &info, sizeof info) != 0)
        return false;
    if (ZELKMTDErasePartition(device.c_str()) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDErasePartition() fail", szOp);
        return false;
    }
    syslog(LOG_ERR, "%s(%d): copy [%s] to [%s], bs=%u", szOp, __LINE__, source.c_str(),
           device.c_str(), UPDT_MSYS_BLOCK_SIZE);
    if (!CopyWhole(szOp, source, device, CopyTo::Device, UPDT_MSYS_BLOCK_SIZE, info.size))
        return false;
    // Row 0 records 65 and row 7 records 65 + 5 x 7 = 100.
    UPDTSetProgress(UPDT_STAGE_FLASH, kMsysProgressFrom + kProgressStep * i);
    syslog(LOG_ERR, "%s: Finish updating [%s]", szOp, szPart);
    return true;
}

} // namespace updt
