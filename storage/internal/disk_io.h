// What the disk operations share: the size query of a block device, the
// first line of a small sysfs or progress file, and the names of a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/owned_containers.h"
#include "zelk_disk.h"

namespace ylib::extvol {
struct MountLineTable;
}
namespace ylib::fs {
class MountTableSnapshot;
}
namespace ylib::usb {
struct ListedDevices;
}

namespace ylib::disk {

// The device opened read-only and asked its size in bytes.
struct DeviceSize {
    enum Step { kOk, kOpenFailed, kQueryFailed } step = kOpenFailed;
    int error = 0; // errno of the failed step
    unsigned long long bytes = 0;
};
DeviceSize QueryDeviceSize(const char *szDevPath);
// A size that another reader asked of the device (an array's, read with its
// other records) kept for QueryDeviceSize while a cache is in charge.
void NoteDeviceSize(const char *szDevPath, unsigned long long bytes);

// The device opened read-only (close-on-exec). While a cache is in charge,
// a device found missing is not looked for again: errno is ENOENT as then.
UniqueFd OpenDevice(const char *szDevPath);

// The device open read-only, for requests and positioned reads only (its
// offset is shared): -1 with errno when it does not open. While a cache is
// in charge the cache holds the descriptor open until it goes, so a
// listing opens each disk once for all it asks of it (is it still plugged
// in, is a card reader's slot empty, its size, its first sector); without
// one it is opened into own.
int HeldDevice(const char *szDevPath, UniqueFd &own);

// Whether the device opens read-only (errno set when not), as HeldDevice
// opens it.
bool DeviceOpens(const char *szDevPath);

// A file of ours that may lie in /tmp, opened as shared::OpenOwn opens it:
// invalid with errno when it cannot be had. While a cache
// is in charge a file found missing (ENOENT) is not looked for again: the
// hot-plug state files, the card reader file and the USB ID list are asked
// for once per disk, and most boards have none of them.
UniqueFd OpenOwnFile(const char *path, int flags);
// The same question for a reader that opens the file its own way: true
// when a cache in charge already found it missing (errno ENOENT); a reader
// that finds it missing tells the cache with NoteMissingFile.
bool KnownMissingFile(const char *path);
void NoteMissingFile(const char *path);

// While one lives on a thread, a device's size and its first sector are read
// from the device once, and so is the text of each hot-plug table and
// postfix map and of the USB device list (and, beside a mount table
// snapshot, the table's lines): a
// listing asks about each disk several times, and none of these changes
// while it runs. Only answers that worked are kept, so a
// failure is met, logged and reported each time as without it. One made
// inside another leaves the outer one in charge.
class DiskReadCache {
public:
    DiskReadCache();
    ~DiskReadCache();
    DiskReadCache(const DiskReadCache &) = delete;
    DiskReadCache &operator=(const DiskReadCache &) = delete;

    using Sector = std::array<unsigned char, ZELK_DISK_SECTOR_SIZE>;
    // The cache in charge on this thread; NULL without one.
    static DiskReadCache *Current();

    std::map<std::string, unsigned long long, std::less<>> sizes;
    std::map<std::string, Sector, std::less<>> firstSectors;
    std::map<std::string, std::string, std::less<>> tableTexts;
    // Each postfix map's pairs as the pair reader takes them (see
    // ZELKDiskGUIDGetPostfixNumber).
    std::map<std::string, SzHashPtr, std::less<>> postfixPairs;
    // The mount table's lines and their index by disk, made once (see
    // extvol::MountLinesRead).
    std::shared_ptr<const extvol::MountLineTable> mountLines;
    // The kernel's USB device list, read and parsed once (see
    // ZELKUSBDevGetInfo): each USB disk of a listing is looked up in it.
    std::shared_ptr<const usb::ListedDevices> usbDevices;
    // Whether the share map was there when first asked: each USB partition
    // looks its share up in it, and most appliances have none.
    std::optional<bool> shareMapThere;
    // Devices whose open found no such node: the array and size questions
    // both open a volume's device, and the answer is the same.
    std::set<std::string, std::less<>> missingDevices;
    // Devices held open (see HeldDevice).
    std::map<std::string, UniqueFd, std::less<>> heldDevices;
    // Files found missing (see OpenOwnFile).
    std::set<std::string, std::less<>> missingFiles;
    // Whether the mount table snapshot that was in charge when this cache
    // was made still is: only its lines may be kept here. A snapshot made
    // later, inside the cache's life, is another reading of the table.
    bool UnderItsSnapshot() const;

private:
    bool inCharge_ = false;
    const fs::MountTableSnapshot *mounts_ = nullptr;
};

// Moves an answer into one of the cache's maps (none: no cache in charge)
// under a key it does not hold yet and hands back the kept answer; one that
// cannot be kept (no memory) stays the caller's, in value, and the next
// question makes it again.
template <typename Value>
Value &KeepAnswer(std::map<std::string, Value, std::less<>> *kept, const char *key, Value &value)
{
    if (kept != nullptr) {
        try {
            return kept->emplace(key, std::move(value)).first->second;
        } catch (const std::bad_alloc &) {
        }
    }
    return value;
}

// The first line of a file, at most maxChars characters (the newline kept
// when it fits); nothing when the file cannot be opened or holds nothing.
std::optional<std::string> FirstLine(const std::string &path, std::size_t maxChars);
// The same from a stream already open (closed by the caller).
std::optional<std::string> FirstLine(std::FILE *fp, std::size_t maxChars);
// The same from a descriptor already open, read from its start with
// positioned reads and no stream buffer: a listing reads several small
// sysfs files for each array. Nothing also when a read fails.
std::optional<std::string> FirstLine(int fd, std::size_t maxChars);

// The text after the last "/" (all of it when there is none).
std::string_view BaseName(std::string_view path);

// "/dev/<name>" for a name, the path itself when it begins "/dev/".
std::string DevicePathOf(std::string_view nameOrPath);

// Formats into the caller's buffer; false (nothing usable) when it does not fit.
bool FormatInto(char *buf, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace ylib::disk
