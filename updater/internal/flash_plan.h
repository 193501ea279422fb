// The checks the rewrite makes of its plan before it unlocks anything. The
// extent adjustment assumes that the movable partitions lie back to back in
// table order; a directory that says otherwise (another order, a kernel
// grown into its neighbour by an interrupted run) would have the rewrite
// erase partitions it never meant to touch. A plan that fails leaves the
// flash as it is.
#pragma once

#include "updt_patchinfo.h"
#include "zelk_mtd.h"

namespace updt {

// False (logged on behalf of szOp) when an image meant for a fixed
// partition is larger than that partition: fixed partitions never grow,
// and no other partition may give up blocks for one.
bool FixedImagesFit(const char *szOp, const PATCHINFO *pRows, int nRows);

// False (logged) unless every planned extent lies inside the flash that the
// directory describes and overlaps neither another row's nor that of an
// entry outside the board table, and every row marked for rewriting has its
// image in the patch directory and room for it.
bool PlannedLayoutHolds(const char *szOp, const PATCHINFO *pRows, int nRows,
                        const FISENTRY *pEntries, int nEntries);

} // namespace updt
