// The FIS directory entries as the flash holds them: read back from the
// directory's device, rewritten through the kernel's request, and checked
// against what the flash stage meant them to hold. The request answering 0
// is the kernel's word only; the backup goes once the directory itself has
// been read back and found right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zelk_mtd.h"

namespace updt {

// The directory as the device holds it now.
struct LiveDirectory {
    std::unique_ptr<FISENTRY[]> entries;
    int count = 0;
    bool read = false; // false: the directory could not be read

    // The entry of that name (ignoring case), or nullptr.
    const FISENTRY *Find(const char *szName) const;
};

LiveDirectory ReadLiveDirectory();

// Rewrites the directory entry that `named` names (spelled as the
// directory spells it: a board table's spelling may differ in case) to
// this extent and data length. False, logged on behalf of szOp, when the
// request fails.
bool RewriteFisEntry(const char *szOp, const FISENTRY &named, uint32_t start, uint32_t size,
                     uint32_t datalen);

// What one entry is meant to hold: the three fields the rewrite sets.
struct EntryWant {
    std::string name;
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t datalen = 0;
};

// Reads the directory back and compares each wanted entry with it. False,
// every difference logged on behalf of szOp, when the directory cannot be
// read, lacks an entry, or holds another extent or data length.
bool DirectoryHolds(const char *szOp, const std::vector<EntryWant> &want);

} // namespace updt
