// The pieces of the flash stage on their own: the image written to and
// compared with a partition, the backup folder, the shell-command runner and
// the patch's boot-loader script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/sim_board.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"
#include "updater.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kStageBlock = 0x1000;

std::string PatternBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 97) & 0xFF);
    return s;
}

struct IoCase {
    const char *name;
    bool verify; // UPDTVerifyFile, else UPDTCopyFile
    size_t imageBytes;
    int64_t length;    // what the caller says the image holds
    std::string flash; // the device before (erased when empty)
    int result;
    std::string logText; // "" : nothing logged
};

TEST(FlashStage, WriteAndReadBackTakeExactlyTheRecordedLength)
{
    const std::string image = PatternBytes(20000, 1);
    std::string differsFirst = image, differsSecond = image, differsAfter = image + "tail";
    differsFirst[5] ^= 0x40;
    differsSecond[8192 + 7] ^= 0x40;
    differsAfter[image.size() + 1] ^= 0x40;
    const std::string erased(8 * kStageBlock, '\xFF');
    auto pad = [&](std::string s) {
        s.resize(8 * kStageBlock, '\xFF');
        return s;
    };
    const IoCase cases[] = {
        {"written whole", false, 20000, 20000, erased, 0, ""},
        // The entry would promise bytes the partition never got.
        {"an image shorter than its length fails the write", false, 20000, 20001, erased, -1,
         "read file [/tmp/image] only 20000 bytes, 20001 bytes needed"},
        {"a device too small for the image", false, 20000, 20000, std::string(kStageBlock * 4, '\xFF'),
         -1, "write file [/dev/mtd1] error: (28) "},
        {"nothing to write", false, 20000, 0, erased, -1, ""},
        {"the same bytes", true, 20000, 20000, pad(image), 0, ""},
        {"a difference in the first chunk", true, 20000, 20000, pad(differsFirst), -1,
         "compare file [/tmp/image] vs [/dev/mtd1] error at offset 0x0"},
        {"a difference in the second chunk", true, 20000, 20000, pad(differsSecond), -1,
         "compare file [/tmp/image] vs [/dev/mtd1] error at offset 0x8192"},
        {"what lies beyond the length is not compared", true, 20000, 20000, pad(differsAfter), 0,
         ""},
        {"an image shorter than its length fails the read-back", true, 20000, 20001, pad(image), -1,
         "read file [/tmp/image] only 20000 bytes, 20001 bytes needed"},
        {"a device that ends before the image", true, 20000, 20000, image.substr(0, 12000), -1,
         "read file [/dev/mtd1] error: "},
    };
    writeFile("/tmp/image", image);
    for (const IoCase &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::addMtdDevice(1, c.flash, kStageBlock);
        gullFlashTotal = 2 * image.size();
        gullFlashDone = 0;
        SyslogCapture log;
        const int rc = c.verify ? UPDTVerifyFile("/tmp/image", "/dev/mtd1", c.length, 8192)
                                : UPDTCopyFile("/tmp/image", "/dev/mtd1", c.length, 16384);
        EXPECT_EQ(rc, c.result);
        if (!c.logText.empty()) {
            EXPECT_TRUE(ylib_testing::logLineHas(
                log, {c.verify ? "(UPDTVerifyFile) " : "(UPDTCopyFile) ", c.logText}))
                << c.logText;
        } else {
            EXPECT_FALSE(log.waitFor("(UPDT", std::chrono::milliseconds(20)));
        }
        if (!c.verify && c.result == 0) {
            EXPECT_EQ(ylib_testing::mtdFlash(1), pad(image));
            EXPECT_EQ(gullFlashDone, image.size());
        }
    }
    EXPECT_EQ(UPDTCopyFile(nullptr, "/dev/mtd1", 1, 16384), -1);
    EXPECT_EQ(UPDTCopyFile("/tmp/image", "/dev/mtd1", 1, 0), -1);
    EXPECT_EQ(UPDTVerifyFile("/tmp/image", nullptr, 1, 8192), -1);
}

// The board's partitions loaded as the program loads them before the flash
// stage; returns the directory's entries.
std::vector<FISENTRY> LoadBoard(const ylib_testing::SimBoard &board, const std::string &patchDir)
{
    ylib_testing::installBoard(board, patchDir);
    EXPECT_EQ(chdir(patchDir.c_str()), 0);
    std::snprintf(gszPatchDir, sizeof gszPatchDir, "%s", patchDir.c_str());
    std::memcpy(gPatchInfo, gPatchInfoFull, sizeof gPatchInfo);
    std::memcpy(gPartDevice, gPartDeviceFull, sizeof gPartDevice);
    gnPartitions = UPDT_PARTITIONS_FULL;
    std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "%s", "/dev/mtd7");
    int bytes = 0;
    const int n = ZELKMTDGetPartitionInfo("/dev/mtd7", nullptr, 0, &bytes);
    std::vector<FISENTRY> entries(n > 0 ? n : 0);
    EXPECT_EQ(ZELKMTDGetPartitionInfo("/dev/mtd7", entries.data(), bytes, &bytes), n);
    return entries;
}

