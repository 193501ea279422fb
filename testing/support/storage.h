// What several of the storage tests build with: sizes in MiB, a string hash
// filled key by key, the image of a pool metadata store with a chosen
// header, and a disk that this system made its backup disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/sz_hash.h"
#include "ylib_hash.h"

namespace ylib_testing::storage {

// A pool metadata store as the device holds it: the magic in a 64-byte
// field, the version and the live count as big-endian words, then each key
// and value in a field of 1024 bytes. The count need not match the slots,
// and magic and version may be wrong: stores that readers must pass over
// or refuse.
std::string poolMetaImage(const std::vector<std::pair<std::string, std::string>> &slots,
                          std::uint32_t count,
                          const std::string &magic = "ZELKORAN_POOL_META_SUPER_BLOCK",
                          std::uint32_t version = 1);

// Sector 0 with one partition of this type and the backup marker of a
// backup disk made by this system, on the stand-in disk "/dev/<name>".
void makeBackupDisk(const std::string &name, unsigned char type);

} // namespace ylib_testing::storage
