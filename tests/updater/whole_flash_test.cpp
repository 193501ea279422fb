// The flash rewrite of a board whose whole flash is one device laid out by
// its kernel: the layout read into directory-shaped entries, the records,
// the rewrite with and without a new layout, and the roll-back to the old
// layout and contents.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/preload/devices_control.h"
#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/compare/progress_records.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "updater.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kMsysBlock = UPDT_MSYS_BLOCK_SIZE;
const std::string kWholePatchDir = "/tmp/whole fw";

// The old layout in blocks and the data each partition holds, in board
// order: boot loader, kernel, ramdisk, libraries, vendor, configuration,
// boot-loader settings, directory.
const std::vector<uint32_t> kOldBlocks = {2, 6, 8, 6, 1, 2, 1, 1};
const std::vector<uint32_t> kOldData = {
    kMsysBlock + 100, 4 * kMsysBlock + 5, 3 * kMsysBlock, 4 * kMsysBlock,
    500,              3000,               200,            768};
constexpr size_t kKernel = 1, kRamdisk = 2, kLibraries = 3;

// Patterned bytes, all below 0x80.
std::string SevenBitBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 97) & 0x7F);
    return s;
}

std::string Padded(std::string s, size_t length)
{
    s.resize(length, '\xFF');
    return s;
}

// The patch's image for a row; other bytes than any old firmware.
std::string NewImage(size_t row, uint32_t bytes)
{
    return SevenBitBytes(bytes, 100 + static_cast<unsigned>(row));
}

struct Board {
    std::vector<std::string> flash; // the old flash of each partition
    std::vector<FISENTRY> entries;  // the layout as the program read it
};

// A fresh flash, patch folder and records; `ramdiskTail` writes a byte into
// the ramdisk's last block, beyond the data its layout records.
Board Load(const std::map<size_t, uint32_t> &images, bool ramdiskTail = false)
{
    Board b;
    for (size_t i = 0; i < kOldBlocks.size(); ++i) {
        const std::string firmware = SevenBitBytes(kOldData[i], static_cast<unsigned>(i));
        b.flash.push_back(Padded(firmware, kOldBlocks[i] * kMsysBlock));
    }
    if (ramdiskTail)
        b.flash[kRamdisk][kOldBlocks[kRamdisk] * kMsysBlock - 1] = '\0';
    ylib_testing::addWholeFlash(b.flash, kOldData);
    ylib_testing::clearFaults();
    ylib_testing::run({"/bin/rm", "-rf", kWholePatchDir});
    ylib_testing::makeDir(kWholePatchDir);
    std::memcpy(gPatchInfo, gPatchInfoFull, sizeof gPatchInfo);
    std::memcpy(gPartDevice, gPartDeviceFull, sizeof gPartDevice);
    gnPartitions = UPDT_PARTITIONS_FULL;
    gblGroupUpdate = 0;
    std::snprintf(gszPatchDir, sizeof gszPatchDir, "%s", kWholePatchDir.c_str());
    EXPECT_EQ(::chdir(kWholePatchDir.c_str()), 0);
    for (const auto &[row, bytes] : images)
        ylib_testing::writeFile(kWholePatchDir + "/" + gPatchInfo[row].file, NewImage(row, bytes));
    b.entries.resize(UPDT_MSYS_PARTITIONS);
    EXPECT_EQ(UPDTMSysGetPartitionInfo(b.entries.data()), UPDT_MSYS_PARTITIONS);
    ylib_testing::clearTrace();
    return b;
}