// The backup is built for root alone in a folder of its own, one copy per
// directory entry, and counts as "b@ckup" only once whole: what a killed
// backup left behind goes first, while a "b@ckup" already there is the copy
// of the flash before an earlier run changed it, and is never replaced.
TEST(FlashStage, BackupIsBuiltApartAndAKeptBackupIsNeverReplaced)
{
    const ylib_testing::SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/tmp/patch dir";
    std::vector<FISENTRY> entries = LoadBoard(board, patchDir);
    ASSERT_EQ(entries.size(), board.parts.size());
    writeFile(patchDir + "/b@ckup.tmp/mtd_stale", "from a killed backup", 0666);
    ::umask(0);

    ASSERT_EQ(UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())), 0);
    struct stat st;
    ASSERT_EQ(::stat((patchDir + "/b@ckup").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_NE(::access((patchDir + "/b@ckup.tmp").c_str(), F_OK), 0);
    EXPECT_NE(::access((patchDir + "/b@ckup/mtd_stale").c_str(), F_OK), 0);
    auto expectOldFlashInBackup = [&] {
        for (size_t i = 0; i < board.parts.size(); ++i) {
            const std::string copy = patchDir + "/b@ckup/mtd_" + board.parts[i].name;
            EXPECT_EQ(readFile(copy), ylib_testing::oldFlash(board, i)) << copy;
            ASSERT_EQ(::stat(copy.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << copy;
        }
    };
    expectOldFlashInBackup();
    EXPECT_EQ(readFile("/tmp/update.progress"), "P:65:      ");

    // The flash changes (a rewrite began); a second backup keeps the first.
    ylib_testing::addMtdDevice(1, std::string(board.parts[1].blocks * board.eraseSize, 'N'),
                          board.eraseSize);
    {
        SyslogCapture log;
        ASSERT_EQ(UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())), 0);
        EXPECT_TRUE(log.waitFor("keep the backup of an earlier run"));
    }
    expectOldFlashInBackup();

    // A "b@ckup" without a copy of every entry is left as it is, and the
    // backup fails.
    ASSERT_EQ(::unlink((patchDir + "/b@ckup/mtd_zImage").c_str()), 0);
    {
        SyslogCapture log;
        EXPECT_EQ(UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())), -1);
        EXPECT_TRUE(log.waitFor("lacks [" + patchDir + "/b@ckup/mtd_zImage]"));
    }
    EXPECT_EQ(readFile(patchDir + "/b@ckup/mtd_rd.gz"), ylib_testing::oldFlash(board, 2));
    ylib_testing::run({"/bin/rm", "-rf", patchDir + "/b@ckup"});

    // An entry the board does not have cannot be backed up.
    std::strcpy(entries[3].name, "extra");
    SyslogCapture log;
    EXPECT_EQ(UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())), -1);
    EXPECT_TRUE(
        ylib_testing::logLineHas(log, {"UPDTBackupOldPartition(", "): fail to get device path"}));
    EXPECT_EQ(UPDTBackupOldPartition(entries.data(), 0), -1);
    EXPECT_EQ(UPDTDoPatch(nullptr, 8), -1);
    EXPECT_EQ(UPDTRollBack(entries.data(), -1), -1);
}

TEST(FlashStage, ExecuteRunsAShellLineAndFailsOnAnythingButExitZero)
{
    struct {
        const char *cmd;
        int result;
        const char *logText;
    } const cases[] = {
        {"test -d /tmp && echo ran > /tmp/ran", 0, nullptr},
        {
            "exit 3",
            -1,
            "UPDTExecute(",
        },
        {"kill -KILL $$", -1, "killed by signal 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        SyslogCapture log;
        EXPECT_EQ(UPDTExecute(c.cmd), c.result);
        if (c.logText != nullptr) {
            EXPECT_TRUE(ylib_testing::logLineHas(
                log, {c.logText, std::string("failed to execute cmd=[") + c.cmd + "]"}));
        }
    }
    EXPECT_EQ(readFile("/tmp/ran"), "ran\n");
    SyslogCapture log;
    EXPECT_EQ(UPDTExecute("exit 3"), -1);
    EXPECT_TRUE(log.waitFor("failed to execute cmd=[exit 3], ret = 3"));
    EXPECT_EQ(UPDTExecute(nullptr), -1);
}

// The script runs in the patch directory; what it answers is only noted.
TEST(FlashStage, BootLoaderScriptResultNeverStopsTheUpdate)
{
    ylib_testing::makeDir("/tmp/patch");
    ASSERT_EQ(chdir("/tmp/patch"), 0);
    {
        SyslogCapture log;
        EXPECT_EQ(ZELKRedBootUpdCheckAndApply(), 0);
        EXPECT_TRUE(log.waitFor("):No uboot_do_upd.sh, skip bootloader update"));
    }
    writeFile("/tmp/patch/uboot_do_upd.sh", "echo here > ran-in\nexit 1\n", 0644);
    SyslogCapture log;
    EXPECT_EQ(ZELKRedBootUpdCheckAndApply(), 0);
    EXPECT_TRUE(log.waitFor("uboot_do_upd.sh exited with 1"));
    EXPECT_EQ(readFile("/tmp/patch/ran-in"), "here\n");
}

} // namespace
