// The file and folder copy: what arrives (bytes, modes, owner, times, DOS
// attributes, creation time), what is skipped, refused or renamed, moves by
// rename or by copy, FAT rules (reached through the destination type), the
// callbacks, and a tree that matches `cp -a` of the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/side_data.h"
#include "ylib_error.h"
#include "zelk_file_copy.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;


// Runs the file and folder copy against volumes that the fixture sets up: a test plants a source,
// calls the copy with a record from Options(), then checks the disk, the library's error code and
// what the callbacks recorded. The callbacks and the tests share one file-wide record, `seen`,
// through which a test also says when OnCancel is to stop a copy. It must be reset before such a
// limit is set, and again between copies whose counts are compared. Helpers plant sparse files and
// a mixed tree, and turn a tree into sorted lines so that two trees can be compared.
struct stat LstatOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A sparse file of the size: nothing of it is stored.
void Sparse(const std::string &path, off_t size)
{
    // The file has to exist first, since truncate() creates none; growing an empty file this way
    // leaves it all hole.
    writeFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// What the callbacks saw; reset by each test.
struct Seen {
    // Path and code in the order reported. The tests expect the path of the source here, also when
    // the destination is at fault.
    std::vector<std::pair<std::string, int>> errors;
    // The running total of the last report, not a sum over reports.
    uint64_t done = 0;
    int blocks = 0;
    // The default is a total no copy reaches, so it never cancels.
    uint64_t cancelAt = UINT64_MAX; // cancel once this much is copied
    // Negative switches this limit off; 0 cancels at the very first question.
    int cancelAfterEntries = -1;    // or after this many cancel questions
    int questions = 0;
};
// File-wide because the callbacks are plain functions without an argument that could carry a
// test's own record.
Seen seen;

// The second argument is already the total so far, so it is stored and not added up.
void OnProgress(uint64_t block, uint64_t done)
{
    (void)block;
    seen.done = done;
    ++seen.blocks;
}
void OnError(const char *path, int err) { seen.errors.emplace_back(path, err); }
// Answers 1 to stop the copy. With cancelAfterEntries 0 the first question raises the counter to
// 1, and 1 > 0 cancels. With cancelAt at 3 MiB the answer stays 0 until a progress report has
// brought the total to 3 MiB.
int OnCancel()
{
    ++seen.questions;
    // The test for >= 0 comes first because the default of -1 would otherwise cancel the first
    // question (1 > -1).
    if (seen.cancelAfterEntries >= 0 && seen.questions > seen.cancelAfterEntries)
        return 1;
    return seen.done >= seen.cancelAt ? 1 : 0;
}

// The braces zero the rest of the record, so overwrite, move, kept owner and new names are off
// until a test sets them.
ZELKCOPYOPT Options()
{
    ZELKCOPYOPT opt{};
    opt.pfnProgress = OnProgress;
    opt.pfnError = OnError;
    opt.pfnCancel = OnCancel;
    return opt;
}

// The volumes are members, so they are built before SetUp runs and go after the test body. A move
// inside one of them can be a rename, while a move from /volume1 to /volume2 has to copy and then
// remove the source.
class FileCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record outlives a test, so counts and cancel limits of the one before would leak
        // into this one.
        seen = Seen{};
        makeDir("/volumeUSB1/usbshare");
    }
    Volume one_{"/volume1", 8ULL << 30};
    Volume two_{"/volume2", 256 << 20};
    Volume usb_{"/volumeUSB1", 8ULL << 30};
};

