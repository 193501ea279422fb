// The archive bit of a file or folder cleared for backup, as the kernel
// stand-in keeps it per file: the folder's own bit only, never its files'.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/side_data.h"
#include "testing/support/standins/standin.h"
#include "ylib_error.h"
#include "zelk_backup.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kArchive = 2, kHidden = 4;

TEST(BackupArchiveBit, FileAndFolderLoseOnlyTheirOwnArchiveBit)
{
    writeFile("/volume1/share/dir/f", "f");
    ylib_testing::setDosAttributes("/volume1/share/dir/f", kArchive | kHidden);
    ylib_testing::setDosAttributes("/volume1/share/dir", kArchive);

    EXPECT_EQ(ZELKBackupCleanDirArchiveBit("/volume1/share/dir"), 0);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/share/dir"), 0u);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/share/dir/f"), kArchive | kHidden);

    EXPECT_EQ(ZELKBackupCleanFileArchiveBit("/volume1/share/dir/f"), 0);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/share/dir/f"), kHidden);
    // Both through the kernel's command 15, never passed to this kernel.
    int cleared = 0;
    for (const auto &call : ylib_testing::trace())
        cleared += call.request == 15;
    EXPECT_EQ(cleared, 2);
}

TEST(BackupArchiveBit, MissingPathsAndFifosFailWithoutWaiting)
{
    const struct {
        const char *what;
        int (*clear)(const char *);
        const char *path;
        int code;
    } cases[] = {
        {"missing file", ZELKBackupCleanFileArchiveBit, "/volume1/none", YLIB_ERR_OPEN},
        {"missing folder", ZELKBackupCleanDirArchiveBit, "/volume1/none", YLIB_ERR_OPEN},
        {"a file as folder", ZELKBackupCleanDirArchiveBit, "/volume1/file", YLIB_ERR_OPEN},
        {"NULL file", ZELKBackupCleanFileArchiveBit, nullptr, YLIB_ERR_BAD_PARAM},
        {"NULL folder", ZELKBackupCleanDirArchiveBit, nullptr, YLIB_ERR_BAD_PARAM},
    };
    writeFile("/volume1/file", "x");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(c.clear(c.path), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    // A FIFO has no writer here: the open must not wait for one.
    ASSERT_EQ(mkfifo("/volume1/fifo", 0644), 0);
    EXPECT_EQ(ZELKBackupCleanFileArchiveBit("/volume1/fifo"), 0);
}

} // namespace
