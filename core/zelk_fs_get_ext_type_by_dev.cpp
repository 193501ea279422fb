/*
 * Tells ext4 from ext3 by reading the super block straight from the device, so the file system
 * need not be mounted. The magic must match before the feature flags mean anything; otherwise the
 * result is -1.
 */
#include "ylib_fs.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"

namespace {

// The ext super block starts 1024 bytes into the device, whatever the block size.
constexpr off_t kSuperBlock = 1024;
constexpr uint16_t kExtMagic = 0xEF53;
// This flag alone decides for ext4. Other file systems with the same magic count as ext3, ext2
// among them.
constexpr uint32_t kIncompatExtents = 0x40;

// The super block is little-endian whatever the machine.
uint32_t Le(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    // Starts at the highest byte: 53 EF gives 0xEF, then 0xEF53. The result holds at most 4 bytes.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

extern "C" int ZELKFSGetExtTypeByDev(const char *szDevPath)
{
    if (!szDevPath) {
        YLOG_ERR("bad parameter");
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        YLOG_ERR("open failed: [%s], msg:%s", szDevPath, strerror(errno));
        return -1;
    }
    // Stays -1 unless the magic matches, so all outcomes share the one close below.
    int result = -1;
    unsigned char sb[256];
    if (lseek(fd, kSuperBlock, SEEK_SET) != kSuperBlock) {
        YLOG_ERR("lseek failed, msg:%s", strerror(errno));
    } else if (read(fd, sb, sizeof sb) != static_cast<ssize_t>(sizeof sb)) {
        YLOG_ERR("read failed, msg:%s", strerror(errno));
    } else if (Le(sb + 56, 2) == kExtMagic) {
        result = (Le(sb + 96, 4) & kIncompatExtents) ? ZELK_FS_EXT4 : ZELK_FS_EXT3;
    }
    close(fd);
    return result;
}
