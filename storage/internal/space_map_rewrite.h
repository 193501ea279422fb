// Rewriting the space map after a deletion: the map as it stands, less the
// deleted space (or the deleted logical volume of a pool), written back with
// its history copy under the map lock.
#pragma once

#include "zelk_space.h"

namespace ylib::spacemap {

// SpaceMapFilesWrite; withMeta false leaves the meta status file as it is.
int WriteMapFiles(const SPACE_INFO *pSpaces, const SPACE_META *pMetas, bool withMeta);

// The map without the space of this path: a record of its own, or a logical
// volume of the pool (poolPath differs from path). The meta status file is
// left as it is: its descriptions come from the super blocks, which only the
// full rebuild reads. false when the map could not be read or written.
bool RewriteWithout(const char *path, const char *poolPath);

} // namespace ylib::spacemap
