// Side data following copies, moves, renames and removals: the side files
// and per-file side folders under "@eaDir" on native volumes, the "._"
// companions on FAT volumes (reached through the operations' type
// argument), the media indexer's detached calls and the file-index queue.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/index_standins.h"
#include "testing/support/standins/side_data.h"
#include "ylib_error.h"
#include "zelk_ea.h"
#include "zelk_index.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;


// A resource side file already in the two-entry layout (Finder
// information, then a 4-byte fork): it reaches a companion unchanged.
std::string TwoEntryResource()
{
    std::string out;
    appendBe32(out, 0x00051607);
    appendBe32(out, 0x00020000);
    out += "Source filler 16";
    out += std::string("\0\x02", 2);
    for (uint32_t v : {9u, 50u, 32u, 2u, 82u, 4u})
        appendBe32(out, v);
    out += std::string(32, 'F') + "fork";
    return out;
}

// The native side data of /volume1/a/x: both side files, and a side
// folder holding a thumbnail and a subfolder.
void PlantNativeSideData()
{
    writeFile("/volume1/a/x", "content");
    makeDir("/volume1/a/@eaDir/x/sub", 0777);
    writeFile("/volume1/a/@eaDir/x/SYNOPHOTO_THUMB_M.jpg", "thumb", 0644);
    writeFile("/volume1/a/@eaDir/x/sub/inner", "inner");
    writeFile("/volume1/a/@eaDir/x@ZelkEAStream", "stream", 0666);
    writeFile("/volume1/a/@eaDir/x@ZelkResource", TwoEntryResource(), 0666);
    writeFile("/volume1/a/@eaDir/.cover", "cover");
    makeDir("/volume1/b");
}

// /volume1 is a tmpfs, so types found out by the operations are native.
class EaFollow : public ::testing::Test {
protected:
    Volume volume_{"/volume1", 64 << 20};
};

TEST_F(EaFollow, ANativeMoveCarriesSideFilesAndThumbnailAndDropsTheSubfolder)
{
    PlantNativeSideData();
    ASSERT_EQ(rename("/volume1/a/x", "/volume1/b/x"), 0);
    ASSERT_EQ(ZELKEACopy("/volume1/a/x", "/volume1/b/x", 1, 0, -1, -1, 0, 0), 0);

    EXPECT_EQ(readFile("/volume1/b/@eaDir/x@ZelkEAStream"), "stream");
    EXPECT_EQ(readFile("/volume1/b/@eaDir/x@ZelkResource"), TwoEntryResource());
    EXPECT_EQ(readFile("/volume1/b/@eaDir/x/SYNOPHOTO_THUMB_M.jpg"), "thumb");
    EXPECT_FALSE(exists("/volume1/b/@eaDir/x/sub"));
    // Nothing but ".cover" was left: the source's "@eaDir" goes with it.
    EXPECT_FALSE(exists("/volume1/a/@eaDir"));
}

TEST_F(EaFollow, ACopyLeavesTheSourceAndAnEaDirOfAnotherFileStays)
{
    PlantNativeSideData();
    makeDir("/volume1/a/@eaDir/y");
    writeFile("/volume1/b/x", "content");
    // What an earlier file of the name left in the destination goes.
    writeFile("/volume1/b/@eaDir/x/stale", "old");
    ASSERT_EQ(ZELKEACopy("/volume1/a/x", "/volume1/b/x", 0, 0, kNativeFs, kNativeFs, 0, 0), 0);
    EXPECT_EQ(readFile("/volume1/b/@eaDir/x/SYNOPHOTO_THUMB_M.jpg"), "thumb");
    EXPECT_EQ(modeOf("/volume1/b/@eaDir/x/SYNOPHOTO_THUMB_M.jpg"), 0777u);
    EXPECT_FALSE(exists("/volume1/b/@eaDir/x/stale"));
    EXPECT_EQ(readFile("/volume1/a/@eaDir/x@ZelkEAStream"), "stream");
    EXPECT_TRUE(exists("/volume1/a/@eaDir/x/sub/inner"));

    // A move whose source "@eaDir" still holds another file's side folder
    // leaves that folder in place.
    ASSERT_EQ(rename("/volume1/a/x", "/volume1/b/x2"), 0);
    ASSERT_EQ(ZELKEACopy("/volume1/a/x", "/volume1/b/x2", 1, 0, kNativeFs, kNativeFs, 0, 0), 0);
    EXPECT_FALSE(exists("/volume1/a/@eaDir/x"));
    EXPECT_TRUE(exists("/volume1/a/@eaDir/y"));
    EXPECT_EQ(EARemoveEADir("/volume1/a/@eaDir/y"), -1);
}

