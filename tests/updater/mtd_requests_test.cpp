// Device request numbers: the appliance is a 32-bit PowerPC, where the
// direction bits sit differently from this machine's. The numbers are built
// from type, number, direction and argument size with the platform's own
// macros, so checking those four fields here proves the PowerPC build gets
// the numbers the appliance's kernel expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "updt_flash.h"
#include "zelk_mtd.h"

namespace {

// PowerPC ioctl encoding: 13 size bits at 16, 3 direction bits at 29, where
// "none" is 1, "read" 2 and "write" 4 (so write is 0x80000000, read
// 0x40000000, both 0xC0000000).
enum Dir : uint32_t { kRead = 2, kWrite = 4, kReadWrite = 6 };

constexpr uint32_t PowerPcRequest(Dir dir, uint32_t type, uint32_t nr, uint32_t size)
{
    return (static_cast<uint32_t>(dir) << 29) | (size << 16) | (type << 8) | nr;
}

struct KnownRequest {
    const char *name;
    Dir dir;
    uint32_t type;
    uint32_t nr;
    uint32_t size;
    uint32_t onAppliance;
};

// Every request number that the system's description gives for the appliance.
const KnownRequest kKnown[] = {
    {"MEMGETINFO", kRead, 'M', 1, 32, 0x40204d01},
    {"MEMERASE", kWrite, 'M', 2, 8, 0x80084d02},
    {"MEMLOCK", kWrite, 'M', 5, 8, 0x80084d05},
    {"MEMUNLOCK", kWrite, 'M', 6, 8, 0x80084d06},
    {"set partition extent", kWrite, 'M', 22, 8, 0x80084d16},
    {"rewrite FIS entry", kWrite, 'M', 23, 28, 0x801c4d17},
    {"whole-flash format", kWrite, 'M', 24, 4, 0x80044d18},
    {"whole-flash partition", kWrite, 'M', 25, 4, 0x80044d19},
    {"whole-flash layout", kRead, 'M', 26, 4, 0x40044d1a},
    {"md sync status", kRead, 0x09, 0x60, 24, 0x40180960},
    {"md array status", kRead, 0x09, 0x61, 4, 0x40040961},
    {"md GET_ARRAY_INFO", kRead, 0x09, 0x11, 72, 0x40480911},
    {"BLKGETSIZE64 (32-bit size_t)", kRead, 0x12, 114, 4, 0x40041272},
    {"BIOS share-map flag", kRead, 'K', 0x29, 4, 0x40044B29},
    {"BIOS features", kReadWrite, 'K', 0x17, 8, 0xC0084B17},
};

TEST(MtdRequests, PowerPcEncodingGivesEveryApplianceNumber)
{
    for (const KnownRequest &r : kKnown) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PowerPcRequest(r.dir, r.type, r.nr, r.size), r.onAppliance);
    }
}

struct UsedRequest {
    const char *name;
    unsigned long request;   // as this build issues it
    uint32_t onAppliance;    // its number on the appliance
    unsigned long onThisHost; // its number on an x86 machine
};

// The requests the MTD layer issues. Their type, number, direction and size
// fields must be those of the appliance's request, so that the same source
// built for PowerPC issues the appliance's number.
const UsedRequest kUsed[] = {
    {"MEMGETINFO", MEMGETINFO, 0x40204d01, 0x80204d01},
    {"MEMERASE", MEMERASE, 0x80084d02, 0x40084d02},
    {"MEMLOCK", MEMLOCK, 0x80084d05, 0x40084d05},
    {"MEMUNLOCK", MEMUNLOCK, 0x80084d06, 0x40084d06},
    {"ZELK_MTD_SET_EXTENT", ZELK_MTD_SET_EXTENT, 0x80084d16, 0x40084d16},
    {"ZELK_MTD_MODIFY_FIS", ZELK_MTD_MODIFY_FIS, 0x801c4d17, 0x401c4d17},
    {"ZELK_MTD_MSYS_FORMAT", ZELK_MTD_MSYS_FORMAT, 0x80044d18, 0x40044d18},
    {"ZELK_MTD_MSYS_PARTITION", ZELK_MTD_MSYS_PARTITION, 0x80044d19, 0x40044d19},
    {"ZELK_MTD_MSYS_GET_LAYOUT", ZELK_MTD_MSYS_GET_LAYOUT, 0x40044d1a, 0x80044d1a},
    {"BLKGETSIZE64", BLKGETSIZE64, 0x40041272, 0x80081272},
};

Dir PowerPcDir(uint32_t number) { return static_cast<Dir>(number >> 29); }

TEST(MtdRequests, BuildUsesTheFieldsOfTheApplianceRequests)
{
    for (const UsedRequest &r : kUsed) {
        SCOPED_TRACE(r.name);
        const uint32_t ppc = r.onAppliance;
        EXPECT_EQ(_IOC_TYPE(r.request), (ppc >> 8) & 0xFF);
        EXPECT_EQ(_IOC_NR(r.request), ppc & 0xFF);
        const bool reads = PowerPcDir(ppc) & kRead;
        const bool writes = PowerPcDir(ppc) & kWrite;
        EXPECT_EQ((_IOC_DIR(r.request) & _IOC_READ) != 0, reads);
        EXPECT_EQ((_IOC_DIR(r.request) & _IOC_WRITE) != 0, writes);
        // BLKGETSIZE64 carries a size_t: 4 bytes on the appliance, 8 here.
        const uint32_t size = (ppc >> 16) & 0x1FFF;
        EXPECT_EQ(_IOC_SIZE(r.request), r.request == BLKGETSIZE64 ? sizeof(size_t) : size);
        // Built for the board, the number is the appliance's own.
#if defined(__powerpc__)
        EXPECT_EQ(r.request, r.onAppliance);
#else
        EXPECT_EQ(r.request, r.onThisHost);
#endif
    }
}

} // namespace
