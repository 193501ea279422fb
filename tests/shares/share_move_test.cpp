/*
 * Moves share folders between small test volumes and compares whole file trees before and after. A
 * move copies the source into an area under @tmp on the target's volume, puts that copy in place
 * of the target and then removes the source; the tests run these steps together or singly, by
 * number. Step 2 depends on the area that step 1 left. Injected faults, full volumes, cancels and
 * kills interrupt the sequence, and the recurring rule is that the data stays whole in the source,
 * the area or the target, so that a repeat can finish the job.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/side_data.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "zelk_share.h"
#include "zelk_space.h"

namespace {

namespace fs = std::filesystem;
using namespace ylib_testing;

// Three writable volumes (the fourth small enough for a copy to run out of
// room) and a crashed one, the recording ACL tool.
class Volumes {
public:
    Volumes()
    {
        // Volume 3 is set up just like 1 and 2 and only this map calls it crashed, so the refusals
        // for it in the tests rest on the map. Volume 4 gets 1 MiB, too little for the 2 MiB files
        // of the out-of-room cases.
        writeFile(ZELK_SPACE_MAP_FILE,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" +
                      groupVolume(1, 1, 1, "normal") + groupVolume(2, 2, 2, "normal") +
                      groupVolume(3, 3, 3, "crashed") + groupVolume(4, 4, 4, "normal") + "</spaces>\n");
        for (int n : {1, 2, 3})
            volumes_.push_back(std::make_unique<Volume>("/volume" + std::to_string(n), 32 * kMiB,
                                                        "/dev/vg" + std::to_string(n) + "/lv"));
        volumes_.push_back(std::make_unique<Volume>("/volume4", kMiB, "/dev/vg4/lv"));
    }

private:
    // Declared first, so that it is built before the volumes and destroyed after them.
    ylib_testing::SysTree sys_;
    std::vector<std::unique_ptr<Volume>> volumes_;
};

// A share's data with names that break careless tools: blanks, non-ASCII
// and a leading "-".
FileTree makeShare(const std::string &root, const std::string &tag = "")
{
    // The tag goes into the content of each file but into no name, so a tree made with "old" has
    // the same paths as the new one and still compares unequal. The 70000 bytes exceed 64 KiB, so
    // a copy that stops after one such block shows.
    makeDir(root, 0777);
    writeFile(root + "/a b.txt", "blank " + tag);
    writeFile(root + "/\xc3\xbcn\xc3\xaf.txt", "non-ascii " + tag);
    writeFile(root + "/-rf", "dash " + tag);
    writeFile(root + "/sub dir/-x", std::string(70000, 'x') + tag);
    writeFile(root + "/sub dir/deep/z", "deep " + tag);
    return fileTree(root);
}



std::vector<std::string> FolderEntries(const std::string &dir)
{
    std::vector<std::string> out;
    // With an error code passed in, a missing folder yields no entries instead of an exception, so
    // callers can't tell it from an empty one. The iteration order is unspecified, hence the sort.
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ShareMove, WholeMoveReplacesTargetKeepsOtherTmpEntriesAndRemovesSource)
{
    Volumes volumes;
    ylib_testing::AclTool acl;
    const FileTree data = makeShare("/volume1/music");
    makeShare("/volume2/music", "old");
    // The stale file lies in the very area this move uses and must not end up in the target. The
    // other two entries belong to other operations, so emptying @tmp as a whole would destroy
    // their data.
    writeFile("/volume2/@tmp/music/music/stale", "left over");
    writeFile("/volume2/@tmp/photo.1700000000/kept", "a share moved aside");
    writeFile("/volume2/@tmp/video/video/other-move", "another move's copy");

    ZELKCOPYOPT opt {};
    // Starts at 1 to show that the call writes to its caller's options: it comes back as 0, with
    // blCopyACL switched on.
    opt.blMove = 1;
    ASSERT_EQ(ShareMove("/volume1/music", "/volume2/music", ZELK_SHARE_MOVE_ALL, &opt), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(opt.blMove, 0);
    EXPECT_EQ(opt.blCopyACL, 1);
    EXPECT_EQ(fileTree("/volume2/music"), data);
    EXPECT_EQ(modeOf("/volume2/music"), 0777u);
    EXPECT_FALSE(exists("/volume1/music"));
    EXPECT_FALSE(exists("/volume2/@tmp/music"));
    EXPECT_EQ(readFile("/volume2/@tmp/photo.1700000000/kept"), "a share moved aside");
    EXPECT_EQ(readFile("/volume2/@tmp/video/video/other-move"), "another move's copy");
    EXPECT_EQ(modeOf("/volume1/@tmp"), 0777u);
    // The source went aside before its removal and left nothing there.
    EXPECT_EQ(FolderEntries("/volume1/@tmp"), std::vector<std::string>{});
    const auto calls = acl.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              (std::vector<std::string>{"-copy", "/volume1/music", "/volume2/music"}));
}

TEST(ShareMove, StepsOneByOne)
{
    Volumes volumes;
    ylib_testing::AclTool acl;
    const FileTree data = makeShare("/volume1/music");
    makeShare("/volume2/music", "old");
    const FileTree old = fileTree("/volume2/music");

    // Step 1 copies into an area of its own and leaves the target alone.
    ASSERT_EQ(ShareMove("/volume1/music", "/volume2/music", 1, nullptr), 0);
    // The area is closed to other users, because the @tmp folder above it can be open to all and a
    // copy in progress must not be exposed there.
    EXPECT_EQ(modeOf("/volume2/@tmp/music"), 0700u);
    EXPECT_EQ(fileTree("/volume2/@tmp/music/music"), data);
    EXPECT_EQ(fileTree("/volume2/music"), old);
    // Step 4 removes the area; a second step 2 without it removes nothing.
    ASSERT_EQ(ShareMove("/volume1/music", "/volume2/music", 4, nullptr), 0);
    EXPECT_FALSE(exists("/volume2/@tmp/music"));
    // Without a staged copy the step fails before it touches anything. Were the old target removed
    // first, there would be nothing to put in its place.
    EXPECT_EQ(ShareMove("/volume1/music", "/volume2/music", 2, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_PUT);
    EXPECT_EQ(fileTree("/volume2/music"), old);
    EXPECT_EQ(fileTree("/volume1/music"), data);

    // Step 2 with equal source and target (decrypted in place) keeps it.
    ASSERT_EQ(ShareMove("/volume1/music", "/volume1/music", 1, nullptr), 0);
    // Written after the copy was taken, so it is in the folder but not in the copy. Its absence
    // afterwards proves that the folder was replaced and not merely left as it was.
    writeFile("/volume1/music/only-in-old", "gone after the put-in-place");
    ASSERT_EQ(ShareMove("/volume1/music", "/volume1/music", 2, nullptr), 0);
    EXPECT_EQ(fileTree("/volume1/music"), data);

    YLIBCErrorSetCode(0);
    EXPECT_EQ(ShareMove("/volume1/music", "/volume2/music", 5, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0);
}

// Once the put-in-place has touched the target, a failure keeps the copy
// whole in its area: over its own source (decrypted in place) it is the only
// copy left. With the fault gone, step 2 again puts it in place.
TEST(ShareMove, PutInPlaceFailingAfterTheTargetIsTouchedKeepsTheCopyForARetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    // The last row has no folder at the target, since a mysql folder there would bring its parent
    // along and the mkdir that is to fail would have no cause to run.
    struct Case {
        const char *what;
        const char *source, *target;
        int step;  // the step that fails
        ylib_testing::Fault fault;
        bool targetThere = true;  // a folder with a file of its own stands at the target
    } cases[] = {
        {"move into place", "/volume1/music", "/volume2/music", 2,
         {.call = "rename", .device = "music", .error = EIO}},
        {"move into place over its own source", "/volume1/music", "/volume1/music", 2,
         {.call = "rename", .device = "music", .error = EIO}},
        {"whole move over its own source", "/volume1/music", "/volume1/music", 3,
         {.call = "rename", .device = "music", .error = EIO}},
        {"target removal cut half-way", "/volume1/music", "/volume1/music", 2,
         {.call = "unlink", .device = "only-in-old", .error = EACCES}},
        {"database folder's parent not made", "/volume1/music", "/volume2/@database/mysql", 2,
         {.call = "mkdir", .device = "/volume2/@database", .error = ENOSPC}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Volumes volumes;
        ylib_testing::AclTool acl;
        const FileTree data = makeShare("/volume1/music");
        // For /volume2/@database/mysql the name is mysql, the second slash ends the volume at
        // /volume2, and the area becomes /volume2/@tmp/mysql; the folder @database plays no part
        // in it.
        const std::string target = c.target;
        const std::string name = target.substr(target.rfind('/') + 1);
        const std::string area = target.substr(0, target.find('/', 1)) + "/@tmp/" + name;
        if (c.step == 2) {
            ASSERT_EQ(ShareMove(c.source, c.target, 1, nullptr), 0);
        }
        // Added after step 1, so the file is in the target but not in the staged copy. The whole
        // move over its own source goes without it, because there it would be copied as part of
        // the source and the result would differ from data.
        if (c.targetThere && (c.step == 2 || target != c.source))
            writeFile(target + "/only-in-old", "what stood at the target");

        ylib_testing::addFault(c.fault);
        EXPECT_EQ(ShareMove(c.source, c.target, c.step, nullptr), -1);
        // Shows that the injected fault was reached, so the -1 isn't due to something earlier. The
        // faults are then cleared before the trees are read and the step is tried again.
        EXPECT_GE(ylib_testing::faultCalls(0), 1u);
        ylib_testing::clearFaults();
        EXPECT_EQ(fileTree(area + "/" + name), data);
        // A source apart from the target must be intact. Where both are one folder, a new copy is
        // tried only once the folder is gone, because a removal cut half-way may have left part of
        // it.
        if (target != c.source) {
            EXPECT_EQ(fileTree(c.source), data);
        } else if (!exists(c.source)) {
            // A new copy from the source that is gone costs nothing kept.
            EXPECT_EQ(ShareMove(c.source, c.target, 1, nullptr), -1);
            EXPECT_EQ(fileTree(area + "/" + name), data);
        }

        // Step 2 alone is enough even for the row that failed in a whole move, as its copy is
        // already staged.
        ASSERT_EQ(ShareMove(c.source, c.target, 2, nullptr), 0) << std::hex << YLIBCErrorGetCode();
        EXPECT_EQ(fileTree(target), data);
        EXPECT_FALSE(exists(area));
        if (target != c.source) {
            EXPECT_FALSE(exists(c.source));
        }
    }
}

TEST(ShareMove, RefusedPathsAndVolumesRunNothing)
{
    Volumes volumes;
    makeShare("/volume1/music");
    // The path /volume1/../etc/victim begins with a volume's name but leads here, so a check of
    // the beginning alone would let it through. Paths with a doubled slash or a single dot are
    // refused too, though they stay on the volume.
    makeDir("/etc/victim");
    writeFile("/etc/victim/keep", "x");
    struct Case {
        const char *source;
        const char *target;
        int step;
        int code;
    } cases[] = {
        {"/volume1/music", "/volume1/../etc/victim", 3, YLIB_ERR_BAD_PARAM},
        {"/volume1/../etc/victim", "/volume2/music", 3, YLIB_ERR_BAD_PARAM},
        {"/volume1/music", "/volume2//victim", 3, YLIB_ERR_BAD_PARAM},
        {"/volume1/music", "/volume1/../etc/victim", 2, YLIB_ERR_BAD_PARAM},
        {"/volume1/../etc/victim", "/volume1/music", 8, YLIB_ERR_BAD_PARAM},
        {"/volume1/music", "/volume2/./music", 1, YLIB_ERR_BAD_PARAM},
        {"/volume1/music", "/tmp/music", 3, YLIB_ERR_BAD_PARAM},
        {nullptr, "/volume2/music", 3, YLIB_ERR_BAD_PARAM},
        {"/volume1/music", "/volume3/music", 1, YLIB_ERR_READ_ONLY_FS},
        {"/volume1/music", "/volume3/music", 8, YLIB_ERR_READ_ONLY_FS},
        {"/volume1/music", "/volume7/music", 1, ZELK_ERR_SHARE_VOL_INFO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "NULL") + " -> " + c.target);
        // Cleared for each row, so a code left by the row before can't pass for this one's. Volume
        // 7 is not in the space map and gives a code of its own, apart from the read-only one for
        // the crashed volume 3.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ShareMove(c.source, c.target, c.step, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    EXPECT_EQ(ShareMoveTmpRemove("/volume1/../etc/victim"), -1);
    EXPECT_EQ(readFile("/etc/victim/keep"), "x");
    EXPECT_TRUE(exists("/volume1/music/a b.txt"));
    // The refusal comes before the first write, so not even @tmp is made on the volumes involved.
    for (const char *tmp : {"/volume2/@tmp", "/volume3/@tmp", "/volume1/@tmp"})
        EXPECT_FALSE(exists(tmp)) << tmp;
}

TEST(ShareMove, PlantedOrForeignCopyAreaIsNeverFollowedOrUsed)
{
    Volumes volumes;
    ylib_testing::AclTool acl;
    const FileTree data = makeShare("/volume1/music");
    makeDir("/volume1/victim");
    writeFile("/volume1/victim/keep", "victim");
    makeDir("/volume2/@tmp", 0777);

    // A link planted at the copy area's name: removed itself, not followed.
    ASSERT_EQ(symlink("/volume1/victim", "/volume2/@tmp/music"), 0);
    ASSERT_EQ(ShareMove("/volume1/music", "/volume2/music", 1, nullptr), 0);
    EXPECT_EQ(readFile("/volume1/victim/keep"), "victim");
    EXPECT_EQ(fileTree("/volume2/@tmp/music/music"), data);

    // Between the steps another user swaps the area for a folder of their
    // own, or for a link: the put-in-place refuses both and removes nothing.
    ASSERT_EQ(rename("/volume2/@tmp/music", "/volume2/@tmp/ours"), 0);
    makeDir("/volume2/@tmp/music", 0777, 65534, 65534);
    writeFile("/volume2/@tmp/music/music/planted", "theirs", 0644, 65534, 65534);
    makeShare("/volume2/music", "old");
    const FileTree old = fileTree("/volume2/music");
    EXPECT_EQ(ShareMove("/volume1/music", "/volume2/music", 2, nullptr), -1);
    EXPECT_EQ(fileTree("/volume2/music"), old);
    EXPECT_EQ(fileTree("/volume1/music"), data);

    ylib_testing::removeTree("/volume2/@tmp/music");
    ASSERT_EQ(symlink("/volume2/@tmp/ours", "/volume2/@tmp/music"), 0);
    EXPECT_EQ(ShareMove("/volume1/music", "/volume2/music", 2, nullptr), -1);
    EXPECT_EQ(fileTree("/volume2/music"), old);
    EXPECT_EQ(fileTree("/volume1/music"), data);
}

TEST(ShareMove, FailedCopyLeavesSourceAndTargetAndRemovesItsArea)
{
    Volumes volumes;
    const FileTree data = makeShare("/volume1/music");
    writeFile("/volume1/music/big", std::string(2 * kMiB, 'b'));
    // Taken again with the big file in it, since this is the source the failed copy must leave
    // alone. The copy needs more than 2 MiB and volume 4 has 1.
    const FileTree full = fileTree("/volume1/music");
    makeShare("/volume4/music", "old");
    const FileTree old = fileTree("/volume4/music");
    EXPECT_EQ(ShareMove("/volume1/music", "/volume4/music", 3, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_COPY);
    EXPECT_FALSE(exists("/volume4/@tmp/music"));
    EXPECT_EQ(fileTree("/volume4/music"), old);
    EXPECT_EQ(fileTree("/volume1/music"), full);

    // A copy its caller cancels is no copy to put in place.
    makeShare("/volume2/music", "old");
    const FileTree old2 = fileTree("/volume2/music");
    ZELKCOPYOPT opt {};
    // Answers 1, a request to stop, whenever it is asked. Volume 2 has 32 MiB and room for
    // everything, so the cancel is the one reason left for the failure.
    opt.pfnCancel = [] { return 1; };
    EXPECT_EQ(ShareMove("/volume1/music", "/volume2/music", 3, &opt), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_COPY);
    EXPECT_FALSE(exists("/volume2/@tmp/music"));
    EXPECT_EQ(fileTree("/volume2/music"), old2);
    EXPECT_EQ(fileTree("/volume1/music"), full);
    (void)data;
}

TEST(ShareMove, KilledAtEachArchiveBitOrAclCallLosesNoFileAndARerunCompletes)
{
    ASSERT_TRUE(ylib_testing::loaded());
    const std::string src = "/volume1/music", dst = "/volume2/music",
                      area = "/volume2/@tmp/music/music";
    // Every file of the share, whole, at the source, in the copy area or at
    // the target; the target never half-made.
    auto expectNothingLost = [&](const FileTree &data, const FileTree &old) {
        const FileTree s = fileTree(src), a = fileTree(area), t = fileTree(dst);
        // An empty target is allowed, as a kill can fall between the old folder's leaving and the
        // new one's arrival. A mix of both, or part of either, is not.
        EXPECT_TRUE(t.empty() || t == data || t == old) << "target half-made";
        // Checked file by file, because no single place has to be whole: a source being removed
        // may already lack files that the target holds.
        for (const auto &[path, content] : data) {
            const bool whole = (s.count(path) && s.at(path) == content) ||
                               (a.count(path) && a.at(path) == content) ||
                               (t.count(path) && t.at(path) == content);
            EXPECT_TRUE(whole) << path;
        }
    };
    enum class Killer { ArchiveBit, AclTool };
    for (Killer killer : {Killer::ArchiveBit, Killer::AclTool}) {
        bool finished = false;
        unsigned kills = 0;
        // k is the call at which the move is killed. It grows until a run ends by itself, which
        // means the move never reached a k-th call. The limit of 200 stops a move that never gets
        // there, and the check of finished then fails.
        for (unsigned k = 1; !finished && k < 200; k = ylib_testing::nextKillPoint(k)) {
            SCOPED_TRACE((killer == Killer::ArchiveBit ? "archive bit " : "ACL tool ") +
                         std::to_string(k));
            Volumes volumes;
            const FileTree data = makeShare(src);
            const FileTree old = makeShare(dst, "old");
            ylib_testing::clearFaults();
            if (killer == Killer::ArchiveBit) {
                StandinProgram("/usr/zelk/bin/zelkacltool", "exit 0\n");
                ylib_testing::addFault({.call = "fcntl", .request = 16, .nth = k, .error = -9});
            } else {
                // Emptied each round, since the script counts its runs by the lines in this file.
                // With k at 3, the third run finds three lines and kills its parent, the process
                // doing the move.
                writeFile("/run/acl-count", "");
                StandinProgram("/usr/zelk/bin/zelkacltool",
                               "echo x >> /run/acl-count\n"
                               "[ \"$(wc -l < /run/acl-count)\" -eq " + std::to_string(k) +
                                   " ] && kill -9 $PPID\nexit 0\n");
            }
            const int status = inChild([&] {
                ZELKCOPYOPT opt {};
                return ShareMove(src.c_str(), dst.c_str(), 3, &opt);
            });
            ylib_testing::clearFaults();
            if (status == 0) {
                finished = true;
            } else {
                // Death by SIGKILL gives 128 + 9 = 137. Another non-zero status would be a move
                // that failed by itself, which this test doesn't accept.
                ASSERT_EQ(status, 128 + SIGKILL);
                ++kills;
                expectNothingLost(data, old);
                StandinProgram("/usr/zelk/bin/zelkacltool", "exit 0\n");
                ASSERT_EQ(inChild([&] {
                              ZELKCOPYOPT opt {};
                              return ShareMove(src.c_str(), dst.c_str(), 3, &opt);
                          }),
                          0);
            }
            EXPECT_EQ(fileTree(dst), data);
            EXPECT_FALSE(exists(src));
            EXPECT_FALSE(exists("/volume2/@tmp/music"));
        }
        EXPECT_TRUE(finished);
        // Keeps the test from passing idle: if no call were ever hit, the first round would finish
        // normally and leave kills at 0.
        EXPECT_GE(kills, ylib_testing::killsOfThisBuild(4)) << "the move never reached the calls it is killed at";
    }
}

TEST(ShareMoveAside, Move2TmpAndRemoveDirAndDestFolder)
{
    Volumes volumes;
    const FileTree data = makeShare("/volume1/music");
    makeShare("/volume1/@database/mysql");
    char buf[256] = "";
    // The stamp has whole seconds and the clock may tick during the call, so it is checked to lie
    // between two readings.
    const long before = time(nullptr);
    ASSERT_EQ(ZELKShareMove2Tmp("/volume1/music", buf, sizeof buf), 0);
    const long after = time(nullptr);
    // Copied, because later calls get buf again as their output while the tables below still point
    // at this path.
    const std::string moved = buf;
    const std::string prefix = "/volume1/@tmp/music.";
    ASSERT_EQ(moved.rfind(prefix, 0), 0u) << moved;
    const long stamp = std::stol(moved.substr(prefix.size()));
    EXPECT_TRUE(stamp >= before && stamp <= after);
    EXPECT_EQ(fileTree(moved), data);
    EXPECT_EQ(modeOf("/volume1/@tmp"), 0777u);
    ASSERT_EQ(ZELKShareMove2Tmp("/volume1/@database/mysql", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf).rfind("/volume1/@tmp/@database/mysql.", 0), 0u) << buf;

    struct Case {
        const char *path;
        int size;
        int code;
    } bad[] = {{nullptr, 256, YLIB_ERR_BAD_PARAM},       {"/tmp/x", 256, 0x9A00},
               {"/volume1/../etc", 256, YLIB_ERR_BAD_PARAM}, {"/volume1/x", -1, YLIB_ERR_BAD_PARAM},
               {moved.c_str(), 10, YLIB_ERR_BUFFER_SMALL}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.path ? c.path : "NULL");
        EXPECT_EQ(ZELKShareMove2Tmp(c.path, buf, c.size), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    EXPECT_EQ(fileTree(moved), data) << "a buffer too small moves nothing";

    // Removal: only normalised folders below a volume, never with keep.
    makeDir("/tmp/x");
    makeDir("/etc/victim");
    writeFile("/volume1/file", "f");
    // The return value alone doesn't tell what happened: 1 comes back for the folder that is
    // removed as well as for paths left alone, such as a plain file or a folder outside the
    // volumes. The last column therefore names what must still exist.
    struct RemoveCase {
        const char *path;
        int type;
        int rc;
        const char *stays;
    } removals[] = {
        {"/tmp/x", 0, 1, "/tmp/x"},
        {"/volume1/@tmp", 1, 1, "/volume1/@tmp"},
        {"/volume1/../etc/victim", 0, -1, "/etc/victim"},
        {"/volume1/file", 0, 1, "/volume1/file"},
        {nullptr, 0, -1, nullptr},
        {"/volume1/@tmp", -1, -1, "/volume1/@tmp"},
        {moved.c_str(), 0, 1, nullptr},
    };
    for (const RemoveCase &c : removals) {
        SCOPED_TRACE(c.path ? c.path : "NULL");
        EXPECT_EQ(SHAREIRemoveDir(c.path, c.type), c.rc);
        if (c.stays != nullptr) {
            EXPECT_TRUE(exists(c.stays));
        }
    }
    EXPECT_FALSE(exists(moved));

    // A destination folder: kept with keep, emptied without, a link there
    // never followed.
    writeFile("/volume2/dest/content", "c");
    ASSERT_EQ(ZELKShareSetDestFolder("/volume2/dest", 1, 0755), 0);
    EXPECT_TRUE(exists("/volume2/dest/content"));
    ASSERT_EQ(ZELKShareSetDestFolder("/volume2/dest", 0, 0750), 0);
    EXPECT_EQ(FolderEntries("/volume2/dest"), std::vector<std::string>{});
    EXPECT_EQ(modeOf("/volume2/dest"), 0750u);
    writeFile("/etc/victim/keep", "v");
    ASSERT_EQ(symlink("/etc/victim", "/volume2/link"), 0);
    // The mode 0777 must not reach the folder behind the link, so that folder's mode is checked
    // along with its content.
    EXPECT_EQ(ZELKShareSetDestFolder("/volume2/link", 0, 0777), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MKDIR);
    EXPECT_EQ(readFile("/etc/victim/keep"), "v");
    EXPECT_EQ(modeOf("/etc/victim"), 0755u);
    EXPECT_EQ(ZELKShareSetDestFolder("", 0, 0777), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(CopyDirToExternal, StagesOnlyItsOwnCopyAndPutsItInPlace)
{
    Volumes volumes;
    const FileTree web = makeShare("/volume1/web");
    writeFile("/volume2/@tmp/photo.1700000000/kept", "a share moved aside");
    writeFile("/volume2/@tmp/web/web/stale", "left over");
    makeShare("/volume2/web", "old");
    ASSERT_EQ(ZELKCopyDirToExternal("/volume1/web", "/volume2/web", 0, nullptr), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(fileTree("/volume2/web"), web);
    EXPECT_EQ(modeOf("/volume2/web"), 0777u);
    EXPECT_FALSE(exists("/volume1/web"));
    EXPECT_FALSE(exists("/volume2/@tmp/web"));
    EXPECT_EQ(readFile("/volume2/@tmp/photo.1700000000/kept"), "a share moved aside");
    // Run again after it finished: nothing to do, nothing lost.
    EXPECT_EQ(ZELKCopyDirToExternal("/volume1/web", "/volume2/web", 0, nullptr), 0);
    EXPECT_EQ(fileTree("/volume2/web"), web);

    // Keep: the old folder stays.
    const FileTree data = makeShare("/volume2/data");
    ASSERT_EQ(ZELKCopyDirToExternal("/volume2/data", "/volume1/data", 1, nullptr), 0);
    EXPECT_EQ(fileTree("/volume1/data"), data);
    EXPECT_EQ(fileTree("/volume2/data"), data);

    // A copy that runs out of room: no staged copy, the old folder as it was.
    writeFile("/volume1/web2/big", std::string(2 * kMiB, 'b'));
    const FileTree big = fileTree("/volume1/web2");
    EXPECT_EQ(ZELKCopyDirToExternal("/volume1/web2", "/volume4/web2", 0, nullptr), -1);
    EXPECT_FALSE(exists("/volume4/@tmp/web2"));
    EXPECT_FALSE(exists("/volume4/web2"));
    EXPECT_EQ(fileTree("/volume1/web2"), big);

    // Staging below a share folder: "<new's folder>/@tmp".
    ASSERT_EQ(ZELKCopyDirToTmp("/volume1/data", "/volume2/apps/data", nullptr), -1)
        << "the new path's folder must exist";
    makeDir("/volume2/apps", 0777);
    // The source is the folder that the keep case above created, so that part has to run first.
    // The staged copy goes next to the new path and not to the top of volume 2.
    ASSERT_EQ(ZELKCopyDirToTmp("/volume1/data", "/volume2/apps/data", nullptr), 0);
    EXPECT_EQ(fileTree("/volume2/apps/@tmp/data/data"), data);
    ASSERT_EQ(ZELKMoveDirFromTmp("/volume1/data", "/volume2/apps/data", 0), 0);
    EXPECT_EQ(fileTree("/volume2/apps/data"), data);
    EXPECT_FALSE(exists("/volume1/data"));

    // The first pair spells out its type, because bare braces give the loop nothing to deduce one
    // from. Each row goes to the whole copy and to the put-in-place call alone, and both must
    // refuse it.
    for (auto [o, n] : {std::pair<const char *, const char *>{"", "/volume2/x"},
                        {"/volume1/x", ""},
                        {nullptr, "/volume2/x"},
                        {"/volume1/x", "/volume2/../etc"}}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKCopyDirToExternal(o, n, 0, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(ZELKMoveDirFromTmp(o, n, 0), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
}

} // namespace
