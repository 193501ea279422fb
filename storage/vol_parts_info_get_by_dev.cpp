/*
 * Fills the record of one external disk: its number, display name, status and size, and one entry
 * for each of its mounts up to a fixed limit. Both entry points run PartsInfoGet and differ in how
 * much of the record is cleared first. The disk's number is settled before the mounts are walked,
 * because share and display names are built from it. PartsShareName picks the share name of each
 * mount, and one PartsBackupTest serves all mounts as well as a disk that has none. A size that
 * cannot be read is only logged, while an unreadable mount list fails the call.
 */
#include "zelk_external_disk.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/ext_volume.h"
#include "storage/internal/usb_text.h"
#include "zelk_disk.h"

namespace {

// The words of one kind of external disk.
struct PartsWords {
    const char *share;      // "usbshare"
    const char *backup;     // "usbbackup"
    const char *volPrefix;  // "/volumeUSB"
    const char *guidTable;
    int portType;
};

const PartsWords kPartsUsbWords = {"usbshare", "usbbackup", "/volumeUSB", ZELK_USB_GUID_TABLE,
                                   ZELK_PORT_USB};
const PartsWords kPartsSataWords = {"satashare", "satabackup", "/volumeSATA",
                                    ZELK_ESATA_GUID_TABLE, ZELK_PORT_ESATA};

// The backup-disk test, made once per call and only when a rule needs it.
class PartsBackupTest {
public:
    explicit PartsBackupTest(const char *szName) : name_(szName) {}
    bool IsBackup()
    {
        // The first call does the work and later ones return the kept answer, so a disk with
        // several mounts is tested once. The keeper holds the error state across the test, since a
        // disk that is not a backup disk is an ordinary result here.
        if (!done_) {
            ylib::ErrorStateKeeper keep;
            unsigned char sector[ZELK_DISK_SECTOR_SIZE];
            backup_ = ZELKUSBBkpIsDevBkpDisk(name_, sector, &fsId_) == 0;
            done_ = true;
        }
        return backup_;
    }
    // Holds -1 until IsBackup has run, so call that first.
    int FsId() const { return fsId_; }

private:
    // The pointer is kept, not the text: the caller's name must outlive this object.
    const char *name_;
    bool done_ = false;
    bool backup_ = false;
    int fsId_ = -1;
};

// Names the share of one mount by the first rule that fits: the share stored for the disk's GUID
// and mount path, the share word in the path, the backup word in the path, and last the backup
// test. The two rules that go by a word in the path set the name alone and leave szSharePath
// empty.
void PartsShareName(const std::string &guid, const PartsWords &words, bool usb, bool cardReader,
                    PartsBackupTest &backup, EXT_DISK_PARTS_INFO *pInfo, EXT_PART_INFO *pPart)
{
    using ylib::usb::CopyBounded;
    const std::string point(pPart->szMountPath);
    if (auto share = ylib::extvol::GuidShareGet(guid, point)) {
        CopyBounded(pPart->szShareName, sizeof pPart->szShareName, share->szName);
        CopyBounded(pPart->szSharePath, sizeof pPart->szSharePath, share->szPath);
        return;
    }
    const std::string shareWord(words.share), backupWord(words.backup);
    std::size_t at = point.find(shareWord);
    if (at != std::string::npos) {
        std::string name;
        // A card reader's name comes from the partition, not from the path: partition 2 gives
        // "sdshare1-2", and partition 0 gives "sdshare1".
        if (cardReader) {
            name = pPart->partNum > 0 ? "sdshare1-" + std::to_string(pPart->partNum) : "sdshare1";
        } else {
            name = point.substr(at);
            // Only the bare word gets the disk's number: with postfixNum 3, "/mnt/usbshare" gives
            // "usbshare3", while "/mnt/usbshare3-1" already ends in a full name and keeps it.
            if (usb && name == shareWord)
                name += std::to_string(pInfo->postfixNum);
        }
        CopyBounded(pPart->szShareName, sizeof pPart->szShareName, name);
        return;
    }
    at = point.find(backupWord);
    if (at != std::string::npos) {
        std::string name = point.substr(at);
        if (usb && name == backupWord)
            name += std::to_string(pInfo->postfixNum);
        CopyBounded(pPart->szShareName, sizeof pPart->szShareName, name);
        return;
    }
    const std::size_t prefix = std::strlen(words.volPrefix);
    // Here the path holds neither word. "/volumeUSB1" has 11 characters and the prefix 10, so the
    // character at index 10 is '1': the name becomes "usbshare1" and the path
    // "/volumeUSB1/usbshare". The size test keeps the index inside the path when nothing follows
    // the prefix.
    if (!backup.IsBackup()) {
        std::string name = shareWord;
        if (point.size() > prefix)
            name += point[prefix];
        CopyBounded(pPart->szShareName, sizeof pPart->szShareName, name);
        CopyBounded(pPart->szSharePath, sizeof pPart->szSharePath, point + "/" + shareWord);
    } else {
        CopyBounded(pPart->szShareName, sizeof pPart->szShareName, backupWord);
        CopyBounded(pPart->szSharePath, sizeof pPart->szSharePath, point + "/" + backupWord);
        // This marks the whole disk, though it was reached through one of its mounts.
        pInfo->isBackupDisk = 1;
    }
}

// The parts record of the disk; with clearAll the whole record is cleared
// first, without it the head and each part as it is filled.
int PartsInfoGet(const char *szName, EXT_DISK_PARTS_INFO *pInfo, int kind, bool clearAll)
{
    using ylib::usb::CopyBounded;
    if (!szName || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool usb = kind == EXT_DISK_KIND_USB;
    const PartsWords &words = usb ? kPartsUsbWords : kPartsSataWords;
    const bool cardReader = DiskIsCardReader(szName) == 1;
    // Without clearAll, the slots past count may still hold old bytes, so a reader must stop at
    // count. The count member has to stay ahead of pShareNames in the struct, because the loop
    // below counts up from the zero written here.
    if (clearAll)
        std::memset(pInfo, 0, sizeof *pInfo);
    else
        std::memset(pInfo, 0, offsetof(EXT_DISK_PARTS_INFO, pShareNames));
    pInfo->postfixNum = -1;
    {
        // The disk's own troubles show in the status, not the error state.
        pInfo->status = ylib::extvol::DiskReadStatus(szName, usb);
        ylib::ErrorStateKeeper keep;
        // The number is set back to -1 on failure, whatever the call may have stored, as the tests
        // below take a negative number for "none". The crashed status then replaces the one read
        // just before.
        if (ZELKDiskDevGetPostfixNumber(szName, &pInfo->postfixNum, words.portType) != 0) {
            pInfo->postfixNum = -1;
            pInfo->status = EXT_DISK_STATUS_CRASHED;
        }
    }
    // "USB Disk 3", "SD Card 1", "External SATA Disk3"; without a number
    // only the words.
    const char *diskWords = !usb ? "External SATA Disk" : cardReader ? "SD Card " : "USB Disk ";
    // A USB card reader is shown as number 1 whatever its postfix is, in step with its "sdshare1"
    // names.
    const int diskNumber = cardReader && usb ? 1 : pInfo->postfixNum;
    if (pInfo->postfixNum < 0) {
        YLOG_ERR("Dev:%s cannot find PostfixNumber.", szName);
        CopyBounded(pInfo->szDisplayName, sizeof pInfo->szDisplayName, diskWords);
    } else {
        ylib::extvol::DisplayNameSet(pInfo->szDisplayName, sizeof pInfo->szDisplayName, diskWords,
                                     diskNumber);
    }

    // A failure here comes after the head has been filled, so on -1 the record can hold a status
    // and a display name but no parts.
    const auto lines = ylib::extvol::MountLinesRead();
    if (!lines) {
        YLOG_ERR("Failed to open %s. (errno = %d)", "/proc/mounts", errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    PartsBackupTest backup(szName);
    // The GUID table once for all the disk's mounts, not once per mount.
    std::string guid;
    bool guidRead = false;
    for (const ylib::extvol::DiskMount &mount : lines->OfDisk(szName)) {
        // Further mounts are dropped without an error; going on would write past the fixed arrays
        // of parts and share names.
        if (pInfo->count >= EXT_DISK_MAX_PARTS)
            break;
        const ylib::extvol::MountLine &line = lines->lines[mount.line];
        const int partNum = mount.partNum;
        EXT_PART_INFO *part = &pInfo->parts[pInfo->count];
        if (!clearAll)
            std::memset(part, 0, sizeof *part);
        // PartsShareName reads partNum and szMountPath from this entry, so both must be filled
        // before it is called.
        part->partNum = partNum;
        CopyBounded(part->szMountPath, sizeof part->szMountPath, line.point);
        CopyBounded(part->szFsType, sizeof part->szFsType, ylib::extvol::ShownFsType(line.type));
        if (!guidRead) {
            guid = ylib::extvol::DiskGuidGet(words.guidTable, szName);
            guidRead = true;
        }
        PartsShareName(guid, words, usb, cardReader, backup, pInfo, part);
        // The pointer leads into this same record, so a plain byte copy of the record would still
        // point at the names of the first one.
        pInfo->pShareNames[pInfo->count] = part->szShareName;
        ylib::extvol::DisplayNameSet(part->szDisplayName, sizeof part->szDisplayName, diskWords,
                                     diskNumber, partNum);
        part->status = ylib::extvol::MountSizesGet(line.point, &part->ullTotalMB, &part->ullUsedMB)
                           ? EXT_DISK_STATUS_NORMAL
                           : EXT_DISK_STATUS_CRASHED;
        // "corrupt" outranks a file system that cannot be measured.
        if (ylib::extvol::OptionsSayCorrupt(line.options))
            part->status = EXT_DISK_STATUS_CORRUPT;
        // Raising count comes last: until then the index refers to the entry being filled.
        part->isPresent = 1;
        ++pInfo->count;
    }
    // With no mounts the loop never asked for the backup test, so it is made here. IsBackup must
    // come before FsId, which has its value from that test.
    if (pInfo->count == 0 && backup.IsBackup()) {
        pInfo->isBackupDisk = 1;
        if (const char *fs = ylib::extvol::FsIdName(backup.FsId()))
            CopyBounded(pInfo->szFsName, sizeof pInfo->szFsName, fs);
    }
    unsigned long long sectors = 0;
    bool sized;
    {
        ylib::ErrorStateKeeper keep;
        sized = ZELKDiskSizeGet(("/dev/" + std::string(szName)).c_str(), &sectors) == 1;
    }
    if (sized) {
        // 2048 sectors make one megabyte, which means units of 512 bytes: 4194304 sectors give
        // 2048. A remainder is dropped.
        pInfo->ullDiskSizeMB = sectors / 2048;
        pInfo->ullReserved = 0;
    } else {
        YLOG_ERR("failed to get disk '%s' size", szName);
    }
    return 0;
}

} // namespace

namespace ylib::extvol {

int PartsInfoGetFilled(const char *szName, EXT_DISK_PARTS_INFO *pInfo, int kind)
{
    return PartsInfoGet(szName, pInfo, kind, false);
}

} // namespace ylib::extvol

extern "C" int ZELKVolPartsInfoGetByDev(const char *szName, EXT_DISK_PARTS_INFO *pInfo, int kind)
{
    return PartsInfoGet(szName, pInfo, kind, true);
}
