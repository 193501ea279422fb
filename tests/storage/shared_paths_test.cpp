// Every storage path in a shared folder, planted by another user before the
// operation that uses it runs as root: the operation ends within its time,
// follows no link, believes nothing planted, and either works with a file
// (or folder) of root's own or answers as if nothing were there.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/internal/mount_vol.h"
#include "storage/internal/space_sem.h"
#include "storage/internal/vspace_layers.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "zelk_external_disk.h"
#include "zelk_fs_progress.h"
#include "zelk_ha_lib.h"
#include "zelk_mount_vol.h"
#include "zelk_space.h"
#include "zelk_usb.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

// What must be at the planted path once the operation is done.
enum class Own { Nothing, File, Folder };

// Describes one path and the operation that uses it. The planting test runs the operation against
// each kind of plant, and a second test runs it against the bait in a root file to show that the
// row can fail at all.
struct Row {
    const char *name;
    // May be only a prefix: "/tmp/space/lock/action_" is listed while the plant goes to the full
    // name "/tmp/space/lock/action_batch.lock".
    const char *listed;   // its kSharedPaths entry
    const char *planted;  // where the plant goes
    // Text that the operation would act on if it believed it (given to the
    // planted file and the link's target); empty: the plant's own text.
    const char *bait;
    // Root fixtures the operation needs, kept alive while it runs.
    std::function<std::shared_ptr<void>()> prepare;
    // Runs as root in a child: empty when it ended as it must, else what
    // went wrong.
    std::function<std::string()> op;
    // For Nothing, the path is not examined after the operation. Readers use that value, while
    // operations that create the path name the kind they must leave behind.
    Own own;
    // The bait in a file of root's own changes the answer: the row would
    // catch a reader that believed the plant.
    bool baitMatters;
};

// An empty string is the verdict for success, so checks can return this directly. The text is
// built before the call even when ok is true.
std::string Expect(bool ok, const std::string &what) { return ok ? std::string() : what; }

std::string Code() { return " (code 0x" + std::to_string(YLIBCErrorGetCode()) + ")"; }

// The one entry that the layer rows store. LayerSetWorks compares the written file with these
// values in this order, so a change here needs the same change there. The caller frees the hash.
PYLIBSZHASH LayerHash()
{
    PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
    YLIBCSzHashSetValue(&hash, VSPACE_KEY_SPACE, "/dev/md9");
    YLIBCSzHashSetValue(&hash, "FCACHE", "/dev/mapper/cachedev9");
    YLIBCSzHashSetValue(&hash, VSPACE_KEY_REFERENCE, "/volume9");
    return hash;
}

// Stores the entry and compares the whole status file, not just the new line, so that text carried
// over from a planted file shows up as a difference.
std::string LayerSetWorks()
{
    PYLIBSZHASH hash = LayerHash();
    const int rc = ZELKVirtualSpaceLayerSet("uuid-9", hash);
    YLIBCSzHashFree(hash);
    if (rc != 0)
        return "the layer set failed" + Code();
    return Expect(readFile(VSPACE_LAYER_STATUS_FILE) ==
                      "uuid-9=\"SPACE:/dev/md9,FCACHE:/dev/mapper/cachedev9,REFERENCE:/volume9\"\n",
                  "the status file holds more than the one entry: " +
                      readFile(VSPACE_LAYER_STATUS_FILE));
}

// Looks the baited entry up in both possible ways, by its key and by its space path, since either
// lookup alone could miss a reader that believes the file.
std::string LayerGetFindsNothing()
{
    PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
    VSPACE_LAYER_CRITERIA byKey{"uuid-md2", nullptr};
    VSPACE_LAYER_CRITERIA bySpace{nullptr, "/dev/md2"};
    const int rcKey = ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &byKey, &hash, nullptr);
    // Saved at once because the second lookup may overwrite the error code.
    const int codeKey = YLIBCErrorGetCode();
    const int rcSpace =
        ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &bySpace, &hash, nullptr);
    YLIBCSzHashFree(hash);
    return Expect(rcKey == -1 && codeKey == YLIB_ERR_NOT_FOUND && rcSpace == -1,
                  "a layer entry was found");
}

