#include "ylib_fs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <sys/statfs.h>
#include <utility>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"

namespace {

// Cut to the field as a "%s" format would cut it; the record is zeroed.
void CopyField(char (&dst)[ZELK_FS_PATH_MAX], const char *src)
{
    const std::size_t n = strnlen(src, sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The asked points sorted by length, then name, each with its place in the
// list: a listing asks for a disk's few points against every line of the
// table, and a walk of the list per line was most of its matching. Most
// lines differ from the points in length, which settles them unread.
using PointIndex = std::vector<std::pair<std::string_view, int>>;

bool NameBefore(std::string_view a, std::string_view b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

PointIndex IndexPoints(YLIBSZLIST *psl, int nItem)
{
    PointIndex index;
    if (nItem > 0)
        index.reserve(static_cast<std::size_t>(nItem));
    for (int i = 0; i < nItem; ++i) {
        if (const char *item = YLIBCSzListGet(psl, i))
            index.emplace_back(item, i);
    }
    std::sort(index.begin(), index.end(), [](const auto &a, const auto &b) {
        return NameBefore(a.first, b.first) ||
               (!NameBefore(b.first, a.first) && a.second < b.second);
    });
    return index;
}

// The place of the line's point: of several equal items, the first from
// the last match on (a table in the list's order matches at the first
// try); -1 when the point was not asked for.
int FindPoint(const PointIndex &index, const char *dir, int last, int nItem)
{
    const std::string_view name(dir);
    auto it = std::lower_bound(
        index.begin(), index.end(), name,
        [](const auto &entry, std::string_view n) { return NameBefore(entry.first, n); });
    int found = -1;
    int bestDistance = nItem;
    for (; it != index.end() && it->first == name; ++it) {
        const int distance = (it->second - last + nItem) % nItem;
        if (distance < bestDistance) {
            bestDistance = distance;
            found = it->second;
        }
    }
    return found;
}

// A record for one mount line, or NULL when the file system cannot be
// described (statfs failed or its kind is unknown). allocFailed tells the
// caller that the whole call must fail.
FS_INFO *Describe(const char *szItem, const struct mntent *m, bool &allocFailed)
{
    allocFailed = false;
    auto *info = static_cast<FS_INFO *>(calloc(1, sizeof(FS_INFO)));
    if (!info) {
        YLOG_ERR("Failed to calloc for %s", szItem);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        allocFailed = true;
        return nullptr;
    }
    CopyField(info->szMountPath, szItem);
    CopyField(info->szDevPath, m->mnt_fsname);
    info->rwMode = ylib::fs::OptionsBeginWith(m, "ro") ? ZELK_FS_MODE_RO : ZELK_FS_MODE_RW;
    const bool ext4 = strcmp(m->mnt_type, "ext4") == 0;
    struct statfs st;
    if (ylib::fs::StatFs(szItem, st) != 0) {
        YLOG_ERR("Failed to statfs %s", szItem);
        free(info);
        return nullptr;
    }
    const unsigned long long block = ylib::fs::BlockSize(st);
    info->ullAvailSize = static_cast<unsigned long long>(st.f_bavail) * block;
    info->ullTotalSize = static_cast<unsigned long long>(st.f_blocks) * block;
    info->fsType = ext4 ? ZELK_FS_EXT4
                        : ylib::fs::FsIdOfMagic(static_cast<unsigned long>(st.f_type));
    if (info->fsType < 0) {
        free(info);
        return nullptr;
    }
    return info;
}

// The lines of the asked points, each with its point's place in the list,
// in table order: what a walk of the table would meet, when a snapshot in
// charge can say where each point's lines are. false (walk the table) also
// when a point is asked more than once: such points share their lines by
// the walk's order. Throws bad_alloc.
using Visits = std::vector<std::pair<std::size_t, int>>;

bool LinesOfPoints(const ylib::fs::MountTable &table, const PointIndex &index, Visits &visits)
{
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (i > 0 && index[i].first == index[i - 1].first)
            return false;
        places.clear();
        if (!table.PlacesOf(index[i].first, places))
            return false;
        for (const std::size_t place : places)
            visits.emplace_back(place, index[i].second);
    }
    std::sort(visits.begin(), visits.end());
    return true;
}

void ReleaseAll(FS_INFO **rg, int count)
{
    for (int i = 0; i < count; ++i)
        FSInfoFree(rg[i]);
    free(rg);
}

} // namespace

extern "C" int FSInfoGetAll(YLIBSZLIST *pslMountPoints, FS_INFO ***prgpFSInfo)
{
    if (!pslMountPoints || !prgpFSInfo) {
        YLOG_ERR("null input found in FSInfoGetAll()");
        return -1;
    }
    *prgpFSInfo = nullptr;
    ylib::fs::MountTable table;
    if (!table.IsOpen()) {
        YLOG_ERR("Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    const int nItem = pslMountPoints->nItem;
    auto **rg = static_cast<FS_INFO **>(calloc(nItem > 0 ? nItem : 1, sizeof(FS_INFO *)));
    if (!rg) {
        YLOG_ERR("Failed to calloc for FS_INFO pointer array");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    PointIndex index;
    Visits visits;
    bool direct = false;
    try {
        index = IndexPoints(pslMountPoints, nItem);
        direct = LinesOfPoints(table, index, visits);
    } catch (const std::bad_alloc &) {
        YLOG_ERR("Failed to calloc for FS_INFO pointer array");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        free(rg);
        return -1;
    }
    int count = 0;
    // The record of a line of the point in slot found; false when the whole
    // call must fail.
    const auto take = [&](const struct mntent *m, int found) {
        bool allocFailed = false;
        FS_INFO *info = Describe(YLIBCSzListGet(pslMountPoints, found), m, allocFailed);
        if (allocFailed)
            return false;
        // Mounts stacked on one point: the last line decides.
        if (rg[found]) {
            FSInfoFree(rg[found]);
            --count;
        }
        rg[found] = info;
        if (info)
            ++count;
        return true;
    };
    if (direct) {
        for (const auto &[place, found] : visits) {
            const struct mntent *m = table.LineAt(place);
            if (m != nullptr && !take(m, found)) {
                ReleaseAll(rg, nItem);
                return -1;
            }
        }
    } else {
        int last = 0;
        while (struct mntent *m = table.Next()) {
            const int found = FindPoint(index, m->mnt_dir, last, nItem);
            if (found < 0)
                continue;
            last = found;
            if (!take(m, found)) {
                ReleaseAll(rg, nItem);
                return -1;
            }
        }
    }
    *prgpFSInfo = rg;
    return count;
}
