/*
 * Checks a planned partition table against the flash directory and the patch folder, and answers
 * yes or no without changing either. PlannedLayoutHolds gathers the extents of the rows and of the
 * entries without a row, tests each against the bounds of the flash and against the others, and
 * then looks at the images of the rows to be rewritten. The walks over the rows end at nRows or at
 * the first row without a part name. The rows must already carry their planned start, size, data
 * length and balance.
 */
#include "updater/internal/flash_plan.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/part_name.h"

namespace updt {

namespace {

// The extent is half open and held in 64 bits: a start of 0xFFFC0000 with a size of 0x40000 ends
// at 0x100000000, which 32 bits would wrap to 0 and so make the end smaller than the start.
struct PlannedExtent {
    std::string name;
    uint64_t start;
    uint64_t end; // one past the last byte
};

bool ExtentsMeet(const PlannedExtent &a, const PlannedExtent &b)
{
    // Neighbours that only touch do not meet: 0x0-0x40000 and 0x40000-0x80000 give false, as
    // 0x40000 is not below 0x40000.
    return a.start < b.end && b.start < a.end;
}

// The rows' planned extents, then the entries that no row stands for.
std::vector<PlannedExtent> PlannedExtents(const PATCHINFO *pRows, int nRows,
                                          const FISENTRY *pEntries, int nEntries)
{
    std::vector<PlannedExtent> extents;
    // Rows that are not marked for rewriting are included too, because a partition that stays in
    // place can still be overrun by one that moves.
    for (int i = 0; i < nRows && pRows[i].part != nullptr; ++i)
        extents.push_back({pRows[i].part, pRows[i].start,
                           static_cast<uint64_t>(pRows[i].start) + pRows[i].size});
    for (int e = 0; e < nEntries; ++e) {
        bool inTable = false;
        for (int i = 0; i < nRows && pRows[i].part != nullptr && !inTable; ++i)
            inTable = FisEntryNameIs(pEntries[e], pRows[i].part);
        // An entry with a row is left out, since its place in the directory is the old one and
        // could clash with the new plan, its own row included. An entry without a row is expected
        // to stay where the directory has it.
        if (!inTable)
            extents.push_back({std::string(pEntries[e].name,
                                           static_cast<size_t>(FisEntryNameLength(pEntries[e]))),
                               pEntries[e].flash_base,
                               static_cast<uint64_t>(pEntries[e].flash_base) + pEntries[e].size});
    }
    return extents;
}

} // namespace

bool FixedImagesFit(const char *szOp, const PATCHINFO *pRows, int nRows)
{
    for (int i = 0; i < nRows && pRows[i].part != nullptr; ++i) {
        const PATCHINFO &row = pRows[i];
        // A row counts only if it is marked for rewriting; a negative balance on any other row is
        // ignored.
        if (row.fneedupdate == 1 && row.balance < 0 && UPDTIsFixedPartition(row.part)) {
            syslog(LOG_ERR, "%s: the image of the fixed partition [%s] (%u bytes) is larger than it",
                   szOp, row.part, static_cast<unsigned>(row.datalen));
            return false;
        }
    }
    return true;
}

bool PlannedLayoutHolds(const char *szOp, const PATCHINFO *pRows, int nRows,
                        const FISENTRY *pEntries, int nEntries)
{
    // Without entries there are no bounds to test against, and an empty table would otherwise
    // pass.
    if (nEntries <= 0)
        return false;
    // The bounds start out reversed so that the first entry sets both. They run from the lowest
    // base to the highest end, so a gap between entries counts as inside: 0x0-0x80000 and
    // 0x100000-0x200000 give 0x0-0x200000.
    uint64_t flashStart = UINT64_MAX, flashEnd = 0;
    for (int e = 0; e < nEntries; ++e) {
        flashStart = std::min<uint64_t>(flashStart, pEntries[e].flash_base);
        flashEnd = std::max<uint64_t>(flashEnd,
                                      static_cast<uint64_t>(pEntries[e].flash_base) + pEntries[e].size);
    }
    const std::vector<PlannedExtent> extents = PlannedExtents(pRows, nRows, pEntries, nEntries);
    for (size_t a = 0; a < extents.size(); ++a) {
        const PlannedExtent &x = extents[a];
        if (x.start < flashStart || x.end > flashEnd) {
            syslog(LOG_ERR,
                   "%s: the planned extent of [%s] 0x%08llX-0x%08llX lies outside the flash "
                   "0x%08llX-0x%08llX",
                   szOp, x.name.c_str(), static_cast<unsigned long long>(x.start),
                   static_cast<unsigned long long>(x.end), static_cast<unsigned long long>(flashStart),
                   static_cast<unsigned long long>(flashEnd));
            return false;
        }
        // Starting at a + 1 compares each pair once and no extent with itself, which is enough
        // because ExtentsMeet gives the same answer in either order.
        for (size_t b = a + 1; b < extents.size(); ++b) {
            const PlannedExtent &y = extents[b];
            if (ExtentsMeet(x, y)) {
                syslog(LOG_ERR,
                       "%s: the planned extent of [%s] 0x%08llX-0x%08llX overlaps [%s] "
                       "0x%08llX-0x%08llX",
                       szOp, x.name.c_str(), static_cast<unsigned long long>(x.start),
                       static_cast<unsigned long long>(x.end), y.name.c_str(),
                       static_cast<unsigned long long>(y.start),
                       static_cast<unsigned long long>(y.end));
                return false;
            }
        }
    }
    for (int i = 0; i < nRows && pRows[i].part != nullptr; ++i) {
        const PATCHINFO &row = pRows[i];
        if (row.fneedupdate != 1)
            continue;
        // A partition that only has to move is rewritten too, and the patch
        // must then carry what goes into it: erasing it without would lose
        // its contents.
        struct stat st;
        const std::string image =
            std::string(gszPatchDir) + "/" + (row.file != nullptr ? row.file : "");
        // The null test comes first; without a file name the path built above is just the folder
        // and serves only the message. Since stat follows links, a link to a regular file is
        // accepted.
        if (row.file == nullptr || ::stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            syslog(LOG_ERR, "%s: [%s] is to be rewritten, but the patch has no image [%s]", szOp,
                   row.part, image.c_str());
            return false;
        }
        // Compares the row's own figures, not the size of the file; an image exactly as large as
        // its extent passes. WalkImage fails on a file that is shorter than the length it is
        // given.
        if (row.datalen > row.size) {
            syslog(LOG_ERR, "%s: the image of [%s] (%u bytes) is larger than its extent (%u bytes)",
                   szOp, row.part, static_cast<unsigned>(row.datalen),
                   static_cast<unsigned>(row.size));
            return false;
        }
    }
    return true;
}

} // namespace updt
