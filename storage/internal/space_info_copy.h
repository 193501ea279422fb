// Working copies of map records on arrays read once: the logical volumes of
// a pool share the arrays of the pool, so the pool's fresh reading of them is
// copied to each volume instead of asking the kernel again per volume.
#pragma once

#include "zelk_raid.h"
#include "zelk_space.h"

namespace ylib::space {

// A deep copy of the list, the arrays and their members in their order
// (NULL for an empty list). false when memory runs out.
bool RaidListCopy(const RAID_INFO_LIST *pList, RAID_INFO_LIST **ppOut);

// SpaceInfoDup on arrays already read: the new record takes them over (they
// are freed when it cannot be made). NULL.
SPACE_INFO *SpaceInfoDupOnArrays(const SPACE_INFO &mapSpace, int blNoVG, RAID_INFO_LIST *pArrays);

} // namespace ylib::space