TEST_F(FileCopy, AFileArrivesWithModeOwnerTimesAndDosAttributes)
{
    writeFile("/volume1/s/f.txt", "content", 0640, 12, 34);
    ylib_testing::setDosAttributes("/volume1/s/f.txt", 2 | 4 | 8, 1111111111);
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/s/f.txt", times, 0), 0);
    // Sets a mask for the copies to meet and keeps the old one. The last line of the test restores
    // it, and as umask() returns the mask it replaces, also shows that the copies left 022 in
    // place.
    const mode_t before = umask(022);

    // Ids of 0 with keepOwner off give the default 1024:100, other ids are taken as they are, and
    // keepOwner wins over both: the last row passes 500:600 and still expects the 12:34 of the
    // source.
    const struct {
        const char *what;
        int keepOwner;
        uint32_t uid, gid;
        uid_t wantUid;
        gid_t wantGid;
    } owners[] = {
        {"default owner", 0, 0, 0, 1024, 100},
        {"owner words", 0, 500, 600, 500, 600},
        {"keep owner", 1, 500, 600, 12, 34},
    };
    for (const auto &c : owners) {
        // The copy of the row before has to go: without blOverwrite an existing destination is
        // kept, and the checks would see the old owner.
        SCOPED_TRACE(c.what);
        ::unlink("/volume2/f.txt");
        // Reading the source moves its access time on: set again each time.
        ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/s/f.txt", times, 0), 0);
        ZELKCOPYOPT opt = Options();
        opt.blKeepOwner = c.keepOwner;
        opt.uid = c.uid;
        opt.gid = c.gid;
        ASSERT_EQ(ZELKFileCopy("/volume1/s/f.txt", "/volume2/f.txt", &opt), 0);
        const struct stat st = LstatOf("/volume2/f.txt");
        EXPECT_EQ(readFile("/volume2/f.txt"), "content");
        EXPECT_EQ(st.st_mode & 07777, 0640u); // not 0640 & ~022 by luck: mask 0
        EXPECT_EQ(st.st_uid, c.wantUid);
        EXPECT_EQ(st.st_gid, c.wantGid);
        EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
        EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
        EXPECT_EQ(ylib_testing::dosAttributes("/volume2/f.txt"), 2u | 4u | 8u);
        EXPECT_EQ(ylib_testing::dosCreateTime("/volume2/f.txt"), 1111111111);
        // 7 is the length of "content". It holds in every row without a reset because each report
        // replaces the total.
        EXPECT_EQ(seen.done, 7u);
    }
    // The caller's mask is back.
    EXPECT_EQ(umask(before), 022u);
}

