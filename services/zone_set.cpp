#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "services/internal/time_conf.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_time.h"

namespace {

// Longest zone file path.
constexpr std::size_t kZonePathMax = 255;

// "/etc/TZ": the zone's short text, when the zone list has one (a zone
// the list lacks keeps the file as it is). false, with the error set, when
// it could not be written.
bool WriteShortZone(const char *szZone)
{
    char szShort[80] = "";
    if (YLIBCFileGetKeyValue(ZELK_ZONE_LIST, szZone, szShort, sizeof(szShort), 0) <= 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", __FILE_NAME__,
               __LINE__, szZone, ZELK_ZONE_LIST);
        return true;
    }
    struct stat st {};
    const int rc = ::stat(ZELK_TZ_FILE, &st) == 0
                       ? ylib::ReplaceFileContent(ZELK_TZ_FILE, std::string(szShort) + "\n",
                                                  st.st_uid, st.st_gid, st.st_mode & 0755)
                       : ylib::ReplaceFileContent(ZELK_TZ_FILE, std::string(szShort) + "\n", 0, 0,
                                                  0644);
    if (rc != 0) {
        syslog(LOG_ERR, "%s(%d): fsync failed", __func__, __LINE__);
        YLIB_SET_ERR(rc);
        return false;
    }
    return true;
}

// "/etc/sysconfig/clock" replaced by a whole, synced temporary file.
bool WriteClock(const char *szZone, int blDayLightSaving)
{
    ylib::AtomicFile out;
    if (out.Create(ZELK_CLOCK_FILE) != 0) {
        syslog(LOG_ERR, "%s(%d): fopen SZF_CLOCK_TMP failed", __func__, __LINE__);
        return false;
    }
    const std::string text = std::string("ZONE=Timezone/") + szZone + "\nUTC=" +
                             (blDayLightSaving == 1 ? "true" : "false") + "\nARC=false\n";
    if (!ylib::WriteAll(out.Stream(), text) || out.Commit(0, 0, 0644) != 0) {
        syslog(LOG_ERR, "%s(%d): fflush failed", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return false;
    }
    return true;
}

// The zone file becomes "/etc/localtime": copied into a temporary file
// beside it, synced, and renamed over it. A copy straight onto the old file
// would write through a link into the zone folder, and would keep the old
// file's inode, so that the C library's zone cache (which looks at the
// inode and the modification second) could keep the old zone. The
// temporary file is the core's, so one left by a switch killed before its
// rename goes with the next switch.
bool CopyZoneFile(const std::string &zoneFile)
{
    const ylib::Ownership rootOnly{0, 0, 0644};
    return ylib::CopyFileContent(zoneFile.c_str(), ZELK_LOCALTIME, &rootOnly) == 0;
}

int SwitchZone(const char *szZone, int blDayLightSaving)
{
    if (szZone == nullptr) {
        syslog(LOG_ERR, "%s(%d): szZone input null", "ZELKZoneSet", __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path = std::string(ZELK_ZONE_DIR) + szZone;
    struct stat st {};
    // A name that leaves the zone folder could copy any file over the
    // world-readable "/etc/localtime".
    if (!ylib::timeconf::ZoneNameValid(szZone) || path.size() > kZonePathMax ||
        ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        syslog(LOG_ERR, "%s(%d): stat [%s] failed", "ZELKZoneSet", __LINE__, path.c_str());
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!CopyZoneFile(path)) {
        syslog(LOG_ERR, "%s(%d): call system[%s] failed", "ZELKZoneSet", __LINE__, "/bin/cp -f");
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // Each file that keeps the zone is a step of the switch: one that
    // failed fails it, and the retry writes them all again.
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, ZELK_ZONE_KEY, szZone, "%s=\"%s\"\n") < 0) {
        syslog(LOG_ERR, "%s(%d): set key value failed for timezone [%s]", "ZELKZoneSet", __LINE__,
               szZone);
        if (YLIBCErrorGetCode() == 0)
            YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (!WriteShortZone(szZone) || !WriteClock(szZone, blDayLightSaving))
        return -1;
    tzset();
    struct timezone tz {};
    tz.tz_minuteswest = static_cast<int>(timezone / 60);
    tz.tz_dsttime = 0;
    if (::settimeofday(nullptr, &tz) != 0)
        syslog(LOG_ERR, "%s(%d): settimeofday failed", "ZELKZoneSet", __LINE__);
    return 1;
}

} // namespace

int ZELKZoneSet(const char *szZone, int blDayLightSaving)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        syslog(LOG_ERR, "%s(%d): lock file failed", __func__, __LINE__);
        return -1;
    }
    const int rc = SwitchZone(szZone, blDayLightSaving);
    YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    return rc;
}
