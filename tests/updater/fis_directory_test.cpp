// The FIS directory read from its MTD device into entries, and from there
// into the partition records of the flash stage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/fis_bytes.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"
#include "updater.h"
#include "updt_patchinfo.h"
#include "zelk_mtd.h"

namespace {

using namespace ylib_testing;

// A full board's directory at the top of a 32-bit flash, so that every
// address has all four bytes set.
std::vector<FisEntryBytes> FullBoard()
{
    // The entries lie end to end: RedBoot at 0xFF800000 plus its size 0x40000 gives the kernel's
    // 0xFF840000, and so on up to 0xFFFF0000. In blocks of 0x10000 the sizes are 4, 32, 48, 32, 1,
    // 8, 1 and 1, together 127. The block counts in RecordCases() are worked out from these
    // numbers, so a changed size or data length here changes the expected balances there.
    return {
        {"RedBoot", 0xFF800000, 0x01000000, 0x00040000, 0x01000010, 0x0002F000, 0xD1D2D3D4, 0xF1F2F3F4},
        {"zImage", 0xFF840000, 0x00400000, 0x00200000, 0x00400040, 0x001A0000, 0xD5D6D7D8, 0xF5F6F7F8},
        {"rd.gz", 0xFFA40000, 0x00800000, 0x00300000, 0x00000000, 0x002C0000, 0, 0},
        {"AllLib.tgz", 0xFFD40000, 0, 0x00200000, 0, 0x001F0000, 0, 0},
        {"vendor", 0xFFF40000, 0, 0x00010000, 0, 0x00000400, 0, 0},
        {"zelkcfg", 0xFFF50000, 0, 0x00080000, 0, 0x00080000, 0, 0},
        {"RedBoot Config", 0xFFFD0000, 0, 0x00010000, 0, 0x00001000, 0, 0},
        {"FIS Directory", 0xFFFE0000, 0, 0x00010000, 0, 0x00010000, 0, 0},
    };
}

// One directory image and what reading it must give. The log text is looked at only when the
// result is -1, so a text on a row that succeeds would go unchecked, and a failing row has to have
// one.
struct ReadCase {
    const char *name;
    std::string device;
    int result;                         // entries, or -1
    std::vector<FisEntryBytes> entries; // what they decode to
    const char *logText;                // a line that must be logged, or nullptr
};

std::vector<ReadCase> ReadCases()
{
    const std::vector<FisEntryBytes> full = FullBoard();
    const std::vector<FisEntryBytes> first2(full.begin(), full.begin() + 2);
    // The first name fills all 16 bytes, so the flash address follows it directly. Its numbers
    // have a different value in each byte, which makes a swapped byte order or a shifted field
    // show up.
    const std::vector<FisEntryBytes> sixteen = {
        {"Sixteen_chars_ab", 0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x10111213, 1, 2},
        full[1],
    };
    // In the last two rows nothing marks the end, so reading goes on until the device runs out:
    // after eight whole entries in one, and 100 bytes into a third entry in the other. The
    // expected errno of 0 belongs to a read that came back short without a system error.
    return {
        {"full board: eight entries", fisDirectory(full), 8, full, nullptr},
        {"a name of 16 characters has no terminator", fisDirectory(sixteen), 2, sixteen, nullptr},
        {"an end at the start: no entries", fisDirectory({}), 0, {}, nullptr},
        {"an early end hides what follows", fisDirectory(first2) + fisDirectory(full), 2, first2,
         nullptr},
        {"no end at all: the read past the device fails", fisDirectory(full, false), -1, {},
         "): failed to read from /dev/mtd7(errno = 0)"},
        {"a device that ends inside an entry", fisDirectory(first2, false) + std::string(100, 'x'),
         -1, {}, "): failed to read from /dev/mtd7"},
    };
}

// The index is the entry's place in the directory, because the fill of the unused bytes depends on
// it. An entry copied to the wrong slot therefore fails even if its named fields were right.
void ExpectEntry(const FISENTRY &got, const FisEntryBytes &want, size_t index)
{
    // The length is bounded by the field, since a name of 16 characters has no terminator and a
    // plain string read would run on into the flash address.
    EXPECT_EQ(std::string(got.name, strnlen(got.name, sizeof got.name)), want.name);
    EXPECT_EQ(got.flash_base, want.flashBase);
    EXPECT_EQ(got.mem_base, want.memBase);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.entry_point, want.entryPoint);
    EXPECT_EQ(got.data_length, want.dataLength);
    EXPECT_EQ(got.desc_cksum, want.descCksum);
    EXPECT_EQ(got.file_cksum, want.fileCksum);
    // ASSERT stops at the first wrong byte instead of reporting each one. It leaves only this
    // helper, so the caller still goes on to the next entry.
    for (size_t i = 0; i < sizeof got.unused; ++i)
        ASSERT_EQ(got.unused[i], ylib_testing::fisFillByte(index, ylib_testing::kFisUnusedAt + i))
            << "unused byte " << i;
}

