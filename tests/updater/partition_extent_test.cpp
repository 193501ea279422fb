// The extent adjustment: a partition whose new image is larger than it takes
// erase blocks from the movable partitions with the most to spare, and every
// later movable partition moves by the net change of those before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "updt_patchinfo.h"

namespace {

constexpr uint32_t kExtentBlock = 0x20000;

// One row of a layout: the full board's partitions in table order, each
// starting where the previous one ends.
struct RowIn {
    int32_t sizeBlocks;
    int32_t balance;
    int32_t fneedupdate;
};

struct RowOut {
    int64_t startBlock;
    int64_t sizeBlocks;
    int32_t adjust;
    int32_t fneedupdate;
};

struct Case {
    const char *name;
    std::vector<RowIn> in;   // RedBoot, zImage, rd.gz, AllLib.tgz, vendor, zelkcfg, RedBoot Config, FIS Directory
    int result;
    std::vector<RowOut> out; // empty when the adjustment fails
};

const char *const kParts[] = {"RedBoot", "zImage", "rd.gz", "AllLib.tgz",
                              "vendor", "zelkcfg", "RedBoot Config", "FIS Directory"};
const char *const kFiles[] = {"RedBoot.msys", "zImage", "rd.bin", "AllLib.tgz",
                              "vendor", "zelkcfg", "RedBoot Config", "FIS Directory"};

std::vector<PATCHINFO> Layout(const std::vector<RowIn> &in)
{
    std::vector<PATCHINFO> rows;
    uint32_t start = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        PATCHINFO row{kParts[i], kFiles[i], start, 0, in[i].sizeBlocks * kExtentBlock,
                      in[i].balance, 0, in[i].fneedupdate};
        rows.push_back(row);
        start += row.size;
    }
    rows.push_back(PATCHINFO{}); // the row without a name ends the walk
    return rows;
}

// Starts of the layout before the adjustment, in blocks.
int64_t StartOf(const std::vector<RowIn> &in, size_t i)
{
    int64_t start = 0;
    for (size_t j = 0; j < i; ++j)
        start += in[j].sizeBlocks;
    return start;
}

// Sizes: boot loader 4, kernel 16, ramdisk 48, libraries 40, vendor 1,
// configuration 8, boot loader settings 1, directory 1.
const Case kCases[] = {
    {"kernel two blocks short takes both from the ramdisk, libraries stay",
     {{4, 0, 0}, {16, -2, 1}, {48, 5, 1}, {40, 3, 0}, {1, 0, 0}, {8, 9, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 18, 2, 1}, {22, 46, -2, 1}, {68, 40, 0, 0},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"equal donors: the earlier one gives",
     {{4, 0, 0}, {16, -1, 1}, {48, 3, 0}, {40, 3, 0}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 17, 1, 1}, {21, 47, -1, 1}, {68, 40, 0, 0},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"each block comes from the donor with most to spare at that moment",
     {{4, 0, 0}, {16, -3, 1}, {48, 4, 0}, {40, 3, 0}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 19, 3, 1}, {23, 46, -2, 1}, {69, 39, -1, 1},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"a kept partition between receiver and donor moves and is rewritten",
     {{4, 0, 0}, {16, -1, 1}, {48, 0, 0}, {40, 2, 0}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 17, 1, 1}, {21, 48, 0, 1}, {69, 39, -1, 1},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"a donor before the short partition moves the ones after it back",
     {{4, 0, 0}, {16, 2, 0}, {48, 0, 0}, {40, -1, 1}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 15, -1, 1}, {19, 48, 0, 1}, {67, 41, 1, 1},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"nothing short: nothing moves",
     {{4, 1, 0}, {16, 0, 1}, {48, 2, 1}, {40, 0, 0}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     0,
     {{0, 4, 0, 0}, {4, 16, 0, 1}, {20, 48, 0, 1}, {68, 40, 0, 0},
      {108, 1, 0, 0}, {109, 8, 0, 0}, {117, 1, 0, 0}, {118, 1, 0, 0}}},
    {"only the boot loader and fixed partitions have room",
     {{4, 3, 0}, {16, -1, 1}, {48, 0, 0}, {40, 0, 0}, {1, 5, 0}, {8, 9, 0}, {1, 4, 0}, {1, 4, 0}},
     -1,
     {}},
    {"the movable donors run dry before the short partition is whole",
     {{4, 0, 0}, {16, -3, 1}, {48, 1, 0}, {40, 1, 0}, {1, 0, 0}, {8, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     -1,
     {}},
};

TEST(PartitionExtent, AdjustmentTable)
{
    gEraseBlockSize = kExtentBlock;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<PATCHINFO> rows = Layout(c.in);
        const int n = static_cast<int>(c.in.size());
        bool anyShort = false;
        for (const RowIn &r : c.in)
            anyShort = anyShort || r.balance < 0;
        EXPECT_EQ(UPDTIsResizeNeeded(rows.data(), n), anyShort ? 1 : 0);

        ylib_testing::SyslogCapture log;
        ASSERT_EQ(ErrUPDTAdjustPartitionSize(rows.data(), n), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(ylib_testing::logLineHas(log, {"ErrUPDTAdjustPartitionSize(", "): negative balance"}));
            // It fails before any extent changes.
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(rows[i].start, static_cast<uint32_t>(StartOf(c.in, i) * kExtentBlock));
                EXPECT_EQ(rows[i].size, static_cast<uint32_t>(c.in[i].sizeBlocks * kExtentBlock));
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(kParts[i]);
            const RowOut &want = c.out[i];
            EXPECT_EQ(rows[i].start / kExtentBlock, want.startBlock);
            EXPECT_EQ(rows[i].start % kExtentBlock, 0u);
            EXPECT_EQ(rows[i].size, static_cast<uint32_t>(want.sizeBlocks * kExtentBlock));
            EXPECT_EQ(rows[i].adjust, want.adjust);
            EXPECT_EQ(rows[i].fneedupdate, want.fneedupdate);
            // Every short partition ends whole; a donor keeps what it has left.
            EXPECT_EQ(rows[i].balance, c.in[i].balance + want.adjust);
        }
    }
}

TEST(PartitionExtent, FixedPartitionsAndLookUpsIgnoreCase)
{
    struct {
        const char *name;
        int fixed;
    } const names[] = {
        {"zelkcfg", 1}, {"VENDOR", 1}, {"redboot config", 1}, {"FIS Directory", 1},
        {"RedBoot", 0}, {"zImage", 0}, {"rd.gz", 0}, {"AllLib.tgz", 0}, {"FIS Directory ", 0},
    };
    for (const auto &n : names)
        EXPECT_EQ(UPDTIsFixedPartition(n.name), n.fixed) << n.name;

    std::copy(std::begin(gPartDeviceTinlet), std::end(gPartDeviceTinlet), std::begin(gPartDevice));
    EXPECT_STREQ(SzUPDTGetDeviceByName("fis directory"), "/dev/mtd5");
    EXPECT_STREQ(SzUPDTGetDeviceByName("Vendor"), "/dev/mtd3");
    ylib_testing::SyslogCapture log;
    EXPECT_EQ(SzUPDTGetDeviceByName("zelkcfg"), nullptr); // not on the tinlet board
    EXPECT_TRUE(log.waitFor("SzUPDTGetDeviceByName("));
    EXPECT_TRUE(log.waitFor("): unknown partition name [zelkcfg]"));
}

} // namespace