TEST_F(FileCopy, ExistingDestinationsAreKeptReplacedOrGivenANewName)
{
    writeFile("/volume1/name.ext", "new");
    // An empty `arrives` means that "new" lands nowhere and the old file stays.
    const struct {
        const char *what;
        int overwrite;
        bool newName;
        Strings taken;
        std::string arrives; // where "new" ends up
    } cases[] = {
        {"kept without overwrite", 0, false, {}, ""},
        {"replaced with overwrite", 1, false, {}, "/volume2/name.ext"},
        {"name (1).ext", 0, true, {}, "/volume2/name (1).ext"},
        {"name (2).ext past a taken one", 0, true, {"/volume2/name (1).ext"}, "/volume2/name (2).ext"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Names made by an earlier row would count as taken and push the number up.
        emptyFolder("/volume2");
        writeFile("/volume2/name.ext", "old");
        for (const auto &t : c.taken)
            writeFile(t, "taken");
        ZELKCOPYOPT opt = Options();
        opt.blOverwrite = c.overwrite;
        opt.pfnNewName = c.newName ? ZELKFileCopyNewName : nullptr;
        // The result is 0 in every row: keeping an existing file is a skip and no failure, so a
        // caller can't tell the two apart by the result.
        ASSERT_EQ(ZELKFileCopy("/volume1/name.ext", "/volume2/name.ext", &opt), 0);
        if (c.arrives.empty()) {
            EXPECT_EQ(readFile("/volume2/name.ext"), "old");
        } else {
            EXPECT_EQ(readFile(c.arrives), "new");
        }
        if (c.newName) {
            EXPECT_EQ(readFile("/volume2/name.ext"), "old");
        }
    }
}

TEST_F(FileCopy, NewNamesCountUpAndKeepTheExtension)
{
    // The folder has a dot of its own, which must not pass for the start of an extension: "noext"
    // has to become "noext (1)", with the folder name untouched.
    makeDir("/volume1/a.b");
    // A leading dot starts no extension either, so ".hidden" gets its number at the end. In the
    // last row the name needed, "/volume1/a.b/file (1).tar", has 25 characters and a terminator,
    // which 20 bytes can't hold.
    const struct {
        const char *path;
        int size;
        int result;
        const char *name;
    } cases[] = {
        {"/volume1/a.b/file.tar", 4096, 0, "/volume1/a.b/file (1).tar"},
        {"/volume1/a.b/noext", 4096, 0, "/volume1/a.b/noext (1)"},
        {"/volume1/a.b/.hidden", 4096, 0, "/volume1/a.b/.hidden (1)"},
        {"/volume1/a.b/file.tar", 20, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as "x" so that a call that reports success but writes nothing fails the
        // comparison.
        char out[4096] = "x";
        EXPECT_EQ(ZELKFileCopyNewName(c.path, out, c.size), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(out, c.name);
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        }
    }
    // With (1) to (98) taken the search gives up with -1 and does not hand out (99).
    for (int n = 1; n <= 98; ++n)
        writeFile("/volume1/a.b/full (" + std::to_string(n) + ")", "");
    char out[4096];
    EXPECT_EQ(ZELKFileCopyNewName("/volume1/a.b/full", out, sizeof out), -1);
}

TEST_F(FileCopy, MovesRenameWithinAVolumeAndCopyAcrossVolumes)
{
    writeFile("/volume1/m/f", "moved", 0600);
    // A rename keeps the inode number and a copy gets a new one, so this number tells which of the
    // two took place.
    const ino_t inode = LstatOf("/volume1/m/f").st_ino;
    ZELKCOPYOPT opt = Options();
    opt.blMove = 1;
    ASSERT_EQ(ZELKFileCopy("/volume1/m/f", "/volume1/m/g", &opt), 0);
    EXPECT_EQ(LstatOf("/volume1/m/g").st_ino, inode);
    // A rename alone leaves the owner as it was. The options ask for no kept owner and no ids, so
    // the default owner is expected here as after a copy.
    EXPECT_EQ(LstatOf("/volume1/m/g").st_uid, 1024u);
    EXPECT_FALSE(exists("/volume1/m/f"));

    // Two volumes can't share a rename, so the data is copied and the source removed afterwards.
    ASSERT_EQ(ZELKFileCopy("/volume1/m/g", "/volume2/g", &opt), 0);
    EXPECT_EQ(readFile("/volume2/g"), "moved");
    EXPECT_FALSE(exists("/volume1/m/g"));

    // A move onto an existing name without overwrite leaves both.
    writeFile("/volume1/m/h", "h");
    writeFile("/volume1/m/i", "i");
    // rename(2) replaces an existing target without asking, so the name has to be checked before
    // it. The result is 0 although nothing moved, and the source must survive because no copy of
    // it was made.
    ASSERT_EQ(ZELKFileCopy("/volume1/m/h", "/volume1/m/i", &opt), 0);
    EXPECT_EQ(readFile("/volume1/m/h"), "h");
    EXPECT_EQ(readFile("/volume1/m/i"), "i");
}

TEST_F(FileCopy, SelfCopiesFifosAndLinksAreRefusedWithoutHarm)
{
    writeFile("/volume1/self", "whole content");
    // Both names lead to one inode: opening the second for writing with truncation would empty the
    // source before a byte is read.
    ASSERT_EQ(link("/volume1/self", "/volume1/self-link"), 0);
    // The target of the destination link. A copy that followed the link would overwrite this file.
    writeFile("/etc/precious", "keep");
    ASSERT_EQ(symlink("/etc/precious", "/volume2/dst-link"), 0);
    // Opening a FIFO in blocking mode waits for the other end, so a copy that simply opened one
    // could hang.
    ASSERT_EQ(mkfifo("/volume1/fifo", 0644), 0);
    ASSERT_EQ(mkfifo("/volume2/dst-fifo", 0644), 0);
    ASSERT_EQ(symlink("/volume1/self", "/volume1/src-link"), 0);

    // The hard link gives 0, as the content is already there; the other rows are failures.
    const struct {
        const char *what;
        const char *src;
        const char *dst;
        int result;
    } cases[] = {
        {"a hard link of the source", "/volume1/self", "/volume1/self-link", 0},
        {"a FIFO as source", "/volume1/fifo", "/volume2/out", -1},
        {"a link as source", "/volume1/src-link", "/volume2/out", -1},
        {"a link as destination", "/volume1/self", "/volume2/dst-link", -1},
        {"a FIFO as destination", "/volume1/self", "/volume2/dst-fifo", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ZELKCOPYOPT opt = Options();
        // With overwrite on, a destination can't escape merely because existing names are kept:
        // the refusal has to come from its type.
        opt.blOverwrite = 1;
        EXPECT_EQ(ZELKFileCopy(c.src, c.dst, &opt), c.result);
        EXPECT_EQ(readFile("/volume1/self"), "whole content");
        EXPECT_EQ(readFile("/etc/precious"), "keep");
        EXPECT_FALSE(exists("/volume2/out"));
        if (c.result != 0) {
            // The report names the source also in the last two rows, where the destination is what
            // is refused.
            ASSERT_FALSE(seen.errors.empty());
            EXPECT_EQ(seen.errors.back().first, c.src);
        }
    }
}

TEST_F(FileCopy, FatRefusesFilesOver4GiBBeforeWritingAndCancelsLeaveNothing)
{
    Sparse("/volume1/5g", 5LL << 30);
    Sparse("/volume1/4g", 4LL << 30);
    // 4 GiB - 1, one byte less than the smaller of the two files refused below.
    Sparse("/volume1/max", 0xFFFFFFFFLL);
    for (const char *src : {"/volume1/5g", "/volume1/4g"}) {
        SCOPED_TRACE(src);
        ZELKCOPYOPT opt = Options();
        EXPECT_EQ(ZELKFileICopy(src, "/volumeUSB1/usbshare/big", &opt, kFatFs, 0), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), ZELK_COPY_ERR_TOO_LARGE);
        EXPECT_FALSE(exists("/volumeUSB1/usbshare/big"));
        // No progress report means that the size was judged before any data was copied.
        EXPECT_EQ(seen.blocks, 0);
    }
    // The largest a FAT volume holds passes: cancelled after one block, the
    // partial copy goes and the result is no failure.
    seen = Seen{};
    // The first report already brings the total to 1 or more, so the next question cancels the
    // copy.
    seen.cancelAt = 1;
    ZELKCOPYOPT opt = Options();
    EXPECT_EQ(ZELKFileICopy("/volume1/max", "/volumeUSB1/usbshare/max", &opt, kFatFs, 0), 0);
    EXPECT_EQ(seen.blocks, 1);
    EXPECT_FALSE(exists("/volumeUSB1/usbshare/max"));
    EXPECT_TRUE(seen.errors.empty());
}

// Files past what a 32-bit offset reaches (a 32-bit board opens them only
// with 64-bit file offsets). Sparse: the copy keeps the holes, so nothing of
// the 3 GiB is stored on either side, and the bytes it does hold (past
// 2 GiB, at the very end) arrive at their offsets.
TEST_F(FileCopy, FilesOf3GiBCrossTheFolderCopySparseAndFatRefusesOver4GiBFirst)
{
    // 3221225472 bytes, above the 2147483647 that a signed 32-bit offset can hold.
    constexpr off_t k3G = 3LL << 30;
    Sparse("/volume1/t/hole", k3G);
    Sparse("/volume1/t/tail", k3G);
    // The first piece starts at 2147483653, just past the 32-bit limit. The second is 4 bytes long
    // and starts 4 before the end, so it closes the file without making it longer.
    const struct {
        off_t at;
        std::string bytes;
    } held[] = {{(2LL << 30) + 5, "past 2 GiB"}, {k3G - 4, "tail"}};
    {
        // Opened without O_TRUNC, which would throw away the size and the holes just made.
        const int fd = open("/volume1/t/tail", O_WRONLY);
        ASSERT_GE(fd, 0);
        for (const auto &h : held)
            ASSERT_EQ(pwrite(fd, h.bytes.data(), h.bytes.size(), h.at),
                      static_cast<ssize_t>(h.bytes.size()));
        close(fd);
    }
    // A small file of data, a hole and data again arrives byte for byte.
    writeFile("/volume1/t/mixed", "start");
    // The file ends in a hole: "end" stops at 5 MiB + 6 and the size is 6 MiB. A copy that only
    // writes the data pieces would come out short, so the size has to be carried over too.
    ASSERT_EQ(truncate("/volume1/t/mixed", 6 << 20), 0);
    {
        const int fd = open("/volume1/t/mixed", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "end", 3, (5 << 20) + 3), 3);
        close(fd);
    }
    // Holes read as zero bytes, so the expected text is 6 MiB of zeros with the two pieces laid
    // over them.
    std::string mixed(6 << 20, '\0');
    mixed.replace(0, 5, "start");
    mixed.replace((5 << 20) + 3, 3, "end");

    ZELKCOPYOPT opt = Options();
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/t", "/volume1/copy", &opt), 0);
    EXPECT_TRUE(seen.errors.empty());
    for (const char *name : {"hole", "tail"}) {
        SCOPED_TRACE(name);
        const struct stat st = LstatOf(std::string("/volume1/copy/") + name);
        EXPECT_EQ(st.st_size, k3G);
        // st_blocks counts units of 512 bytes. Up to 2 MiB may be stored, which leaves room for
        // the blocks around the held pieces but not for 3 GiB of zeros.
        EXPECT_LE(st.st_blocks * 512, 2 << 20) << "the holes were written out";
    }
    const int fd = open("/volume1/copy/tail", O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const auto &h : held) {
        // Filled with '?' so that bytes a short read leaves out can't match by chance.
        std::string got(h.bytes.size(), '?');
        EXPECT_EQ(pread(fd, got.data(), got.size(), h.at), static_cast<ssize_t>(got.size()));
        EXPECT_EQ(got, h.bytes);
    }
    close(fd);
    EXPECT_EQ(readFile("/volume1/copy/mixed"), mixed);

    // FAT holds files up to 4 GiB - 1: the 3 GiB files go, the 5 GiB one is
    // refused before its name is created, and the folder copy goes on.
    Sparse("/volume1/t/5g", 5LL << 30);
    // Only the errors of the second copy are to be counted below.
    seen = Seen{};
    // The result is 0 although one file is refused, because blStopOnError is off: the callback is
    // the only sign of it.
    ASSERT_EQ(ZELKFileICopyDirectory("/volume1/t", "/volumeUSB1/usbshare/t", &opt, kNativeFs, kFatFs, 0),
              0);
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0].first, "/volume1/t/5g");
    EXPECT_EQ(seen.errors[0].second, ZELK_COPY_ERR_TOO_LARGE);
    EXPECT_FALSE(exists("/volumeUSB1/usbshare/t/5g"));
    EXPECT_EQ(LstatOf("/volumeUSB1/usbshare/t/hole").st_size, k3G);
    EXPECT_EQ(LstatOf("/volumeUSB1/usbshare/t/tail").st_size, k3G);
}