// Each row follows the calling order the function is made for: a first call without a buffer
// measures the directory, a second copies it into a buffer of that size.
TEST(FisDirectory, ReadTable)
{
    for (const ReadCase &c : ReadCases()) {
        SCOPED_TRACE(c.name);
        ylib_testing::addMtdDevice(7, c.device);
        SyslogCapture log;
        // Starts at a value no row expects, so a call that never sets the count is noticed, also
        // for the empty directory, where 0 bytes are expected.
        int bytes = -1;
        ASSERT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes), c.result);
        if (c.result < 0) {
            EXPECT_TRUE(log.waitFor(c.logText));
            continue;
        }
        // An entry takes 256 bytes and the end of the directory is not counted: eight entries
        // measure 2048 bytes.
        EXPECT_EQ(bytes, c.result * 256);
        // Copying into exactly the measured size works ...
        std::vector<FISENTRY> entries(c.result + 1);
        int copied = -1;
        // With no entries the measured size is 0, and a buffer of size 0 is refused as a parameter
        // error, so 1 is passed instead. The one spare element in the vector keeps its pointer
        // from being null in that case.
        ASSERT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes > 0 ? bytes : 1, &copied),
                  c.result);
        EXPECT_EQ(copied, bytes);
        for (int i = 0; i < c.result; ++i) {
            SCOPED_TRACE(c.entries[i].name);
            ExpectEntry(entries[i], c.entries[i], i);
        }
        // ... one entry less does not.
        if (c.result > 0) {
            // For the full board this offers 1792 bytes for 2048. A row with exactly one entry
            // would offer 0 here and get the parameter error rather than the memory message, so
            // such a row would need a check of its own.
            EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes - 256, &copied), -1);
            EXPECT_TRUE(log.waitFor("ZELKMTDGetPartitionInfo("));
            EXPECT_TRUE(log.waitFor("): not enough memory"));
        }
    }
}

TEST(FisDirectory, NamesMatchIgnoringCaseWithinTheirSixteenBytes)
{
    // The order matters: "RedBoot Config" stands before the two spellings of "RedBoot", so a match
    // on the beginning of a name would answer 1, and a search that took the last match would
    // answer 3.
    const std::vector<FisEntryBytes> dir = {
        {"Sixteen_chars_ab", 1, 0, 0x10000, 0, 0, 0, 0},
        {"RedBoot Config", 2, 0, 0x10000, 0, 0, 0, 0},
        {"redboot", 3, 0, 0x10000, 0, 0, 0, 0},
        {"RedBoot", 4, 0, 0x10000, 0, 0, 0, 0},
    };
    ylib_testing::addMtdDevice(7, fisDirectory(dir));
    std::vector<FISENTRY> entries(dir.size());
    int bytes = 0;
    ASSERT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", entries.data(), 256 * 4, &bytes), 4);

    // "Sixteen_chars_abc" has 17 characters and equals entry 0 if cut to 16, yet must not match;
    // nor may the 15 characters of "Sixteen_chars_a". "REDBOOT" fits entries 2 and 3, and the
    // first one wins.
    struct {
        const char *name;
        int index;
    } const lookups[] = {
        {"SIXTEEN_CHARS_AB", 0}, {"Sixteen_chars_a", -1}, {"Sixteen_chars_abc", -1},
        {"redboot config", 1},   {"REDBOOT", 2},          {"FIS Directory", -1},
    };
    for (const auto &l : lookups)
        EXPECT_EQ(GetIdxByName(l.name, entries.data(), 4), l.index) << l.name;
    // Only the first entries count.
    EXPECT_EQ(GetIdxByName("RedBoot", entries.data(), 2), -1);
}