TEST(WholeFlash, LayoutBecomesEntriesWithSummedFlashAddresses)
{
    Board b = Load({});
    uint32_t address = 0;
    for (size_t i = 0; i < b.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(b.entries[i].name, gPatchInfoFull[i].part);
        EXPECT_EQ(b.entries[i].flash_base, address);
        EXPECT_EQ(b.entries[i].size, kOldBlocks[i] * kMsysBlock);
        EXPECT_EQ(b.entries[i].data_length, kOldData[i]);
        address += kOldBlocks[i] * kMsysBlock;
    }
    const struct {
        const char *name;
        std::function<void()> board;
        std::string logText;
    } failures[] = {
        {"a kernel without the layout requests",
         [] { ::unlink(ZELK_STANDIN_MTD_WHOLE); },
         "): fail to get partition information, errno = 25"},
        {"no flash device", [] { ::unlink("/dev/mtd0"); }, "): fail to open /dev/mtd0, errno = 2"},
        {"a board table of six rows", [] { gnPartitions = UPDT_PARTITIONS_TINLET; },
         "): parameter error"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        Load({});
        c.board();
        SyslogCapture log;
        FISENTRY entries[UPDT_MSYS_PARTITIONS] = {};
        EXPECT_EQ(UPDTMSysGetPartitionInfo(entries), -1);
        EXPECT_TRUE(ylib_testing::logLineHas(log, {"UPDTMSysGetPartitionInfo(", c.logText}));
    }
    gnPartitions = UPDT_PARTITIONS_FULL;
    const uint32_t blocks[UPDT_MSYS_PARTITIONS] = {};
    EXPECT_EQ(UPDTMSysFormat(blocks, 7), -1);
    EXPECT_EQ(UPDTMSysFormat(nullptr, 8), -1);
}

// Rows with an image are marked and counted by its size, the others kept
// and counted by their data; together they must fit the flash's units.
TEST(WholeFlash, RecordsMarkRowsWithImagesAndRefuseMoreThanTheFlashHolds)
{
    struct Row {
        uint32_t datalen;
        int32_t balance;
        int32_t fneedupdate;
    };
    Board b = Load({{kKernel, 5 * kMsysBlock + 1}, {kLibraries, kMsysBlock}});
    {
        SyslogCapture log;
        ASSERT_EQ(UPDTMSysInitPatchInfo(b.entries.data(), UPDT_MSYS_PARTITIONS), 0);
        EXPECT_TRUE(log.waitFor("Available flash units = 967 blocks, eraseblock = 16384 bytes"));
        EXPECT_TRUE(log.waitFor("file [rd.bin] not included in the patch package "));
    }
    EXPECT_EQ(gEraseBlockSize, kMsysBlock);
    const Row want[] = {
        {kOldData[0], 0, 0}, {5 * kMsysBlock + 1, 0, 1}, {kOldData[2], 5, 0},
        {kMsysBlock, 5, 1},  {kOldData[4], 0, 0},        {kOldData[5], 1, 0},
        {kOldData[6], 0, 0}, {kOldData[7], 0, 0},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(gPatchInfo[i].part);
        EXPECT_EQ(gPatchInfo[i].start, b.entries[i].flash_base);
        EXPECT_EQ(gPatchInfo[i].size, b.entries[i].size);
        EXPECT_EQ(gPatchInfo[i].datalen, want[i].datalen);
        EXPECT_EQ(gPatchInfo[i].balance, want[i].balance);
        EXPECT_EQ(gPatchInfo[i].adjust, 0);
        EXPECT_EQ(gPatchInfo[i].fneedupdate, want[i].fneedupdate);
    }

    // The kept rows take 13 blocks; a kernel image fills the flash up to its
    // last unit, or one block beyond.
    for (const uint32_t kernelBlocks : {954u, 955u}) {
        SCOPED_TRACE(kernelBlocks);
        b = Load({});
        const std::string image = kWholePatchDir + "/zImage";
        ylib_testing::writeFile(image, "");
        ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(kernelBlocks) * kMsysBlock), 0);
        SyslogCapture refusal;
        const bool fits = kernelBlocks == 954;
        EXPECT_EQ(UPDTMSysInitPatchInfo(b.entries.data(), UPDT_MSYS_PARTITIONS), fits ? 0 : -1);
        if (!fits) {
            EXPECT_TRUE(
                refusal.waitFor("the binary size exceeds flash size limit(total = 968 blocks)"));
        }
    }
    EXPECT_EQ(UPDTMSysInitPatchInfo(nullptr, 8), -1);
    EXPECT_EQ(UPDTMSysInitPatchInfo(b.entries.data(), 7), -1);
}

std::vector<std::string> ProgressSteps(int from, int to)
{
    std::vector<std::string> out;
    for (int p = from; p <= to; p += 5)
        out.push_back("P " + std::to_string(p));
    return out;
}