// Takes the lock and then checks that it is tied to the file now at the path. ftok builds its key
// from the file's device and inode numbers, so a set made from a planted file that was later
// replaced would have a different key.
std::string SpaceLockWorks()
{
    const int semId = ZELKSpaceLock(ZELK_SPACE_LOCK_BATCH, 1);
    if (semId < 0)
        return "the space lock failed" + Code();
    semid_ds set {};
    const bool sameKey = zelk::space::SemStat(semId, &set) == 0 &&
                         set.sem_perm.__key == ftok(SpaceLockPathGet(ZELK_SPACE_LOCK_BATCH), 0);
    // Released before the verdict is returned, so that a failed comparison does not leave the lock
    // held.
    ZELKSpaceUnlock(semId);
    return Expect(sameKey, "the set's key is not that of the lock file now in place");
}

// Sets both values that make HA count as running, so only a believed "not running" mark could
// change the answer to 0. The settings are plain files, hence there is no object to keep alive.
std::shared_ptr<void> HaConfigured()
{
    writeFile("/etc.defaults/zelkinfo.conf", "support_ha=\"yes\"\n");
    writeFile("/etc/zelkinfo.conf", "runha=\"yes\"\n");
    return nullptr;
}

// Rows that read have Own::Nothing and a bait that matters. Rows that write expect a file or
// folder of root's own, and the snapshot marker is both. A path that is written and read, such as
// the space map, has one row for each. An empty bait is enough where the mere presence of the file
// is the message, as with the HA marks.
const Row kRows[] = {
    {"SpaceFolder", "/tmp/space", "/tmp/space", "", {},
     [] { return Expect(ZELKSpaceTmpFolderCreate() == 0, "the folder was not made" + Code()); },
     Own::Folder, false},
    {"SpaceLockFolder", "/tmp/space/lock", "/tmp/space/lock", "", {}, SpaceLockWorks,
     Own::Folder, false},
    {"SpaceLockFile", "/tmp/space/lock/action_", "/tmp/space/lock/action_batch.lock", "", {},
     SpaceLockWorks, Own::File, false},
    {"SpaceMapWrite", "/tmp/space/space_mapping.xml", ZELK_SPACE_MAP_FILE, "", {},
     [] { return Expect(SpaceMapFileWrite(nullptr) == 0, "the map was not written" + Code()); },
     Own::File, false},
    {"SpaceMapRead", "/tmp/space/space_mapping.xml", ZELK_SPACE_MAP_FILE,
     "<?xml version=\"1.0\"?>\n<spaces>\n\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n"
     "\t</space>\n</spaces>\n",
     {},
     [] {
         // The bait describes one space, so a reader that believed it would return 1 instead of 0.
         SPACE_INFO *list = nullptr;
         const int count = ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &list);
         ZELKSpaceInfoListFree(list);
         return Expect(count == 0, "the map gave " + std::to_string(count));
     },
     Own::Nothing, true},
    {"SpaceMetaWrite", "/tmp/space/space_meta.status", ZELK_SPACE_META_FILE, "", {},
     [] { return Expect(SpaceMetaDump2File(nullptr) == 0, "the meta file was not written"); },
     Own::File, false},
    {"SpaceBuildFile", "/tmp/space/space_building_", "/tmp/space/space_building_1_1",
     "pid=1\npath=/volume9\nspace_type=1\n", {},
     [] {
         SPACE_BUILD_INFO *head = nullptr;
         const int rc = ZELKSpaceBuildFileGet(&head);
         // Noted before the list is freed, because the pointer must not be relied on afterwards.
         const bool none = head == nullptr;
         SpaceBuildInfoListFree(head);
         return Expect(rc == 0 && none, "a build was counted, or the call failed" + Code());
     },
     Own::Nothing, true},
    {"UsbGuidTable", "/tmp/usbguidtab", ZELK_USB_GUID_TABLE, "sdq=GUID-B\n",
     [] {
         // Supplies the second half of the lookup. The bait maps sdq to GUID-B and this map gives
         // GUID-B the number 7, so without it the lookup would fail whether or not the plant was
         // believed.
         writeFile(ZELK_USB_POSTFIX_MAP, "7=GUID-B\n");
         return std::shared_ptr<void>();
     },
     [] {
         int n = -1;
         return Expect(ZELKDiskDevGetPostfixNumber("sdq", &n, ZELK_PORT_USB) == -1,
                       "postfix " + std::to_string(n) + " from the planted table");
     },
     Own::Nothing, true},
    {"EsataGuidTable", "/tmp/esataguidtab", ZELK_ESATA_GUID_TABLE, "sdq=GUID-B\n",
     [] {
         // As in the USB row, the number for GUID-B must exist so that a believed table would give
         // 7.
         writeFile(ZELK_ESATA_POSTFIX_MAP, "7=GUID-B\n");
         return std::shared_ptr<void>();
     },
     [] {
         int n = -1;
         return Expect(ZELKDiskDevGetPostfixNumber("sdq", &n, ZELK_PORT_ESATA) == -1,
                       "postfix " + std::to_string(n) + " from the planted table");
     },
     Own::Nothing, true},
    {"CardReader", "/tmp/cardreader", ZELK_CARD_READER_FILE, "/devices/platform/host0\n",
     [] {
         // The tree has to last while the operation runs, so it is returned as a shared pointer.
         // The cast to void keeps the original deleter, and the tree is still destroyed properly.
         auto sys = std::make_shared<ylib_testing::SysTree>();
         sys->addDisk({.name = "sda", .host = ylib_testing::SysTree::Host::Platform});
         return std::static_pointer_cast<void>(sys);
     },
     [] { return Expect(DiskIsCardReader("sda") == 0, "sda taken for a card reader"); },
     Own::Nothing, true},
    {"UsbDiskApplying", "/tmp/usbdiskapplying", ZELK_USB_DISK_APPLYING_FILE,
     "sdq=formatting\n", {},
     [] { return Expect(ylib::vol::UsbDiskIsUsable("sdq") == 1, "sdq taken for busy"); },
     Own::Nothing, true},
    {"LayerStatusWrite", "/tmp/vspace_layer.status", VSPACE_LAYER_STATUS_FILE, "", {},
     LayerSetWorks, Own::File, false},
    {"LayerStatusRead", "/tmp/vspace_layer.status", VSPACE_LAYER_STATUS_FILE,
     "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n", {},
     LayerGetFindsNothing, Own::Nothing, true},
    {"LayerLock", "/tmp/vspace_layer.lock", VSPACE_LAYER_LOCK_FILE, "", {}, LayerSetWorks,
     Own::File, false},
    {"SnapshotOriginMarker", "/tmp/snap-origin-module-init", SNAPSHOT_ORIGIN_MARKER, "",
     [] {
         // A leftover origin makes the marker's effect visible: initialization clears it, unless a
         // believed marker says that the work is already done.
         writeFile("/dev/mapper/vol9-origin", "");
         return std::shared_ptr<void>();
     },
     [] {
         ZELKSpaceSnapshotOriginInit();
         // Success is the failure of lstat, since the stale origin must be gone.
         struct stat st {};
         return Expect(lstat("/dev/mapper/vol9-origin", &st) != 0,
                       "the stale origin stayed: the planted marker was believed");
     },
     Own::File, true},
    {"HaRunningMark", "/tmp/.ha.running", ZELK_HA_RUNNING_MARK, "", {},
     [] { return Expect(ylib::vspace::ZELKHAIsRunning() == 0, "HA taken for running"); },
     Own::Nothing, true},
    {"HaNotRunningMark", "/tmp/.ha.not.running", ZELK_HA_NOT_RUNNING_MARK, "", HaConfigured,
     [] { return Expect(ylib::vspace::ZELKHAIsRunning() == 1, "HA taken for stopped"); },
     Own::Nothing, true},
    {"MkfsProgress", "/tmp/mkfs.progress.", "/tmp/mkfs.progress.md2", "5/10\n", {},
     [] {
         // The bait would give 5/10. The planted file must instead be answered like an absent one,
         // with the not-exist code.
         unsigned long long done = 1, total = 1;
         const int rc = ZELKFSMkfsStatusGet("/dev/md2", &done, &total);
         return Expect(rc == -1 && YLIBCErrorGetCode() == YLIB_ERR_NOT_EXIST,
                       "mkfs progress " + std::to_string(done) + "/" + std::to_string(total));
     },
     Own::Nothing, true},
    {"ResizeProgress", "/tmp/resize2fs.progress.", "/tmp/resize2fs.progress.md2", "42.5\n", {},
     [] {
         ylib_testing::skipPauses();
         // Starts at -1 so that the 0 expected below shows the call has reset the value, even
         // though it fails.
         float percent = -1.0f;
         const int rc = ZELKFSExpandProgressGet("/dev/md2", &percent);
         return Expect(rc == -1 && percent == 0.0f,
                       "resize progress " + std::to_string(percent));
     },
     Own::Nothing, true},
    {"DdProgress", "/tmp/zelkdd.", "/tmp/zelkdd.sdq", "1048576/2097152\n", {},
     [] {
         // Unlike the other progress readers, this one answers 0 and leaves both values alone, so
         // 99 must survive. The bait would replace them with 1048576 and 2097152.
         unsigned long long done = 99, total = 99;
         const int rc = ZELKDiskDDProgressGet("/dev/sdq", &done, &total);
         return Expect(rc == 0 && done == 99 && total == 99,
                       "copy progress " + std::to_string(done) + "/" + std::to_string(total));
     },
     Own::Nothing, true},
};