TEST(FisDirectory, BadArgumentsAreRefusedBeforeTheDeviceIsOpened)
{
    SyslogCapture log;
    FISENTRY one;
    int bytes = 0;
    EXPECT_EQ(ZELKMTDGetPartitionInfo(nullptr, nullptr, 0, &bytes), -1);
    EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, nullptr), -1);
    EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", &one, 0, &bytes), -1);
    EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", &one, -256, &bytes), -1);
    EXPECT_TRUE(log.waitFor("ZELKMTDGetPartitionInfo("));
    EXPECT_TRUE(log.waitFor("): parameter error"));
    // This has to come before the call on /dev/mtd9, which does log that text. The short wait is
    // the price of showing that a message does not appear.
    EXPECT_FALSE(log.waitFor("fail to open", std::chrono::milliseconds(50)));
    // With valid arguments the open is tried, and errno 2 is ENOENT: there is no such device.
    EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd9", nullptr, 0, &bytes), -1);
    EXPECT_TRUE(log.waitFor("): fail to open mtd device, errno = 2"));
}

// ---- Partition records ----

constexpr uint32_t kDirectoryFlashBlock = 0x10000;

// The fields of a PATCHINFO that differ between rows; adjust is expected to be 0 throughout and is
// checked apart. The balance counts erase blocks left free in the partition, not bytes.
struct RowWant {
    uint32_t start;
    uint32_t size;
    uint32_t datalen;
    int32_t balance;
    int32_t fneedupdate;
};

// A partition kept as the directory has it.
RowWant Kept(const FisEntryBytes &e, int32_t balance) { return {e.flashBase, e.size, e.dataLength, balance, 0}; }
// A partition to be rewritten with an image of that many bytes.
RowWant Rewritten(const FisEntryBytes &e, uint32_t bytes, int32_t balance) { return {e.flashBase, e.size, bytes, balance, 1}; }

// The rows follow the order of gPatchInfo, not that of the directory, and are compared only when
// the result is 0. With entries at -1 the case ends after the measuring call, so its result is
// never looked at. An empty logTexts means the log is not checked.
struct RecordCase {
    const char *name;
    bool tinlet;
    std::string directory;                      // flash of the directory's device
    std::map<std::string, std::string> images;  // the patch directory's image files
    std::optional<std::string> bootFlash;       // flash of /dev/mtd0
    int entries;                                // what the directory reads as (-1: fails)
    int result;
    std::vector<RowWant> rows;
    std::vector<std::string> logTexts;          // one log line holds them all
};

// The boot loader's image and the flash that holds it padded as erased.
const std::string kBootImage = [] {
    std::string image(0x2F000, '\0');
    // Seven times the index alone would repeat every 256 bytes; the second term shifts the pattern
    // by one every 251 bytes. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in a char.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + i / 251);
    return image;
}();
// Must stay below kBootImage: globals of one source file are initialised in the order they are
// written, and this one reads the other. The 0x11000 bytes of 0xFF fill the partition's 0x40000.
const std::string kBootFlash = kBootImage + std::string(0x40000 - 0x2F000, '\xFF');