TEST_F(FileCopy, ACancelAt3MiBOrAFullVolumeLeavesNoPartialCopy)
{
    std::string data(5 << 20, 'd');
    writeFile("/volume1/five", data);
    // The total must stop at exactly 3 MiB, so the copy has to ask between blocks, and its block
    // size has to divide 3 MiB.
    seen.cancelAt = 3 << 20;
    ZELKCOPYOPT opt = Options();
    opt.blMove = 1; // across volumes: a copy, and the source must stay
    EXPECT_EQ(ZELKFileCopy("/volume1/five", "/volume2/five", &opt), 0);
    EXPECT_EQ(seen.done, 3u << 20);
    EXPECT_FALSE(exists("/volume2/five"));
    EXPECT_TRUE(exists("/volume1/five"));

    // Above 128 MiB the room is checked first; below it a full volume
    // fails the write. Either way nothing stays.
    Volume small("/volume3", 2 << 20);
    Sparse("/volume1/200m", 200LL << 20);
    // 200 MiB lies above the limit and is refused with no block copied. The 5 MiB file gets two
    // blocks onto the 2 MiB volume and fails on the third, which goes with blocks of 1 MiB.
    const struct {
        const char *src;
        int blocks;
    } cases[] = {{"/volume1/200m", 0}, {"/volume1/five", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src);
        seen = Seen{};
        ZELKCOPYOPT full = Options();
        EXPECT_EQ(ZELKFileCopy(c.src, "/volume3/out", &full), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_SPACE);
        EXPECT_EQ(seen.blocks, c.blocks);
        EXPECT_FALSE(exists("/volume3/out"));
    }
}

