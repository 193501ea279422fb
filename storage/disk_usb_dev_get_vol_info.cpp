/*
 * Fills a record about the volume on a USB disk: its share name and path, its display name and its
 * status. The lines that VolInfoStart hands back steer the work. Without a line for the disk a
 * display name is worked out from its device name; with one, the mount point yields the share and
 * the volume number, and VolInfoFromLine adds its part last. The share name comes from the first
 * source that answers: the share map, a word in the mount point, or ZELKUSBBkpIsDevBkpDisk.
 */
#include "zelk_external_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/ext_volume.h"
#include "storage/internal/usb_text.h"
#include "zelk_disk.h"

namespace {

constexpr std::string_view kUsbVolPrefix = "/volumeUSB";

// The volume number after "/volumeUSB" in the mount point; -1 without one.
int UsbVolNumber(std::string_view point)
{
    const std::size_t at = point.find(kUsbVolPrefix);
    if (at == std::string_view::npos)
        return -1;
    std::string_view digits = point.substr(at + kUsbVolPrefix.size());
    digits = digits.substr(0, digits.find('/'));
    // Nine digits always fit an int, so atoi cannot overflow. "/volumeUSB12/usbshare" gives 12;
    // "/volumeUSB/x" (no digits) and "/volumeUSB1a" give -1.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    return std::atoi(std::string(digits).c_str());
}

void UsbVolShareName(const char *szName, const std::string &point, EXT_DISK_VOL_INFO *pInfo)
{
    using ylib::usb::CopyBounded;
    // A mapped share sets both name and path. The two branches that search for a word set the name
    // only and leave the path as the caller wrote it.
    if (auto share = ylib::extvol::MappedShareGet(ZELK_USB_GUID_TABLE, szName, point)) {
        CopyBounded(pInfo->szShareName, sizeof pInfo->szShareName, share->szName);
        CopyBounded(pInfo->szSharePath, sizeof pInfo->szSharePath, share->szPath);
        return;
    }
    std::size_t at = point.find("usbshare");
    if (at != std::string::npos) {
        // "/volumeUSB2/usbshare" is usbshare2: the last digit of the volume
        // number stands two places before the word.
        std::string name = point.substr(at);
        // In the example at is 12, so point[10], the '2', is appended. The test keeps the index
        // from wrapping when the word stands at the very start.
        if (at >= 2)
            name += point[at - 2];
        CopyBounded(pInfo->szShareName, sizeof pInfo->szShareName, name);
        return;
    }
    at = point.find("usbbackup");
    if (at != std::string::npos) {
        CopyBounded(pInfo->szShareName, sizeof pInfo->szShareName, point.substr(at));
        return;
    }
    unsigned char sector[ZELK_DISK_SECTOR_SIZE];
    int fsId = -1;
    const bool backup = ZELKUSBBkpIsDevBkpDisk(szName, sector, &fsId) == 0;
    const std::string word = backup ? "usbbackup" : "usbshare";
    std::string name = word;
    // For "/volumeUSB3" on a disk that is not a backup disk, index 10 holds '3': the name is
    // "usbshare3" and the path "/volumeUSB3/usbshare". A backup disk gets "usbbackup" without a
    // digit.
    if (!backup && point.size() > kUsbVolPrefix.size())
        name += point[kUsbVolPrefix.size()];
    CopyBounded(pInfo->szShareName, sizeof pInfo->szShareName, name);
    CopyBounded(pInfo->szSharePath, sizeof pInfo->szSharePath, point + "/" + word);
}

// "USB Disk " and the postfix number, or a crashed disk.
void UsbVolUnmountedName(const char *szName, EXT_DISK_VOL_INFO *pInfo)
{
    int number = -1;
    bool found;
    {
        // The inner block ends the keeper's life right after the lookup, before the result is
        // acted on.
        ylib::ErrorStateKeeper keep;
        found = ZELKDiskDevGetPostfixNumber(szName, &number, ZELK_PORT_USB) == 0;
    }
    if (found) {
        ylib::extvol::DisplayNameSet(pInfo->szDisplayName, sizeof pInfo->szDisplayName,
                                     "USB Disk ", number);
        return;
    }
    YLOG_ERR("Dev:%s cannot find PostfixNumber.\n", szName);
    ylib::usb::CopyBounded(pInfo->szDisplayName, sizeof pInfo->szDisplayName, "USB Crashed disk");
    pInfo->status = EXT_DISK_STATUS_CRASHED;
}

} // namespace

extern "C" int ZELKDiskUSBDevGetVolInfo(const char *szName, EXT_DISK_VOL_INFO *pInfo)
{
    using ylib::usb::CopyBounded;
    if (!szName || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto lines = ylib::extvol::VolInfoStart(szName, pInfo);
    if (!lines) {
        syslog(LOG_ERR, "%s(%d): Failed to open %s. (errno = %d)\n", "ZELKDiskUSBDevGetVolInfo",
               __LINE__, "/proc/mounts", errno);
        return -1;
    }
    const ylib::extvol::MountLine *line = ylib::extvol::FirstLineOfDisk(*lines, szName);
    if (!line) {
        // A disk that is not mounted is a success with a name, not an error.
        UsbVolUnmountedName(szName, pInfo);
        return 0;
    }
    // Must come before UsbVolShareName, which replaces this path in some of its branches and
    // otherwise relies on it.
    CopyBounded(pInfo->szSharePath, sizeof pInfo->szSharePath, line->point);
    UsbVolShareName(szName, line->point, pInfo);
    const int volume = UsbVolNumber(line->point);
    if (volume >= 0)
        ylib::extvol::DisplayNameSet(pInfo->szDisplayName, sizeof pInfo->szDisplayName,
                                     "USB Disk ", volume);
    else
        UsbVolUnmountedName(szName, pInfo);
    ylib::extvol::VolInfoFromLine(*line, pInfo);
    return 0;
}