std::vector<RecordCase> RecordCases()
{
    const std::vector<FisEntryBytes> full = FullBoard();
    // These refer into full, which is const and outlives them. The variants below change copies,
    // so the expected rows keep the original values.
    const FisEntryBytes &boot = full[0], &kernel = full[1], &ramdisk = full[2], &libs = full[3],
                        &vendor = full[4], &cfg = full[5], &bootCfg = full[6], &fis = full[7];
    const std::vector<FisEntryBytes> tinlet = {boot, kernel, ramdisk, vendor, bootCfg, fis};
    std::vector<FisEntryBytes> withSixteen = full;
    // The name has 16 characters, starts like the kernel's and stands before it, so a lookup
    // comparing only the first letters would put 0xFF000000 in the kernel's row.
    withSixteen.insert(withSixteen.begin() + 1, {"zImage.fallback1", 0xFF000000, 0, 0x100000, 0, 0x10, 0, 0});
    std::vector<FisEntryBytes> noLibs = full;
    noLibs.erase(noLibs.begin() + 3);
    std::vector<FisEntryBytes> emptyFis = full;
    emptyFis[7].size = 0;
    // The directory may list its partitions in any order; here it ends
    // before the ramdisk.
    const std::vector<FisEntryBytes> beforeEnd = {fis, bootCfg, boot, kernel};
    const std::vector<FisEntryBytes> afterEnd = {ramdisk, libs, vendor, cfg};

    // Kept partitions: whole blocks of the partition minus blocks of the data.
    const std::vector<RowWant> allKept = {Kept(boot, 4 - 3), Kept(kernel, 32 - 26), Kept(ramdisk, 48 - 44),
                                          Kept(libs, 32 - 31), Kept(vendor, 0), Kept(cfg, 0),
                                          Kept(bootCfg, 0), Kept(fis, 0)};
    std::vector<RowWant> kernelAndRamdisk = allKept;
    kernelAndRamdisk[1] = Rewritten(kernel, 0x1A0001, 32 - 27); // one byte more: one block more
    kernelAndRamdisk[2] = Rewritten(ramdisk, 0x2C0000, 48 - 44); // exactly 44 blocks
    // The ramdisk's partition is called rd.gz, but its image file is rd.bin.
    const std::map<std::string, std::string> kernelAndRamdiskImages = {
        {"zImage", std::string(0x1A0001, 'k')}, {"rd.bin", std::string(0x2C0000, 'r')}};
    std::vector<RowWant> newBoot = allKept;
    newBoot[0] = Rewritten(boot, 0x2F000, 4 - 3);
    std::string otherBoot = kBootImage;
    // One bit changes and the length stays the same, so only a comparison of the contents can find
    // the difference.
    otherBoot[0x1000] ^= 1;
    // The boot loader's entry still records the old image's length.
    std::vector<FisEntryBytes> oldBootLength = full;
    // 0x2A003 bytes need three blocks, just as 0x2F000 do, so the balance stays 1 and only datalen
    // can differ. It becomes 0x2F000 when the flash is found to hold the image, and stays 0x2A003
    // when the flash cannot be read. Both cases expect the same log line, so datalen alone tells
    // them apart.
    oldBootLength[0].dataLength = 0x2A003;
    std::vector<RowWant> bootWithImageLength = allKept;
    bootWithImageLength[0].datalen = 0x2F000;
    std::vector<RowWant> bootAsRecorded = allKept;
    bootAsRecorded[0] = Kept(oldBootLength[0], 4 - 3);

    // The total of 167 is the blocks of the three images, 27 for the kernel, 44 for the ramdisk
    // and 96 for the libraries, against 127 in the whole directory. The kept partitions are not
    // part of that sum.
    return {
        {"full board: images of kernel and ramdisk, the rest kept", false, fisDirectory(full),
         kernelAndRamdiskImages, std::nullopt, 8, 0, kernelAndRamdisk, {}},
        {"tinlet board: six rows, the directory on /dev/mtd5", true, fisDirectory(tinlet),
         {{"vendor", std::string(0x10000, 'v')}}, std::nullopt, 6, 0,
         {Kept(boot, 1), Kept(kernel, 6), Kept(ramdisk, 4), Rewritten(vendor, 0x10000, 0), Kept(bootCfg, 0),
          Kept(fis, 0)},
         {}},
        {"a name of 16 characters before the kernel is not the kernel", false, fisDirectory(withSixteen),
         kernelAndRamdiskImages, std::nullopt, 9, 0, kernelAndRamdisk, {}},
        {"a board partition missing from the directory", false, fisDirectory(noLibs), {}, std::nullopt, 7,
         -1, {}, {"UPDTInitPatchInfo(", "): get idx of partition 3 [AllLib.tgz] fail"}},
        {"an early end hides the partitions after it", false, fisDirectory(beforeEnd) + fisDirectory(afterEnd),
         {}, std::nullopt, 4, -1, {}, {"UPDTInitPatchInfo(", "): get idx of partition 2 [rd.gz] fail"}},
        {"no end at all: the directory cannot be read", false, fisDirectory(full, false), {}, std::nullopt,
         -1, -1, {}, {}},
        {"images beyond the flash", false, fisDirectory(full),
         {{"zImage", std::string(0x1A0001, 'k')}, {"rd.bin", std::string(0x2C0000, 'r')},
          {"AllLib.tgz", std::string(0x600000, 'l')}},
         std::nullopt, 8, -1, {}, {"UPDTInitPatchInfo(", "): the binary size exceeds flash size limit(total = 167)"}},
        {"a directory entry of length 0 leaves no flash", false, fisDirectory(emptyFis), {}, std::nullopt, 8,
         -1, {}, {"UPDTInitPatchInfo(", "): flashsize == 0"}},
        {"a boot loader image that the flash already holds is kept", false, fisDirectory(full),
         {{"RedBoot.msys", kBootImage}}, kBootFlash, 8, 0, allKept,
         {"Skipping RedBoot.msys due to the checksum matches"}},
        {"a changed boot loader image is rewritten", false, fisDirectory(full),
         {{"RedBoot.msys", otherBoot}}, kBootFlash, 8, 0, newBoot, {}},
        {"a boot loader flash that cannot be read keeps the boot loader", false, fisDirectory(full),
         {{"RedBoot.msys", otherBoot}}, std::nullopt, 8, 0, allKept,
         {"Skipping RedBoot.msys due to the checksum matches"}},
        {"a boot loader the flash already holds is kept with the image's length", false,
         fisDirectory(oldBootLength), {{"RedBoot.msys", kBootImage}}, kBootFlash, 8, 0,
         bootWithImageLength, {"Skipping RedBoot.msys due to the checksum matches"}},
        {"a boot loader kept for want of a checksum keeps the length its entry records", false,
         fisDirectory(oldBootLength), {{"RedBoot.msys", kBootImage}}, std::nullopt, 8, 0,
         bootAsRecorded, {"Skipping RedBoot.msys due to the checksum matches"}},
    };
}

