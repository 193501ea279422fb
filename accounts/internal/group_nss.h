// Groups through the name service (getgrnam_r, getgrgid_r, getgrouplist),
// shared by the group wrappers and the administrator tests.
#pragma once

#include <cstdint>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ylib_hash.h"
#include "ylib_list.h"

namespace zelk::group {

// One answer and the buffer its strings live in.
struct NssGroup {
    std::vector<char> buf;
    struct group entry {};
};

// 1 found; -1 with 0x0200 (no memory, or more than 0x10000000 bytes
// needed: logged), 0x1800 (no such group; ENOENT and ESRCH count as that)
// or 0x2A00 (the name service failed).
int NssGroupByGid(uint32_t gid, NssGroup &out);
int NssGroupByName(const char *szName, NssGroup &out);

// Name and password copied ("%s") into the buffers given with a size,
// members pushed onto the list when one is given. 1; -1.
int NssGroupCopyOut(const NssGroup &group, char *szName, int cbName, char *szPasswd,
                    int cbPasswd, PYLIBSZLIST *ppList);

// The user's groups by getgrouplist with the primary gid from the name
// service, in the order returned. false with 0x1D00 (no such user), 0x0100
// or 0x2A00 (also for a user in no group); a failed user look-up is logged
// at logPriority.
bool NssUserGroupIds(const char *szUser, std::vector<gid_t> &gids, int logPriority);

// The common start of the two hash fillers: the argument checks, then the
// user's groups as above (failed look-ups logged at error priority).
bool NssUserGroupIdsForHash(const char *szName, PYLIBSZHASH *ppshlist, std::vector<gid_t> &gids);

}  // namespace zelk::group