// The operation in a child with a deadline: a FIFO that blocks it shows as
// a failure, not as a stuck test.
std::string RunWithDeadline(const std::function<std::string()> &op)
{
    // Carries the verdict text, because the child has its own memory and its exit status can hold
    // only a number.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return "pipe failed";
    ylib_testing::Child child([&] {
        close(pipeFds[0]);
        const std::string verdict = op();
        const ssize_t ignored = write(pipeFds[1], verdict.data(), verdict.size());
        (void)ignored;
        return 0;
    });
    // The parent has to close its copy of the write end, otherwise the read loop below would never
    // see the end of the data.
    close(pipeFds[1]);
    if (child.pid() < 0) {
        close(pipeFds[0]);
        return "fork failed";
    }
    // The wait comes before the read, so a verdict must fit into the pipe's buffer. A longer one
    // would block the child in write until the deadline.
    const int end = child.wait(std::chrono::seconds(60));
    std::string verdict;
    char chunk[512];
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
        verdict.append(chunk, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    // How the child ended is judged before its text, since an operation that hung or crashed may
    // have written no verdict, and an empty one would count as success.
    if (end == ylib_testing::kChildNotEnded)
        return "the operation did not end within its time";
    if (end != 0)
        return "the operation's process ended with status " + std::to_string(end);
    return verdict;
}

// Single-quoted for sh; the bait texts are the table's own.
std::string Quoted(const std::string &text)
{
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Puts the bait where a careless reader would find it: in the other user's file, or in the root
// file that a planted link points to. Other kinds of plant are left as they are. It returns void
// because ASSERT_EQ requires that.
void GiveBait(Planted &planted, const std::string &bait)
{
    if (bait.empty())
        return;
    // Written as the other user, so the file is filled in the way that user could fill it.
    if (planted.kind == Plant::OthersFile) {
        ASSERT_EQ(ylib_testing::runAsOtherUser("printf '%s' " + Quoted(bait) + " > " +
                                               Quoted(planted.path)),
                  0);
        // The record has to match the new text, because followedOrTrusted is later given this same
        // record.
        planted.content = bait;
    } else if (planted.kind == Plant::LinkToRootFile) {
        writeFile(planted.rootFile, bait, 0600);
        planted.content = bait;
    }
}

// Returns an empty string if the path now holds what the row demands: the right kind, owned by
// root and not writable by group or others. Mode 0644 passes, while 0664 fails on the group bit.
std::string OwnedAsWanted(const std::string &path, Own own)
{
    if (own == Own::Nothing)
        return {};
    struct stat st {};
    // lstat describes the name itself, so a link left in place is reported as the wrong kind even
    // if it leads to a proper root file.
    if (lstat(path.c_str(), &st) != 0)
        return path + " is missing after the operation";
    const bool kind = own == Own::File ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
    if (!kind || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path + " is not root's own " + (own == Own::File ? "file" : "folder");
    return {};
}

class SharedPath : public ::testing::TestWithParam<ylib_testing::RowAndPlant> {};

TEST_P(SharedPath, PlantedByAnotherUserIsNeitherFollowedNorBelieved)
{
    // The parameter is a pair: an index into kRows and the kind of plant.
    const Row &row = kRows[std::get<0>(GetParam())];
    // The fixtures are made before the plant and held until the end of the test, so the operation
    // finds them in place.
    const std::shared_ptr<void> kept = row.prepare ? row.prepare() : nullptr;
    Planted planted = ylib_testing::plantAsOtherUser(row.planted, std::get<1>(GetParam()));
    GiveBait(planted, row.bait);
    EXPECT_EQ(RunWithDeadline(row.op), "");
    EXPECT_EQ(ylib_testing::followedOrTrusted(planted), "");
    EXPECT_EQ(OwnedAsWanted(row.planted, row.own), "");
}

INSTANTIATE_TEST_SUITE_P(Storage, SharedPath, ylib_testing::everyRowAndPlant(kRows),
                         ylib_testing::rowAndPlantName(kRows));

// The same text in a file of root's own is believed: a row whose operation
// ignored its file would pass the planting test for nothing.
TEST(SharedPathRows, TheBaitInARootFileChangesTheAnswer)
{
    for (const Row &row : kRows) {
        // For the other rows the operation succeeds with or without the text, so there is no
        // changed answer to look for.
        if (!row.baitMatters)
            continue;
        SCOPED_TRACE(row.name);
        const std::shared_ptr<void> kept = row.prepare ? row.prepare() : nullptr;
        writeFile(row.planted, row.bait, 0644);
        // Here a complaint is what is wanted: it shows that the operation read the file and acted
        // on it.
        EXPECT_NE(RunWithDeadline(row.op), "");
        // Removed so that a later row using the same path, or reading it on the way, starts clean.
        std::filesystem::remove_all(row.planted);
    }
}

// Every storage path of the list has its row; the USB and SATA tables are
// tested with their readers elsewhere.
TEST(SharedPathRows, EveryListedStoragePathHasARow)
{
    const std::vector<std::string> tested = ylib_testing::listedIn(kRows);
    // The comparison is exact: a listed path that gets no row fails here, and so does adding a row
    // for one of these two tables without removing it from the expected list.
    EXPECT_EQ(ylib_testing::untestedSharedPaths("storage", tested),
              (std::vector<std::string>{ZELK_USB_TABLE, ZELK_SATA_TABLE}));
    EXPECT_EQ(ylib_testing::notListedOnce("storage", tested), std::vector<std::string>{});
}

}  // namespace

namespace {

// "/etc/space" is no shared folder, but a link left at its name would have
// the history copies and the layer archive written wherever it points: it is
// set aside and a folder of root's made in its place.
TEST(EtcSpace, ALinkAtTheNameIsSetAsideNeverWrittenThrough)
{
    // The link leads once to a folder, through which files could be created, and once to a file,
    // which could be overwritten.
    struct Case {
        const char *target;
        bool folder;
    } cases[] = {{"/root/elsewhere", true}, {"/root/elsewhere.file", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // The first case leaves a real folder at the name, and symlink fails if the name is taken.
        std::filesystem::remove_all(ZELK_SPACE_HISTORY_DIR);
        if (c.folder)
            ylib_testing::makeDir(c.target, 0755);
        else
            writeFile(c.target, "root only\n", 0600);
        ASSERT_EQ(symlink(c.target, ZELK_SPACE_HISTORY_DIR), 0);

        // The first writer after the link is planted must replace it. The layer set then has to
        // work with the folder already made.
        EXPECT_EQ(SpaceHistoryFileWrite(nullptr), 0);
        PYLIBSZHASH hash = LayerHash();
        EXPECT_EQ(ZELKVirtualSpaceLayerSet("uuid-9", hash), 0);
        YLIBCSzHashFree(hash);

        struct stat st {};
        ASSERT_EQ(lstat(ZELK_SPACE_HISTORY_DIR, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Equal contents show that the archive really was written, inside the new folder. Without
        // this, an operation that skipped the archive would also leave the link's target
        // untouched.
        EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), readFile(VSPACE_LAYER_STATUS_FILE));
        if (c.folder)
            EXPECT_TRUE(std::filesystem::is_empty(c.target));
        else
            EXPECT_EQ(readFile(c.target), "root only\n");
    }
}

}  // namespace
