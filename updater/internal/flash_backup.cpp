/*
 * Names the files of a flash backup, decides whether a backup folder found on disk can be worked
 * from, and compares a file with a device byte for byte. LoadBackedUpDirectory goes from the live
 * directory to the copy of the partition that holds the directory, decodes the old entries from
 * that copy and then looks for one file per entry. Its lookups depend on BackupFileOf giving the
 * same path that was used when the copies were made. No state is kept between calls.
 */
#include "updater/internal/flash_backup.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "updater/internal/fis_codec.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

namespace updt {

namespace {

constexpr const char *kDirectoryPart = "FIS Directory";
constexpr size_t kCompareChunk = 65536;

} // namespace

std::string BackupBuildDir(const std::string &backupDir)
{
    return backupDir + ".tmp";
}

std::string BackupFileOf(const std::string &backupDir, const FISENTRY &entry)
{
    // The name is taken by its length, not as a C string: an entry named "zImage" gives
    // "<backupDir>/mtd_zImage".
    return backupDir + "/mtd_" + std::string(entry.name, static_cast<size_t>(FisEntryNameLength(entry)));
}

bool BackupDirExists(const std::string &backupDir)
{
    struct stat st;
    return ::lstat(backupDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LoadBackedUpDirectory(const std::string &backupDir, const FISENTRY *pLiveEntries,
                           int nLiveEntries, std::vector<FISENTRY> &oldEntries)
{
    oldEntries.clear();
    // The live entries serve only to learn the name of the directory's own partition; the old
    // entries all come from the copy.
    const int idx = GetIdxByName(kDirectoryPart, pLiveEntries, nLiveEntries);
    if (idx < 0) {
        syslog(LOG_ERR, "the FIS directory names no entry [%s]", kDirectoryPart);
        return false;
    }
    const std::string copy = BackupFileOf(backupDir, pLiveEntries[idx]);
    ylib::UniqueFd fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        syslog(LOG_ERR, "the backup [%s] lacks [%s]: (%d) %s.", backupDir.c_str(), copy.c_str(),
               errno, strerror(errno));
        return false;
    }
    // Reads slot by slot up to the first one that starts with the end mark. A copy that runs out
    // before that mark is refused even if entries were decoded, and oldEntries may then still hold
    // them, so a caller has to go by the return value.
    for (;;) {
        uint8_t raw[ZELK_FIS_ENTRY_SIZE];
        if (ReadFull(fd.Get(), raw, sizeof raw) != static_cast<ssize_t>(sizeof raw)) {
            syslog(LOG_ERR, "the backup [%s] holds no whole FIS directory", copy.c_str());
            return false;
        }
        if (raw[0] == FIS_END_MARK)
            break;
        FISENTRY entry;
        FisDecodeEntry(raw, &entry);
        oldEntries.push_back(entry);
    }
    if (oldEntries.empty()) {
        syslog(LOG_ERR, "the backup [%s] holds an empty FIS directory", copy.c_str());
        return false;
    }
    // One absent file voids the whole backup, since a roll-back needs every partition. The test is
    // for a regular file under that name, not for its length.
    for (const FISENTRY &entry : oldEntries) {
        const std::string file = BackupFileOf(backupDir, entry);
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            syslog(LOG_ERR, "the backup [%s] lacks [%s]", backupDir.c_str(), file.c_str());
            oldEntries.clear();
            return false;
        }
    }
    return true;
}

bool HoldsSameBytes(const std::string &file, const std::string &device)
{
    ylib::UniqueFd a(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ylib::UniqueFd b(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
    if (!a.Valid() || !b.Valid())
        return false;
    std::unique_ptr<char[]> bufA(new (std::nothrow) char[kCompareChunk]);
    std::unique_ptr<char[]> bufB(new (std::nothrow) char[kCompareChunk]);
    if (!bufA || !bufB)
        return false;
    for (;;) {
        // ReadFull stops short of a full chunk only at the end or on an error, so inputs of equal
        // length give equal counts in each round: 70000 bytes come as 65536, 4464 and then 0,
        // which ends in true. A longer device shows up as a different count.
        const ssize_t gotA = ReadFull(a.Get(), bufA.get(), kCompareChunk);
        const ssize_t gotB = ReadFull(b.Get(), bufB.get(), kCompareChunk);
        if (gotA < 0 || gotB < 0 || gotA != gotB)
            return false;
        if (gotA == 0)
            return true;
        if (std::memcmp(bufA.get(), bufB.get(), static_cast<size_t>(gotA)) != 0)
            return false;
    }
}

} // namespace updt
