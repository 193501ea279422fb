/*
 * Replaces one power schedule list while keeping the other, since both share
 * ZELK_POWER_SCHED_FILE. The kept list is read first, then both are written to an AtomicFile, the
 * on list before the off list, and committed with the owner, group and mode of the existing file.
 */
#include <array>
#include <cerrno>
#include <sys/stat.h>

#include "core/internal/atomic_file.h"
#include "services/internal/power_sched.h"
#include "zelk_power.h"

int ZELKPowerScheduleSet(int list, int nEntries, const ZELKPOWERSCHED *pEntries)
{
    if (nEntries < 0 || (nEntries > 0 && pEntries == nullptr))
        return -1;
    // Any list value other than ZELK_POWER_SCHED_ON is handled as the off list.
    const int keptList = list == ZELK_POWER_SCHED_ON ? ZELK_POWER_SCHED_OFF : ZELK_POWER_SCHED_ON;
    std::array<ZELKPOWERSCHED, ZELK_POWER_SCHED_MAX> kept{};
    int nKept = ylib::power::ReadList(keptList, ZELK_POWER_SCHED_MAX, kept.data());
    // A list that is there but cannot be read would be lost by the rewrite.
    if (nKept == ylib::power::kUnreadable)
        return -1;
    // Other negative results count as an empty kept list.
    if (nKept < 0)
        nKept = 0;

    struct stat st {};
    // These defaults apply when the file does not exist yet.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0644;
    if (::stat(ZELK_POWER_SCHED_FILE, &st) == 0) {
        owner = st.st_uid;
        group = st.st_gid;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -1;
    }
    ylib::AtomicFile out;
    if (out.Create(ZELK_POWER_SCHED_FILE) != 0)
        return -1;
    const ZELKPOWERSCHED *onList = list == ZELK_POWER_SCHED_ON ? pEntries : kept.data();
    const ZELKPOWERSCHED *offList = list == ZELK_POWER_SCHED_ON ? kept.data() : pEntries;
    const int nOn = list == ZELK_POWER_SCHED_ON ? nEntries : nKept;
    const int nOff = list == ZELK_POWER_SCHED_ON ? nKept : nEntries;
    if (ZELKPowerScheduleSectionWrite(out.Stream(), ZELK_POWER_SCHED_ON, nOn, onList) != 0 ||
        ZELKPowerScheduleSectionWrite(out.Stream(), ZELK_POWER_SCHED_OFF, nOff, offList) != 0 ||
        out.Commit(owner, group, mode) != 0)
        return -1;
    // Both lists count: 2 new entries and 3 kept ones return 5.
    return nOn + nOff;
}
