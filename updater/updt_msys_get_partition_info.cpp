#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "updater/internal/msys_flash.h"
#include "updater/internal/op_log.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

extern "C" int UPDTMSysGetPartitionInfo(FISENTRY *pEntries)
{
    // Every one of the 8 entries takes the name of its board row.
    bool named = updt::MsysRows() == UPDT_MSYS_PARTITIONS;
    for (int i = 0; named && i < UPDT_MSYS_PARTITIONS; ++i)
        named = gPatchInfo[i].part != nullptr;
    if (pEntries == nullptr || !named) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    ylib::UniqueFd fd(::open(UPDT_MSYS_DEVICE, O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
        UPDT_LOG_OP("fail to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    uint32_t layout[2 * UPDT_MSYS_PARTITIONS] = {}; // {length, data length} per partition
    if (::ioctl(fd.Get(), ZELK_MTD_MSYS_GET_LAYOUT, layout) != 0) {
        UPDT_LOG_OP("fail to get partition information, errno = %d", errno);
        return -1;
    }
    FISENTRY entries[UPDT_MSYS_PARTITIONS];
    std::memset(entries, 0, sizeof entries);
    uint64_t address = 0;
    for (int i = 0; i < UPDT_MSYS_PARTITIONS; ++i) {
        // The partitions lie back to back from the start of the flash; an
        // address past 32 bits is no layout of this flash.
        if (address > UINT32_MAX) {
            UPDT_LOG_OP("fail to get partition information, errno = %d", EOVERFLOW);
            return -1;
        }
        FISENTRY &entry = entries[i];
        std::strncpy(entry.name, gPatchInfo[i].part, sizeof entry.name - 1);
        entry.flash_base = static_cast<uint32_t>(address);
        entry.size = layout[2 * i];
        entry.data_length = layout[2 * i + 1];
        address += entry.size;
    }
    std::memcpy(pEntries, entries, sizeof entries);
    return UPDT_MSYS_PARTITIONS;
}