// The rewrite, then the roll-back that puts the old layout and every old
// partition back byte for byte.
TEST(WholeFlash, RewriteWithOrWithoutANewLayoutAndTheRollBack)
{
    const struct {
        const char *name;
        std::map<size_t, uint32_t> images; // row: bytes of its image
        bool group = false;
        bool ramdiskTail = false;
        int result;
        int repartitioned;
        std::vector<uint32_t> newBlocks; // the layout after the rewrite; empty: the old one
        std::vector<std::string> progress;
        std::string logText;
    } cases[] = {
        {"images that fit: only their partitions are written",
         {{kKernel, 5 * kMsysBlock + 1}, {kLibraries, kMsysBlock}},
         false, false, 0, 0, {}, {"P 70", "P 80"}, "UPDTMSysDoPatch: skip updating [RedBoot]"},
        // The kernel lacks two blocks; the ramdisk, kept and with the most
        // to spare, gives both: a new layout, and every partition is
        // written from its image or its backup (the ramdisk's cut to its
        // new length, where it was erased).
        {"a kernel two blocks short",
         {{kKernel, 8 * kMsysBlock - 100}, {kLibraries, 3 * kMsysBlock}},
         false, false, 0, 1, {2, 8, 6, 6, 1, 2, 1, 1}, ProgressSteps(65, 100),
         "): NEED RE-PARTITION!!"},
        {"a group update lacks the image of a partition it would rewrite",
         {{kKernel, 8 * kMsysBlock - 100}, {kLibraries, 3 * kMsysBlock}},
         true, false, -1, 0, {}, {},
         "failed to update. [" + kWholePatchDir + "/RedBoot.msys] does not exist"},
        // What the ramdisk holds beyond its recorded data would not survive
        // its shrinking: the rewrite fails rather than drop it.
        {"a shrinking partition holds more than its new length",
         {{kKernel, 8 * kMsysBlock - 100}, {kLibraries, 3 * kMsysBlock}},
         false, true, -1, 1, {2, 8, 6, 6, 1, 2, 1, 1}, {"P 65", "P 70"},
         "[" + kWholePatchDir + "/b@ckup/mtd_rd.gz] does not fit [/dev/mtd2]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Board b = Load(c.images, c.ramdiskTail);
        if (!c.group) {
            ASSERT_EQ(UPDTBackupOldPartition(b.entries.data(), UPDT_MSYS_PARTITIONS), 0);
        }
        gblGroupUpdate = c.group ? 1 : 0;
        ASSERT_EQ(UPDTMSysInitPatchInfo(b.entries.data(), UPDT_MSYS_PARTITIONS), 0);
        ylib_testing::clearTrace();
        int repartitioned = -1;
        {
            SyslogCapture log;
            ylib_testing::ProgressRecords records;
            EXPECT_EQ(UPDTMSysDoPatch(b.entries.data(), UPDT_MSYS_PARTITIONS, &repartitioned),
                      c.result);
            EXPECT_EQ(repartitioned, c.repartitioned);
            EXPECT_EQ(records.records(), c.progress);
            EXPECT_TRUE(log.waitFor(c.logText)) << c.logText;
        }
        const std::vector<uint32_t> &blocks = c.newBlocks.empty() ? kOldBlocks : c.newBlocks;
        const ylib_testing::WholeFlashLayout layout = ylib_testing::wholeFlashLayout();
        for (size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(gPatchInfo[i].part);
            EXPECT_EQ(layout.lengths[i], blocks[i] * kMsysBlock);
            if (c.result != 0)
                continue;
            // Its image, else what it held, to its (new) end.
            const auto image = c.images.find(i);
            const size_t length = blocks[i] * kMsysBlock;
            const std::string want = image != c.images.end() ? NewImage(i, image->second)
                                                             : b.flash[i].substr(0, length);
            EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(static_cast<int>(i)), Padded(want, length)),
                      "");
        }
        size_t formats = 0;
        for (const auto &e : ylib_testing::trace())
            if (e.request == ZELK_MTD_MSYS_FORMAT) {
                ++formats;
                EXPECT_EQ(e.detail, "units=967");
            }
        EXPECT_EQ(formats, c.newBlocks.empty() ? 0u : 1u);
        if (c.group) {
            for (size_t i = 0; i < b.flash.size(); ++i)
                EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(static_cast<int>(i)), b.flash[i]), "");
            continue;
        }

        ylib_testing::ProgressRecords records;
        EXPECT_EQ(UPDTMSysRollBack(b.entries.data(), UPDT_MSYS_PARTITIONS, repartitioned), 0);
        EXPECT_EQ(records.records(), ProgressSteps(65, 100));
        EXPECT_EQ(ylib_testing::wholeFlashLayout().lengths,
                  std::vector<uint32_t>({2 * kMsysBlock, 6 * kMsysBlock, 8 * kMsysBlock,
                                         6 * kMsysBlock, kMsysBlock, 2 * kMsysBlock, kMsysBlock,
                                         kMsysBlock}));
        for (size_t i = 0; i < b.flash.size(); ++i)
            EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(static_cast<int>(i)), b.flash[i]), "")
                << gPatchInfo[i].part;
    }
    EXPECT_EQ(UPDTMSysDoPatch(nullptr, 8, nullptr), -1);
    EXPECT_EQ(UPDTMSysRollBack(nullptr, 8, 0), -1);
}

} // namespace