TEST_F(EaFollow, NativeToFatWritesTheTwoEntryCompanionAndRefusesLongNamesQuietly)
{
    PlantNativeSideData();
    makeDir("/volumeUSB1/usbshare");
    writeFile("/volumeUSB1/usbshare/x", "content");
    ASSERT_EQ(ZELKEACopy("/volume1/a/x", "/volumeUSB1/usbshare/x", 0, 0, kNativeFs, kFatFs, 0, 0), 0);
    EXPECT_EQ(readFile("/volumeUSB1/usbshare/._x"), TwoEntryResource());

    // A source without a resource side file: nothing written, success.
    writeFile("/volume1/a/plain", "p");
    ASSERT_EQ(ZELKEACopy("/volume1/a/plain", "/volumeUSB1/usbshare/plain", 0, 0, kNativeFs, kFatFs, 0, 0), 0);
    EXPECT_FALSE(exists("/volumeUSB1/usbshare/._plain"));

    // A 254-byte name has no room for "._": logged, and no failure.
    SyslogCapture log;
    const std::string name(254, 'n');
    writeFile("/volume1/a/" + name, "n");
    char resource[4096];
    ASSERT_EQ(EAPath(1, ("/volume1/a/" + name).c_str(), "ZelkResource", resource, sizeof resource), 0);
    writeFile(resource, TwoEntryResource());
    const std::string dst = "/volumeUSB1/usbshare/" + name;
    EXPECT_EQ(ZELKEACopy(("/volume1/a/" + name).c_str(), dst.c_str(), 0, 0, kNativeFs, kFatFs, 0, 0), 0);
    EXPECT_TRUE(log.waitFor("filename too long: [" + dst + "]"));
}

TEST_F(EaFollow, FatRenamesReplaceAnotherCompanionAndKeepTheSameOne)
{
    makeDir("/volumeUSB1/usbshare");
    writeFile("/volumeUSB1/usbshare/new", "n");
    writeFile("/volumeUSB1/usbshare/._old", "old companion");
    writeFile("/volumeUSB1/usbshare/._new", "another file's companion");
    ZELKEAINDEXOPT none{0, 0};
    EXPECT_EQ(ZELKEARename("/volumeUSB1/usbshare/old", "/volumeUSB1/usbshare/new", kFatFs, &none), 0);
    EXPECT_EQ(readFile("/volumeUSB1/usbshare/._new"), "old companion");
    EXPECT_FALSE(exists("/volumeUSB1/usbshare/._old"));

    // The same companion under a second name (as a volume that ignores case
    // shows it) is not deleted first.
    writeFile("/volumeUSB1/usbshare/._same", "one companion");
    ASSERT_EQ(link("/volumeUSB1/usbshare/._same", "/volumeUSB1/usbshare/._SAME"), 0);
    EXPECT_EQ(ZELKEARename("/volumeUSB1/usbshare/same", "/volumeUSB1/usbshare/SAME", kFatFs, &none), 0);
    EXPECT_EQ(readFile("/volumeUSB1/usbshare/._SAME"), "one companion");
}

