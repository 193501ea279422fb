// The boot-loader checksum test with its answers kept apart: the public
// test answers 0 both when the checksums are equal and when one of them
// could not be taken, but only equal checksums show what the partition
// holds.
#pragma once

#include "updt_patchinfo.h"

namespace updt {

struct BootLoaderAnswer {
    int changed = 0;   // what UPDTIsBootLoaderChanged answers
    bool same = false; // both checksums were taken and are equal
    // The padded copy the comparison needs could not be made or written
    // whole (a full /tmp): the boot loader's rewrite cannot be judged, which
    // fails it, rather than keeping a partition the patch may have changed.
    bool copyShort = false;
};

BootLoaderAnswer CompareBootLoader(const PATCHINFO *pRow, int nMtd);

// UPDTInitPatchInfo with its failures told apart: a comparison copy of the
// boot loader that came out short fails the partition's rewrite (the
// update's code 20), every other failure the plan itself (code 19).
enum class PatchPlan { Made, Failed, BootLoaderCopyShort };
PatchPlan InitPatchInfo(const FISENTRY *pEntries, int nEntries);

} // namespace updt