TEST(FisDirectory, PartitionRecordsTable)
{
    int index = 0;
    for (const RecordCase &c : RecordCases()) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so that no image of an earlier case is found by a later
        // one.
        const std::string patch = "/tmp/patch" + std::to_string(index++);
        ylib_testing::makeDir(patch);
        // UPDTInitPatchInfo is given no path, so the working directory is what leads it to this
        // case's images.
        ASSERT_EQ(chdir(patch.c_str()), 0);
        for (const auto &[file, content] : c.images)
            writeFile(patch + "/" + file, content);
        ::unlink("/dev/mtd0");
        if (c.bootFlash)
            ylib_testing::addMtdDevice(0, *c.bootFlash, kDirectoryFlashBlock);
        const char *device = c.tinlet ? "/dev/mtd5" : "/dev/mtd7";
        ylib_testing::addMtdDevice(c.tinlet ? 5 : 7, c.directory, kDirectoryFlashBlock);
        // UPDTInitPatchInfo fills in these records, so they are set back from the templates each
        // time; otherwise a case could pass on values left by the one before. The records, the
        // device names and the partition count belong to one board type and have to be switched
        // together.
        std::memcpy(gPatchInfo, c.tinlet ? gPatchInfoTinlet : gPatchInfoFull, sizeof gPatchInfo);
        std::memcpy(gPartDevice, c.tinlet ? gPartDeviceTinlet : gPartDeviceFull, sizeof gPartDevice);
        gnPartitions = c.tinlet ? UPDT_PARTITIONS_TINLET : UPDT_PARTITIONS_FULL;

        int bytes = 0;
        ASSERT_EQ(ZELKMTDGetPartitionInfo(device, nullptr, 0, &bytes), c.entries);
        if (c.entries < 0)
            continue;
        std::vector<FISENTRY> entries(c.entries);
        ASSERT_EQ(ZELKMTDGetPartitionInfo(device, entries.data(), bytes, &bytes), c.entries);
        // Opened after the directory was read, so that the texts found come from building the
        // records.
        SyslogCapture log;
        ASSERT_EQ(UPDTInitPatchInfo(entries.data(), c.entries), c.result);
        if (!c.logTexts.empty()) {
            EXPECT_TRUE(ylib_testing::logLineHas(log, c.logTexts)) << c.logTexts.back();
        }
        if (c.result != 0)
            continue;
        EXPECT_EQ(gEraseBlockSize, kDirectoryFlashBlock);
        // Asserted, because the loop below indexes gPatchInfo by the expected rows. A directory
        // with nine entries still gives eight rows: extra entries add none.
        ASSERT_EQ(static_cast<int>(c.rows.size()), gnPartitions);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const PATCHINFO &row = gPatchInfo[i];
            const RowWant &want = c.rows[i];
            SCOPED_TRACE(row.part);
            EXPECT_EQ(row.start, want.start);
            EXPECT_EQ(row.size, want.size);
            EXPECT_EQ(row.datalen, want.datalen);
            EXPECT_EQ(row.balance, want.balance);
            EXPECT_EQ(row.adjust, 0);
            EXPECT_EQ(row.fneedupdate, want.fneedupdate);
        }
        // The record after the last one in use has no name, which marks the end of the table for
        // both board types.
        EXPECT_EQ(gPatchInfo[gnPartitions].part, nullptr);
    }
}