TEST_F(EaFollow, NativeRenamesAndRemovalsMoveOrDropEverySidePath)
{
    PlantNativeSideData();
    ZELKEAINDEXOPT none{0, 0};
    ASSERT_EQ(rename("/volume1/a/x", "/volume1/a/y"), 0);
    ASSERT_EQ(ZELKEARename("/volume1/a/x", "/volume1/a/y", -1, &none), 0);
    for (const char *path : {"/volume1/a/@eaDir/y@ZelkEAStream", "/volume1/a/@eaDir/y@ZelkResource",
                             "/volume1/a/@eaDir/y/sub/inner"})
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_FALSE(exists("/volume1/a/@eaDir/x"));
    // The archive bit marks the renamed file as changed.
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/a/y") & 2u, 2u);

    // Keep resource: everything but the resource side file goes.
    EXPECT_EQ(ZELKEARemoveKeepResource("/volume1/a/y", -1), 0);
    EXPECT_FALSE(exists("/volume1/a/@eaDir/y"));
    EXPECT_FALSE(exists("/volume1/a/@eaDir/y@ZelkEAStream"));
    EXPECT_TRUE(exists("/volume1/a/@eaDir/y@ZelkResource"));
    // The switch held only for that call.
    EXPECT_EQ(ZELKEARemove("/volume1/a/y", -1, &none), 0);
    EXPECT_FALSE(exists("/volume1/a/@eaDir/y@ZelkResource"));
    // Nothing there to remove is no failure.
    EXPECT_EQ(ZELKEARemove("/volume1/a/nothing", -1, &none), 0);
    EXPECT_EQ(ZELKEARemove(nullptr, -1, &none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST_F(EaFollow, SideFilesNeverWriteThroughALinkPlantedInTheSideFolder)
{
    PlantNativeSideData();
    writeFile("/etc/precious", "keep");
    makeDir("/volume1/b/@eaDir", 0777);
    ASSERT_EQ(symlink("/etc/precious", "/volume1/b/@eaDir/x@ZelkEAStream"), 0);
    writeFile("/volume1/b/x", "content");
    ASSERT_EQ(ZELKEACopy("/volume1/a/x", "/volume1/b/x", 0, 0, kNativeFs, kNativeFs, 0, 0), 0);
    EXPECT_EQ(readFile("/etc/precious"), "keep");
    EXPECT_EQ(readFile("/volume1/b/@eaDir/x@ZelkEAStream"), "stream");
}

// The media indexer stand-in: records its call, then tells the test through
// a FIFO that the test holds open, so the test waits for the call itself.
class DetachedIndexer {
public:
    DetachedIndexer()
        : program_("/usr/zelk/bin/zelkindex", "printf x > /run/standin/indexed\nexit 0\n")
    {
        ::unlink("/run/standin/indexed");
        if (mkfifo("/run/standin/indexed", 0666) != 0)
            throw FixtureError("mkfifo");
        fifo_ = open("/run/standin/indexed", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~DetachedIndexer() { close(fifo_); }
    // Waits for n more calls; false when they did not come.
    bool waitCalls(int n)
    {
        for (int got = 0; got < n;) {
            pollfd p{fifo_, POLLIN, 0};
            if (poll(&p, 1, 60000) != 1)
                return false;
            char buf[16];
            const ssize_t r = read(fifo_, buf, sizeof buf);
            if (r > 0)
                got += static_cast<int>(r);
        }
        return true;
    }
    std::vector<Strings> calls() const
    {
        std::vector<Strings> out;
        for (const auto &c : program_.calls())
            out.push_back(c.args);
        return out;
    }

private:
    StandinProgram program_;
    int fifo_ = -1;
};

TEST_F(EaFollow, MediaNoticesRunDetachedAndARenameIntoTheRecycleBinDeletes)
{
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf("[photo]\n\tpath=/volume1/photo\n\tmediaindex=yes\n");
    ylib_testing::writeSwitches({"supportphoto"});
    ZELKIndexSupportLoad();
    makeDir("/volume1/photo/#recycle");
    makeDir("/volume1/photo/album");
    DetachedIndexer indexer;
    const ZELKEAINDEXOPT media{0, 1};

    const struct {
        const char *what;
        const char *oldPath;
        const char *newPath;
        Strings args;
    } cases[] = {
        {"a folder into the recycle bin", "/volume1/photo/trip", "/volume1/photo/#recycle/trip",
         {"-D", "/volume1/photo/trip"}},
        {"a file into the recycle bin", "/volume1/photo/a.jpg", "/volume1/photo/#recycle/a.jpg",
         {"-d", "/volume1/photo/a.jpg"}},
        {"out of the recycle bin", "/volume1/photo/#recycle/b.jpg", "/volume1/photo/b.jpg",
         {"-A", "/volume1/photo/b.jpg"}},
        {"within the share", "/volume1/photo/c.jpg", "/volume1/photo/album/c.jpg",
         {"-N", "/volume1/photo/album/c.jpg", "/volume1/photo/c.jpg"}},
    };
    makeDir("/volume1/photo/#recycle/trip");
    writeFile("/volume1/photo/#recycle/a.jpg", "a");
    writeFile("/volume1/photo/b.jpg", "b");
    writeFile("/volume1/photo/album/c.jpg", "c");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = indexer.calls().size();
        EXPECT_EQ(ZELKEARename(c.oldPath, c.newPath, kNativeFs, &media), 0);
        ASSERT_TRUE(indexer.waitCalls(1));
        const auto calls = indexer.calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back(), c.args);
        // The caller has no child left to collect.
        int status = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    // A path outside the media index runs nothing; the copy of a new file
    // into the share adds it.
    writeFile("/volume1/other/d.jpg", "d");
    writeFile("/volume1/photo/d.jpg", "d");
    EXPECT_EQ(ZELKEACopy("/volume1/other/d.jpg", "/volume1/docs-none", 0, 0, kNativeFs, kNativeFs, 0, 1), 0);
    EXPECT_EQ(ZELKEACopy("/volume1/other/d.jpg", "/volume1/photo/d.jpg", 0, 0, kNativeFs, kNativeFs, 0, 1), 0);
    ASSERT_TRUE(indexer.waitCalls(1));
    EXPECT_EQ(indexer.calls().back(), (Strings{"-a", "/volume1/photo/d.jpg"}));
    EXPECT_EQ(indexer.calls().size(), 5u);
}

TEST_F(EaFollow, RenamesAndRemovalsQueueFileIndexRequests)
{
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf("[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n");
    ylib_testing::writeSwitches({"supportfileindex"});
    ZELKIndexSupportLoad();
    makeDir("/volume1/@eaDir/photo", 0777);
    writeFile("/volume1/photo/new.jpg", "n");
    makeDir("/volume1/photo/gone");
    const ZELKEAINDEXOPT files{1, 0};
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKEARename("/volume1/photo/old.jpg", "/volume1/photo/new.jpg", kNativeFs, &files), 0);
    EXPECT_EQ(ZELKEARemove("/volume1/photo/gone", kNativeFs, &files), 0);
    // Neither index asked: no line.
    const ZELKEAINDEXOPT neither{0, 0};
    EXPECT_EQ(ZELKEARemove("/volume1/photo/quiet", kNativeFs, &neither), 0);
    EXPECT_EQ(readFile("/volume1/@eaDir/photo/ZELK@file_index_queue"),
              "N:old.jpg:new.jpg\nD:gone\n");
}

} // namespace
