/*
 * Exercises the file-system calls against small mounted volumes with chosen device names and
 * sizes: mount records, enumeration, types and free room, folder sizes, folder creation and the
 * device behind a path. Most mount tests build the same set of volumes first and then compare
 * whole tables of cases. Volumes are mounted in the order they are declared, and several
 * expectations rest on that order, since results follow the mount table. Where an error code is
 * checked, it is cleared before the call so that an old one cannot pass for the new.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "core/internal/mount_table.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "ylib_list.h"

namespace {

using namespace ylib_testing;

// Unsigned and 64 bits wide like the sizes compared with it, so products such as 8 * MiB need no
// casts.
constexpr unsigned long long MiB = 1024 * 1024;

struct ListFree {
    void operator()(YLIBSZLIST *p) const { YLIBCSzListFree(p); }
};
using List = std::unique_ptr<YLIBSZLIST, ListFree>;

// Push gets the address of the pointer and so can put another one there; the list is handed to its
// owner only after the last push.
List listOf(const std::vector<std::string> &items)
{
    YLIBSZLIST *psl = YLIBCSzListAlloc(1024);
    for (const auto &s : items)
        EXPECT_GE(YLIBCSzListPush(&psl, s.c_str()), 0);
    return List(psl);
}

// A remount names just the mount point and the new flags; source and type are not used, hence the
// null pointers.
void remountReadOnly(const std::string &path)
{
    ASSERT_EQ(mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
}

// The volumes most tests look at: two read-write ones of known sizes, one
// read-only, and one whose name begins like another's.
struct Volumes {
    // The three sizes and device names all differ, so a record put in the wrong slot shows. The
    // members are mounted in this order, which is therefore their order in the table.
    Volume v1{"/volume1", 8 * MiB, "/dev/md0"};
    Volume v2{"/volume2", 2 * MiB, "/dev/md1"};
    Volume v10{"/volume10", 4 * MiB, "/dev/md9"};
    Volumes() { remountReadOnly("/volume2"); }
};

TEST(FSInfo, RecordsOfMountedVolumes)
{
    Volumes vols;
    // Takes 1 MiB of the 8, which is why the free room checked below may be at most 7 MiB.
    writeFile("/volume1/filler", std::string(MiB, 'x'));
    auto list = listOf({"/volume1", "/volume2", "/not/mounted", "/volume10", "/"});
    FS_INFO **rg = nullptr;
    // "/" is the throw-away root's overlay: a kind without an id.
    ASSERT_EQ(FSInfoGetAll(list.get(), &rg), 3);
    ASSERT_NE(rg, nullptr);
    struct Expect {
        int slot;
        const char *dev;
        unsigned long long total;
        int rw;
    } expect[] = {{0, "/dev/md0", 8 * MiB, ZELK_FS_MODE_RW},
                  {1, "/dev/md1", 2 * MiB, ZELK_FS_MODE_RO},
                  {3, "/dev/md9", 4 * MiB, ZELK_FS_MODE_RW}};
    for (const Expect &e : expect) {
        SCOPED_TRACE(e.dev);
        FS_INFO *info = rg[e.slot];
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->szMountPath, YLIBCSzListGet(list.get(), e.slot));
        EXPECT_STREQ(info->szDevPath, e.dev);
        EXPECT_EQ(info->ullTotalSize, e.total);
        EXPECT_EQ(info->rwMode, e.rw);
        EXPECT_EQ(info->fsType, ZELK_FS_EXT3); // tmpfs counts as ext3
    }
    EXPECT_LE(rg[0]->ullAvailSize, 7 * MiB);
    EXPECT_EQ(rg[1]->ullAvailSize, 2 * MiB);
    // A point that is not found keeps an empty slot, so the slot number is still the place in the
    // asked list.
    EXPECT_EQ(rg[2], nullptr);
    EXPECT_EQ(rg[4], nullptr);
    EXPECT_EQ(rg[0]->ullAvailSize, ZELKFSGetFSAvailSize("/volume1/filler"));
    // The caller owns each record and the array itself: the records go through FSInfoFree, null
    // ones included, and the array through free.
    for (int i = 0; i < 5; ++i)
        FSInfoFree(rg[i]);
    free(rg);

    // A second mount on the same point: the last line decides, counted once.
    Volume over("/volume1", 1 * MiB, "/dev/sdz9");
    FS_INFO *one = nullptr;
    ASSERT_EQ(FSInfoGet("/volume1", &one), 1);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->szDevPath, "/dev/sdz9");
    EXPECT_EQ(one->ullTotalSize, 1 * MiB);
    FSInfoFree(one);

    // A pointer that is not null, so the check shows that the call clears it when the path is no
    // mount point. That outcome is 0; a null argument is an error, -1.
    one = reinterpret_cast<FS_INFO *>(1);
    EXPECT_EQ(FSInfoGet("/volume1/filler", &one), 0);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(FSInfoGet(nullptr, &one), -1);
    EXPECT_EQ(FSInfoGetAll(nullptr, &rg), -1);
    FSInfoFree(nullptr);
}

// Points asked in another order than the table's, names of one length and
// one that begins another's: each line goes to its own point. A point
// asked twice takes its line in the slot after the last one matched, as a
// table in the list's order is met.
TEST(FSInfo, EachPointFindsItsLineWhateverTheOrderAsked)
{
    Volumes vols;
    auto list = listOf({"/volume10", "/volume2", "/volume1", "/volume2"});
    FS_INFO **rg = nullptr;
    ASSERT_EQ(FSInfoGetAll(list.get(), &rg), 3);
    ASSERT_NE(rg, nullptr);
    // The table has /volume1, /volume2, /volume10 in that order. /volume1 matches slot 2, so the
    // search for /volume2 goes on from slot 3 and finds it there; slot 1, the same name asked
    // earlier, stays empty. That makes three matches for four slots.
    const char *const devs[] = {"/dev/md9", nullptr, "/dev/md0", "/dev/md1"};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        if (devs[slot] == nullptr) {
            EXPECT_EQ(rg[slot], nullptr);
            continue;
        }
        ASSERT_NE(rg[slot], nullptr);
        EXPECT_STREQ(rg[slot]->szDevPath, devs[slot]);
        EXPECT_STREQ(rg[slot]->szMountPath, YLIBCSzListGet(list.get(), slot));
    }
    for (int i = 0; i < 4; ++i)
        FSInfoFree(rg[i]);
    free(rg);
}

// What each slot of a list finds: its device, "-" for none; the count last.
std::vector<std::string> foundDevices(const std::vector<std::string> &points)
{
    auto list = listOf(points);
    FS_INFO **rg = nullptr;
    const int count = FSInfoGetAll(list.get(), &rg);
    std::vector<std::string> found;
    // Goes by the number of points asked, as the array carries no length of its own, and copes
    // with no array at all, as an empty list may give.
    for (std::size_t i = 0; rg != nullptr && i < points.size(); ++i) {
        found.push_back(rg[i] != nullptr ? rg[i]->szDevPath : "-");
        FSInfoFree(rg[i]);
    }
    free(rg);
    found.push_back(std::to_string(count));
    return found;
}

// Under a snapshot of the table the asked points' lines are looked up, not
// walked to: each list must find what the walk finds, stacked mounts and
// points asked twice included.
TEST(FSInfo, ASnapshotFindsWhatTheWalkOfTheTableFinds)
{
    Volumes vols;
    Volume over("/volume1", 1 * MiB, "/dev/sdz9");
    const std::vector<std::vector<std::string>> lists = {
        {"/volume1", "/volume2", "/volume10"},
        {"/volume10", "/not/mounted", "/volume1", "/"},
        {"/volume2", "/volume1", "/volume2", "/volume1"},
        {"/volume1"},
        {},
    };
    for (const auto &points : lists) {
        SCOPED_TRACE(testing::PrintToString(points));
        // Must run before the snapshot is made, since the snapshot changes how the same call finds
        // its lines; it ends with each round, so the next list is walked again.
        const std::vector<std::string> walked = foundDevices(points);
        const ylib::fs::MountTableSnapshot snapshot;
        ASSERT_NE(ylib::fs::MountTableSnapshot::Current(), nullptr);
        EXPECT_EQ(foundDevices(points), walked);
    }
    // Comparing the two ways with each other would miss a mistake they share, so one list is also
    // checked against fixed answers, after the last snapshot has ended.
    EXPECT_EQ(foundDevices({"/volume1", "/volume10"}),
              (std::vector<std::string>{"/dev/sdz9", "/dev/md9", "2"}));
}

// The throw-away root binds the project's folders at their own paths; where
// they lie on ext4 the mount table says so, and only that tells ext4 apart.
TEST(FSInfo, Ext4MountKnownByItsTableType)
{
    std::string ext4Point, ext4Dev;
    bool readOnly = false;
    std::istringstream table(ylib_testing::readFile("/proc/self/mounts"));
    for (std::string dev, dir, type, opts, rest; table >> dev >> dir >> type >> opts;) {
        std::getline(table, rest);
        if (type == "ext4") {
            ext4Point = dir;
            ext4Dev = dev;
            // The access mode stands first among the options, as in "ro,relatime", so looking at
            // the beginning is enough.
            readOnly = opts.rfind("ro", 0) == 0;
            break;
        }
    }
    if (ext4Point.empty())
        GTEST_SKIP() << "no ext4 mount in this root";
    FS_INFO *info = nullptr;
    ASSERT_EQ(FSInfoGet(ext4Point.c_str(), &info), 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fsType, ZELK_FS_EXT4);
    EXPECT_STREQ(info->szDevPath, ext4Dev.c_str());
    EXPECT_EQ(info->rwMode, readOnly ? ZELK_FS_MODE_RO : ZELK_FS_MODE_RW);
    EXPECT_GT(info->ullTotalSize, 0u);
    FSInfoFree(info);
    // By magic number alone every ext file system is ext3.
    EXPECT_EQ(ZELKGetFSType(ext4Point.c_str(), 0), ZELK_FS_EXT3);
}

// The prefix is compared as plain text, so "/volume1" also brings "/volume10", and the results
// come in mount order, not sorted: "/volume10" stands before "/volume30" because it was mounted
// first.
TEST(FSMounts, EnumerationFiltersAndMountPointTests)
{
    Volumes vols;
    Volume v30("/volume30", 1 * MiB);
    struct EnumCase {
        const char *prefix;
        int flags;
        std::vector<std::string> want;
    } enums[] = {
        {"/volume", ZELK_FS_ENUM_RW, {"/volume1", "/volume10", "/volume30"}},
        {"/volume", ZELK_FS_ENUM_RO, {"/volume2"}},
        {"/volume", ZELK_FS_ENUM_RW | ZELK_FS_ENUM_RO, {"/volume1", "/volume2", "/volume10", "/volume30"}},
        {"/volume1", 0, {"/volume1", "/volume10"}},
    };
    for (const EnumCase &c : enums) {
        SCOPED_TRACE(std::string(c.prefix) + " flags " + std::to_string(c.flags));
        FS_PATH_ENUM_FILTER filter{c.prefix, c.flags};
        YLIBSZLIST *psl = YLIBCSzListAlloc(512);
        ASSERT_EQ(ZELKFSPathEnum(&filter, &psl), 0);
        EXPECT_EQ(ylib_testing::listItems(psl), c.want);
        YLIBCSzListFree(psl);
    }
    YLIBSZLIST *all = YLIBCSzListAlloc(512);
    ASSERT_EQ(ZELKFSPathEnum(nullptr, &all), 0);
    auto allItems = ylib_testing::listItems(all);
    // Without a filter the root's own mounts are listed as well, so the test looks for two known
    // ones instead of comparing the whole list.
    EXPECT_NE(std::find(allItems.begin(), allItems.end(), "/"), allItems.end());
    EXPECT_NE(std::find(allItems.begin(), allItems.end(), "/volume2"), allItems.end());
    YLIBCSzListFree(all);
    EXPECT_EQ(ZELKFSPathEnum(nullptr, nullptr), -1);

    // A slash at the end makes no difference, but a folder inside a mount, or a name that is
    // merely the beginning of one, is no mount point.
    struct HasCase {
        const char *path;
        int result;
    } has[] = {
        {"/volume1", 1},  {"/volume1/", 1},         {"/", 1},      {"/volume3", 0},
        {"/volume3/", 0}, {"/volume1/share", 0},    {"/volume", 0}, {"/proc", 1},
    };
    for (const HasCase &c : has) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ZELKFSHasMountPoint(c.path), c.result);
    }
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKFSHasMountPoint(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(FSMounts, TypeAndRoomOfPaths)
{
    Volumes vols;
    // The rows with useCwd set fall back on this folder: "/volume1/missing" gives -1 without the
    // fallback and the type of /volume10 with it.
    ASSERT_EQ(chdir("/volume10"), 0);
    struct Case {
        const char *path;
        int useCwd;
        int id;
    } cases[] = {
        {"/volume1", 0, ZELK_FS_EXT3},     {"/volume1/missing", 0, -1},
        {"/volume1/missing", 1, ZELK_FS_EXT3}, {nullptr, 1, ZELK_FS_EXT3},
        {nullptr, 0, -1},                  {"/", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(ZELKGetFSType(c.path, c.useCwd), c.id);
    }
    EXPECT_EQ(ZELKFSGetFSAvailSize("/volume2"), 2 * MiB);
    // Failure is reported as 0, which a full file system could give as well; the return value
    // alone does not tell them apart.
    EXPECT_EQ(ZELKFSGetFSAvailSize("/no/such/path"), 0u);
    EXPECT_EQ(ZELKFSGetFSAvailSize(nullptr), 0u);
}

TEST(FSIds, NamesInTableOrder)
{
    const char *names[] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs",
                           "cifs",     "hfsplus", "iso9660", "udf"};
    // The id is the position in this table, so the order of the names is part of what is tested.
    for (int id = 0; id < 9; ++id)
        EXPECT_EQ(ZELKFSGetFSIdByName(names[id]), id) << names[id];
    // Names must match whole and in lower case. The cast on the null gives the list one element
    // type, without which it would not compile.
    for (const char *bad : {"EXT4", "ext", "btrfs", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(ZELKFSGetFSIdByName(bad), -1) << (bad ? bad : "(null)");
}

// A tree with hidden files, a link loop and a link to a big file outside.
void buildTree(const std::string &top)
{
    // The regular files add up to 1000 + 200 + 30 + 7 = 1237 bytes, the size the walk must find.
    // Each amount is different, so a wrong total hints at the file that was missed or counted
    // twice.
    writeFile(top + "/a.bin", std::string(1000, 'a'));
    writeFile(top + "/.hidden", std::string(200, 'h'));
    writeFile(top + "/sub/b.bin", std::string(30, 'b'));
    writeFile(top + "/.dot/c.bin", std::string(7, 'c'));
    writeFile("/tmp/outside.big", std::string(50000, 'z'));
    // Followed, this link would lead the walk round in circles; the next two would add the 50000
    // bytes outside or the whole root.
    ASSERT_EQ(symlink("..", (top + "/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink("/tmp/outside.big", (top + "/sub/big").c_str()), 0);
    ASSERT_EQ(symlink("/", (top + "/root").c_str()), 0);
}

TEST(FSDirSize, FullWalkCountsHiddenFilesAndFollowsNoLink)
{
    const std::string top = "/tmp/tree";
    buildTree(top);
    ASSERT_EQ(symlink(top.c_str(), "/tmp/tree-link"), 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(ZELKFSGetFullDirSize(top.c_str()), 1237u);
    EXPECT_EQ(ZELKFSGetFullDirSize("/tmp/tree-link"), 1237u) << "the folder named may be a link";
    EXPECT_EQ(ZELKFSGetFullDirSize((top + "/sub").c_str()), 30u);
    char cwd[256];
    // The walk must leave the process in the folder it started from, as relative paths elsewhere
    // depend on it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "/tmp");

    struct Case {
        const char *path;
        int code;
    } bad[] = {{nullptr, 0x0D00}, {"", 0x0D00}, {"/tmp/tree/a.bin", 0xBE00}, {"/no/such", 0xBE00}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKFSGetFullDirSize(c.path), 0u);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
}

TEST(FSDirSize, DiskUsageToolWithPathsAShellWouldMisread)
{
    // The quote, the space, the dollar sign and the semicolon each mean something to a shell. Were
    // the name pasted into a command line unquoted, "touch pwned" would run and leave a file,
    // which is looked for in /tmp and in the root.
    const std::string odd = "/tmp/it's a $dir;touch pwned";
    writeFile(odd + "/f", std::string(100 * 1024, 'f'));
    ASSERT_EQ(chdir("/tmp"), 0);
    long long size = ZELKFSGetDirSize(odd.c_str());
    // The tool counts whole kilobytes on disk, so the size may exceed the content but must be a
    // multiple of 1024.
    EXPECT_GE(size, 100 * 1024);
    EXPECT_EQ(size % 1024, 0);
    struct stat st;
    EXPECT_NE(stat("/tmp/pwned", &st), 0);
    EXPECT_NE(stat("/pwned", &st), 0);

    // Started before the calls, so that their messages are caught.
    ylib_testing::SyslogCapture log;
    EXPECT_EQ(ZELKFSGetDirSize("/no/such/folder"), 0);
    EXPECT_TRUE(log.waitFor("failed to get string from popen(/usr/bin/du -slk /no/such/folder)"));
    EXPECT_EQ(ZELKFSGetDirSize(nullptr), 0);
    EXPECT_EQ(ZELKFSGetDirSize(std::string(4096, 'a').c_str()), 0);
    EXPECT_TRUE(log.waitFor("Failed to encode param for /usr/bin/du -sk"));
}

// A folder whose name begins with "-" is a path to the tool, not options.
TEST(FSDirSize, APathThatLooksLikeAnOptionIsAPath)
{
    writeFile("/tmp/-sh/f", std::string(64 * 1024, 'f'));
    // The name has to be given relative to this folder, because an absolute path would begin with
    // a slash and not with the dash.
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_GE(ZELKFSGetDirSize("-sh"), 64 * 1024);
}

// A count of kilobytes that does not fit the size in bytes is refused, not
// wrapped into a small or negative size.
TEST(FSDirSize, ASizeThatWouldOverflowIsRefused)
{
    // 9007199254740991 * 1024 is 2^63 - 1024 and fits a signed 64-bit size; one kilobyte more
    // gives exactly 2^63 and does not. The next count fits as a number but not once multiplied,
    // and the last does not even fit as a number.
    struct Row {
        const char *printed;
        long long want;
    } rows[] = {
        {"5", 5 * 1024},
        {"9007199254740991", 9007199254740991LL * 1024},  // the largest that fits
        {"9007199254740992", 0},
        {"9223372036854775807", 0},
        {"99999999999999999999999", 0},
    };
    for (const Row &r : rows) {
        ylib_testing::StandinProgram du("/usr/bin/du", std::string("echo '") + r.printed + "	/x'");
        EXPECT_EQ(ZELKFSGetDirSize("/x"), r.want) << r.printed;
        const auto calls = du.calls();
        ASSERT_FALSE(calls.empty());
        // The "--" ends the options, so whatever follows is taken as a path.
        EXPECT_EQ(calls.back().args, (std::vector<std::string>{"-slk", "--", "/x"}));
    }
}

TEST(FSMkdirP, CreatesReplacesAndReportsWhereItStopped)
{
    // A strict umask makes the modes telling: 0750 must come out whole although a plain mkdir
    // would cut it to 0700, while mode -1 is to give just that, 0777 less 077.
    umask(077);
    struct Case {
        const char *name;
        const char *path;
        const char *plainFile; // made first, when given
        int replace;
        int mode;
        int result;
        int code;
        int err;
        // On success this is the end of the path without a final slash, 9 for "/tmp/m3/a/". On
        // failure it is the end of the part that could not be made: 11 for "/tmp/m4/a/b/c", just
        // after "/tmp/m4/a/b".
        size_t endAt; // offset of *ppszEnd in path
        mode_t wantMode;
    } cases[] = {
        {"fresh tree, exact mode", "/tmp/m1/a/b/c", nullptr, 0, 0750, 0, 0, 0, 13, 0750},
        {"mode -1 under the umask", "/tmp/m2/a", nullptr, 0, -1, 0, 0, 0, 9, 0700},
        {"final slash", "/tmp/m3/a/", nullptr, 0, 0755, 0, 0, 0, 9, 0755},
        {"file in the middle", "/tmp/m4/a/b/c", "/tmp/m4/a/b", 0, 0755, -1, 0xA100, ENOTDIR, 11, 0},
        {"file in the middle, replaced", "/tmp/m5/a/b/c", "/tmp/m5/a/b", 1, 0755, 0, 0, 0, 13,
         0755},
        {"file at the end", "/tmp/m6/a", "/tmp/m6/a", 0, 0755, -1, 0x0800, EEXIST, 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plainFile)
            writeFile(c.plainFile, "x");
        const char *end = nullptr;
        YLIBCErrorSetCode(0);
        errno = 0;
        EXPECT_EQ(ZELKFSMkdirP(c.path, &end, c.replace, 1000, 100, c.mode), c.result);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(static_cast<size_t>(end - c.path), c.endAt);
        if (c.result == 0) {
            std::string p(c.path);
            if (p.back() == '/')
                p.pop_back();
            struct stat st;
            ASSERT_EQ(stat(p.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.wantMode);
            EXPECT_EQ(st.st_uid, 1000u);
            EXPECT_EQ(st.st_gid, 100u);
        } else {
            // Looked at for failures alone, since a call that succeeds may leave any value in
            // errno.
            EXPECT_EQ(errno, c.err);
        }
    }
    // The umask can be read only by setting it, so the same value is set again and the old one
    // compared.
    EXPECT_EQ(umask(077), 077u) << "the caller's umask is back";

    // An existing folder keeps its owner; -1/-1 changes no owner.
    makeDir("/tmp/kept", 0755, 5, 5);
    // Asks for owner 0:0 and mode 0700 on a folder that exists as 5:5 and 0755; the checks below
    // want it unchanged.
    EXPECT_EQ(ZELKFSMkdirP("/tmp/kept", nullptr, 0, 0, 0, 0700), 0);
    EXPECT_EQ(ZELKFSMkdirP("/tmp/kept/new", nullptr, 0, static_cast<uid_t>(-1),
                           static_cast<gid_t>(-1), 0711),
              0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/kept", &st), 0);
    EXPECT_EQ(st.st_uid, 5u);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat("/tmp/kept/new", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0711u);

    ylib_testing::SyslogCapture log;
    EXPECT_EQ(ZELKFSMkdirP("", nullptr, 0, 0, 0, 0755), -1);
    EXPECT_TRUE(log.waitFor("Invaild Argument (0 != *szPath)=[0]"));
    EXPECT_EQ(ZELKFSMkdirP(nullptr, nullptr, 0, 0, 0, 0755), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

// 1024 bytes of boot area, then a super block with the magic at byte 56 and
// the incompatible features at byte 96, both little-endian.
std::string superBlock(unsigned magic, unsigned incompat, size_t size = 2048)
{
    std::string img(size, '\0');
    // The guard keeps the writes inside the string: the last byte set is at 1024 + 99, so at least
    // 1124 bytes are needed. A shorter image stays all zero.
    if (size >= 1024 + 100) {
        // The low byte goes first, so 0xEF53 is stored as 53 at offset 1080 and EF at 1081.
        img[1024 + 56] = static_cast<char>(magic & 0xFF);
        img[1024 + 57] = static_cast<char>(magic >> 8);
        for (int i = 0; i < 4; ++i)
            img[1024 + 96 + i] = static_cast<char>((incompat >> (8 * i)) & 0xFF);
    }
    return img;
}

TEST(FSExtType, SuperBlockAndVolumeDevice)
{
    // The first two images differ only in the bit 0x40, which decides between ext4 and ext3. The
    // third has that bit but another magic. The fourth, 1200 bytes long, holds both fields, yet
    // its super block is cut short and must be refused.
    writeFile("/dev/sdq1", superBlock(0xEF53, 0x40 | 0x2));
    writeFile("/dev/sdq2", superBlock(0xEF53, 0x2));
    writeFile("/dev/sdq3", superBlock(0x1234, 0x40));
    writeFile("/dev/sdq4", superBlock(0xEF53, 0x40, 1200));
    struct Case {
        const char *dev;
        int id;
    } cases[] = {{"/dev/sdq1", ZELK_FS_EXT4}, {"/dev/sdq2", ZELK_FS_EXT3}, {"/dev/sdq3", -1},
                 {"/dev/sdq4", -1},           {"/dev/sdq9", -1},           {nullptr, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dev ? c.dev : "(null)");
        EXPECT_EQ(ZELKFSGetExtTypeByDev(c.dev), c.id);
    }
    // The volumes carry the names of the images as their devices, so the answer comes from the
    // super block found there and not from the type of the mount.
    Volume v5("/volume5", 1 * MiB, "/dev/sdq1");
    Volume v6("/volume6", 1 * MiB, "/dev/sdq2");
    makeDir("/volume5/share");
    EXPECT_EQ(ZELKFSGetExtType("/volume5/share"), ZELK_FS_EXT4);
    EXPECT_EQ(ZELKFSGetExtType("/volume6"), ZELK_FS_EXT3);
    EXPECT_EQ(ZELKFSGetExtType("/tmp"), -1);
    EXPECT_EQ(ZELKFSGetExtType(nullptr), -1);
}

TEST(FSVolPathToDev, MountOfTheVolumeHoldingThePath)
{
    Volumes vols;
    makeDir("/volume1/photo/2024");
    makeDir("/volume10/x");
    // The link lies on one volume and leads to another: the path must be resolved first, so the
    // answer is /dev/md9 and not /dev/md0.
    ASSERT_EQ(symlink("/volume10/x", "/volume1/photo/elsewhere"), 0);
    struct Case {
        const char *path;
        // The size includes the closing zero: "/dev/md0" has 8 characters, so 9 bytes are just
        // enough and 8 are refused.
        int size;
        int result;
        const char *dev;
        int code;
    } cases[] = {
        {"/dev/sda3", 64, 0, "/dev/sda3", 0},
        {"/dev/not/read", 64, 0, "/dev/not/read", 0},
        {"/volume1", 64, 0, "/dev/md0", 0},
        {"/volume1/photo/2024", 64, 0, "/dev/md0", 0},
        {"/volume10/x", 64, 0, "/dev/md9", 0},
        {"/volume1/photo/elsewhere", 64, 0, "/dev/md9", 0},
        {"/tmp", 64, -1, "", 0},
        {"/volume1/missing", 64, -1, "", 0x2A00},
        {"/volume1", 8, -1, "", 0x0100},
        {"/volume1", 9, 0, "/dev/md0", 0},
        {"/volume1", 0, -1, "", 0x0D00},
        {nullptr, 64, -1, "", 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " in " + std::to_string(c.size));
        // Starts out empty, and the failing rows expect it empty, so a device name half written
        // before a refusal would show.
        char dev[64] = "";
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKFSVolPathToDevPath(c.path, dev, c.size), c.result);
        EXPECT_STREQ(dev, c.dev);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
}

} // namespace