TEST(FisDirectory, BootLoaderTestAnswersAndLeavesNoCopyBehind)
{
    ylib_testing::makeDir("/tmp/patch");
    ASSERT_EQ(chdir("/tmp/patch"), 0);
    PATCHINFO row{"RedBoot", "RedBoot.msys", 0, 0x2F000, 0x40000, 0, 0, 0};
    // The answers are 0 for the same contents, 1 for a change and -1 when the flash gives no
    // checksum. The image is shorter than the partition yet counts as the same, as the rest of the
    // flash is erased. Cut to 0x2E000 bytes it differs, because the flash holds data where the
    // padding would be.
    const struct {
        const char *name;
        std::optional<std::string> image;
        std::optional<std::string> flash;
        int answer;
        const char *logText;
    } cases[] = {
        {"same image", kBootImage, kBootFlash, 0, nullptr},
        {"one bit differs", std::string(kBootImage).replace(5, 1, "\x01"), kBootFlash, 1, nullptr},
        {"image padded short of the partition differs", kBootImage.substr(0, 0x2E000), kBootFlash, 1, nullptr},
        {"no flash to compare with", kBootImage, std::nullopt, -1, "Fail to get checksum of /dev/mtd0"},
        {"an image that cannot be copied counts as a change", std::nullopt, kBootFlash, 1,
         "fail to copy Image (RedBoot.msys) to a temp file. WEXITSTATUS()=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("/tmp/patch/RedBoot.msys");
        ::unlink("/dev/mtd0");
        // Both files were removed just above, so a case without an image or flash really runs
        // without it.
        if (c.image)
            writeFile("/tmp/patch/RedBoot.msys", *c.image);
        if (c.flash)
            ylib_testing::addMtdDevice(0, *c.flash, kDirectoryFlashBlock);
        SyslogCapture log;
        EXPECT_EQ(UPDTIsBootLoaderChanged(&row, 0), c.answer);
        if (c.logText) {
            EXPECT_TRUE(log.waitFor(c.logText));
        }
        // Checked after every case, so the temporary copy has to be gone on the failing paths too,
        // not only after a completed comparison.
        EXPECT_EQ(ylib_testing::run({"/bin/sh", "-c", "ls /tmp | grep imgbuff"}).out, "");
    }
}

} // namespace
