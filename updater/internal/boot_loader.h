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
};

BootLoaderAnswer CompareBootLoader(const PATCHINFO *pRow, int nMtd);

} // namespace updt