TEST_F(FileCopy, TheDataCopyChecksItsDescriptorsAndCount)
{
    EXPECT_EQ(ZELKFileCopyFd(-1, 1, 10, nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // A count of 0 succeeds without moving data, so the test's own standard input and output stay
    // untouched.
    EXPECT_EQ(ZELKFileCopyFd(0, 1, 0, nullptr, nullptr), 0);
    // A source shorter than the count ends the copy with what there was.
    writeFile("/volume1/short", "abc");
    const int in = open("/volume1/short", O_RDONLY);
    const int out = open("/volume1/short.copy", O_WRONLY | O_CREAT, 0600);
    // The count is an upper limit: 100 are asked for, 3 are there, and the result is still 0. A
    // caller that needs the full count has to compare sizes itself.
    EXPECT_EQ(ZELKFileCopyFd(in, out, 100, nullptr, nullptr), 0);
    close(in);
    close(out);
    EXPECT_EQ(readFile("/volume1/short.copy"), "abc");

    // A path counts when something follows the share name: "/volume1/share" alone does not.
    // Doubled slashes count as one, the leading slash is required, and "/vol" is not taken for a
    // volume.
    const struct {
        const char *path;
        int in;
    } shares[] = {{"/volume1/share/x", 1}, {"/volume1/share", 0}, {"/volumeUSB1/usbshare/x", 1},
                  {"/volume1//share//x", 1}, {"/vol/share/x", 0}, {"volume1/share/x", 0}};
    for (const auto &s : shares)
        EXPECT_EQ(BlZELKIsPathInVolumeShare(s.path), s.in) << s.path;
}

// Lines of `find DIR -printf '%P %y %m %s %T@'`, sorted.
Strings FindListing(const std::string &dir)
{
    // %P leaves out the starting folder, so trees under different roots give equal lines, and the
    // root itself has an empty name. The doubled backslash hands \n to find, which turns it into
    // the line end.
    const RunResult r = run({"find", dir, "-printf", "%P %y %m %s %T@\\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    Strings lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // find lists entries in the order the folder holds them, which can differ between equal trees.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A tree of odd names, modes, sizes and times.
void PlantTree(const std::string &root)
{
    writeFile(root + "/plain.txt", "plain", 0644);
    writeFile(root + "/with blanks and 'quotes'.doc", "blanks", 0600);
    writeFile(root + "/-leading-dash", "dash", 0755);
    writeFile(root + "/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.jpg", "non-ASCII", 0444);
    writeFile(root + "/empty", "", 0640);
    // 3 MiB and 4 bytes, so that the last block is a partial one.
    writeFile(root + "/deep/er/still/deeper.bin", std::string(3 << 20, 'z') + "tail", 0664);
    makeDir(root + "/empty dir", 0700);
    makeDir(root + "/open", 0777);
    writeFile(root + "/open/f", "f", 0666);
    // Times come last because creating an entry moves the modification time of its folder on. The
    // empty string stands for the root of the tree.
    for (const std::string p : {"/plain.txt", "/deep/er/still", "/deep", "/open", "/empty dir", ""}) {
        const struct timespec t[2] = {{1300000000, 1}, {1400000000, 987654321}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + p).c_str(), t, 0), 0);
    }
}

TEST_F(FileCopy, ATreeArrivesAsCpDashAMakesIt)
{
    PlantTree("/volume1/tree");
    ZELKCOPYOPT opt = Options();
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/tree", "/volume2/tree", &opt), 0);
    ASSERT_EQ(run({"cp", "-a", "/volume1/tree", "/volume2/cp-tree"}).status, 0);
    EXPECT_EQ(FindListing("/volume2/tree"), FindListing("/volume2/cp-tree"));
    // The listing compares sizes only; this compares the bytes.
    const RunResult diff = run({"diff", "-r", "/volume2/tree", "/volume2/cp-tree"});
    EXPECT_EQ(diff.status, 0) << diff.out;
    EXPECT_TRUE(seen.errors.empty());
    // Owners are left out of the listing because they differ on purpose: cp -a keeps the source's,
    // while this copy gives the default.
    EXPECT_EQ(LstatOf("/volume2/tree/deep").st_uid, 1024u);
}

TEST_F(FileCopy, HiddenFoldersLinksAndFifosAreNotCopiedAndFatNamesAreCleaned)
{
    writeFile("/volume1/t/keep", "k");
    writeFile("/volume1/t/@eaDir/keep@ZelkEAStream", "stream");
    writeFile("/volume1/t/@tmp/scratch", "s");
    writeFile("/volume1/t/._keep", "companion");
    writeFile("/volume1/t/a:b", "colon");
    makeDir("/volume1/t/c?d");
    ASSERT_EQ(symlink("/etc/passwd", "/volume1/t/link"), 0);
    ASSERT_EQ(mkfifo("/volume1/t/fifo", 0644), 0);

    ZELKCOPYOPT opt = Options();
    ASSERT_EQ(ZELKFileICopyDirectory("/volume1/t", "/volumeUSB1/usbshare/t", &opt, kNativeFs, kFatFs, 0), 0);
    Strings names;
    // Keeps the text before the first blank, which works because no name expected here has one.
    for (const auto &line : FindListing("/volumeUSB1/usbshare/t"))
        names.push_back(line.substr(0, line.find(' ')));
    // The characters ':' and '?' each become '-', in file and folder names alike. The empty name
    // is the root.
    EXPECT_EQ(names, (Strings{"", "a-b", "c-d", "keep"}));

    // On a native destination the side data follows through its own copy.
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/t", "/volume2/t", &opt), 0);
    EXPECT_EQ(readFile("/volume2/t/@eaDir/keep@ZelkEAStream"), "stream");
    EXPECT_FALSE(exists("/volume2/t/@tmp"));
    EXPECT_FALSE(exists("/volume2/t/._keep"));
}

TEST_F(FileCopy, FolderMovesMergeStopOnErrorOrGoOnAndNeverCopyIntoThemselves)
{
    // Merge: the destination folder exists and is not empty.
    writeFile("/volume1/src/a", "a");
    writeFile("/volume1/src/sub/b", "b");
    writeFile("/volume1/dst/old", "old");
    ZELKCOPYOPT move = Options();
    move.blMove = 1;
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/src", "/volume1/dst", &move), 0);
    EXPECT_EQ(readFile("/volume1/dst/a"), "a");
    EXPECT_EQ(readFile("/volume1/dst/sub/b"), "b");
    EXPECT_EQ(readFile("/volume1/dst/old"), "old");
    EXPECT_TRUE(exists("/volume1/src")); // the emptied source stays
    EXPECT_FALSE(exists("/volume1/src/a"));

    // An entry that fails: a folder where the file is to be replaced.
    writeFile("/volume1/e/bad", "x");
    writeFile("/volume1/e/good", "g");
    makeDir("/volume2/e/bad");
    // Without the stop the copy returns 0 and goes on to "good"; with it the same error makes the
    // result -1. Either way it is reported once.
    for (const int stop : {0, 1}) {
        SCOPED_TRACE(stop);
        seen = Seen{};
        ::unlink("/volume2/e/good");
        ZELKCOPYOPT opt = Options();
        opt.blOverwrite = 1;
        opt.blStopOnError = stop;
        EXPECT_EQ(ZELKFileCopyDirectory("/volume1/e", "/volume2/e", &opt), stop ? -1 : 0);
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_EQ(seen.errors[0].first, "/volume1/e/bad");
        EXPECT_EQ(seen.errors[0].second, ZELK_COPY_ERR_IS_DIR);
        // Whether "good" is copied before the stop depends on the order in which the entries are
        // taken, so it is checked only without the stop.
        if (!stop) {
            EXPECT_EQ(readFile("/volume2/e/good"), "g");
        }
    }

    // Into itself, directly or deeper: refused before anything is made.
    makeDir("/volume1/e/sub");
    for (const char *dst : {"/volume1/e/copy", "/volume1/e/sub/../copy", "/volume1/e"}) {
        SCOPED_TRACE(dst);
        EXPECT_EQ(ZELKFileCopyDirectory("/volume1/e", dst, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_FALSE(exists("/volume1/e/copy"));
    }
}

TEST_F(FileCopy, ACancelledTreeStopsWithoutFailureAndArchiveBitsClearPerFolder)
{
    writeFile("/volume1/c/1", "1");
    writeFile("/volume1/c/2", "2");
    writeFile("/volume1/c/3", "3");
    // Cancels at the first question, before any file is copied.
    seen.cancelAfterEntries = 0;
    ZELKCOPYOPT opt = Options();
    EXPECT_EQ(ZELKFileCopyDirectory("/volume1/c", "/volume2/c", &opt), 0);
    // The one line is the root: unlike a partial file, a folder already made stays after a cancel.
    EXPECT_EQ(FindListing("/volume2/c").size(), 1u); // the folder alone

    ylib_testing::setDosAttributes("/volume1/c", 2);
    ylib_testing::setDosAttributes("/volume1/c/1", 2);
    // Built without Options() for a reason: `seen` still asks for a cancel at the first question,
    // and with OnCancel set this copy would stop as well.
    ZELKCOPYOPT clear{};
    clear.blClearArchiveBit = 1;
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/c", "/volume2/c2", &clear), 0);
    // A folder copy clears the bit on the source folder and leaves its files alone, so "1" still
    // has its 2. Copying "1" by itself is what clears it there.
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/c"), 0u);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/c/1"), 2u);
    ASSERT_EQ(ZELKFileCopy("/volume1/c/1", "/volume2/one", &clear), 0);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/c/1"), 0u);
}

TEST_F(FileCopy, TheAclToolGetsEachPathAsOneArgument)
{
    ylib_testing::AclTool tool;
    // A name with a leading dash, blanks and a semicolon, and below a destination with $(): a
    // shell would split or expand them, so equal strings in the recorded calls show that none came
    // between.
    writeFile("/volume1/acl/-x; rm -rf ~", "x");
    ZELKCOPYOPT opt{};
    opt.blCopyACL = 1;
    opt.blEnforceInherit = 1;
    ASSERT_EQ(ZELKFileCopy("/volume1/acl/-x; rm -rf ~", "/volume2/$(id)", &opt), 0);
    ASSERT_EQ(ZELKFileCopyDirectory("/volume1/acl", "/volume2/acl", &opt), 0);
    const auto calls = tool.calls();
    // Two calls come from the file copy, first -copy and then -enforce-inherit, and two from the
    // folder copy, whose last call is the -copy of the folder itself.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (Strings{"-copy", "/volume1/acl/-x; rm -rf ~", "/volume2/$(id)"}));
    EXPECT_EQ(calls[1], (Strings{"-enforce-inherit", "/volume2/$(id)"}));
    EXPECT_EQ(calls[3], (Strings{"-copy", "/volume1/acl", "/volume2/acl"}));
}

} // namespace
