/*
 * Checks the readers of the progress files that resizing, formatting and disk copying leave in
 * /tmp, and the recognition of known partition layouts. The progress tests write or remove the
 * file named after a device, call the reader, and compare its result, its outputs and, where it
 * matters, the error code. The resize reader pauses and tries again, so most of its tests skip the
 * pauses and count them in the trace through pausesTaken; one lets them run in real time. The
 * layout tests replace sfdisk with a script that prints prepared lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "zelk_fs_progress.h"

namespace {

using namespace ylib_testing;

// Counts the sleeps recorded in the trace, so a test that calls the reader more than once has to
// clear the trace in between. A pause of any length but one second fails the test here; EXPECT is
// used because gtest's ASSERT macros cannot be used in a function that returns a value.
int pausesTaken()
{
    int n = 0;
    for (const auto &e : ylib_testing::trace())
        if (e.call == "sleep") {
            EXPECT_EQ(e.detail, "seconds=1");
            ++n;
        }
    return n;
}

TEST(ProgressFiles, SuffixOfADevice)
{
    struct Case {
        const char *dev;
        // The size includes the terminator: "vg1.volume_1" has twelve characters, so 12 is
        // refused, not cut short. The slash inside the name becomes a dot, and a name without
        // "/dev/" is refused.
        size_t size;
        const char *suffix; // nullptr: refused
    } cases[] = {
        {"/dev/md2", 16, "md2"},
        {"/dev/vg1/volume_1", 32, "vg1.volume_1"},
        {"/dev/vg1/volume_1", 12, nullptr},
        {"md2", 16, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dev);
        char buf[32];
        EXPECT_EQ(FSIProgressFileSuffixGet(c.dev, buf, c.size), c.suffix ? 0 : -1);
        if (c.suffix) {
            EXPECT_STREQ(buf, c.suffix);
        }
    }
}

TEST(ProgressFiles, ResizePercentage)
{
    ylib_testing::skipPauses();
    struct Case {
        // "nan" is a row of its own because it parses as a float yet compares false with both ends
        // of a range, so a check for below 0 or above 100 would let it pass.
        const char *content; // nullptr: no file
        int result;
        // A failed call sets the output to 0, which the starting value of -1 makes visible.
        float percent;
        int pauses;
        // A value out of range is logged, but a file that does not exist is not; both are retried
        // with the same four pauses.
        bool logged;
    } cases[] = {
        {"37.5\n", 0, 37.5f, 0, false},
        {"100", 0, 100.0f, 0, false},
        {"-5\n", -1, 0.0f, 4, true},
        {"nan\n", -1, 0.0f, 4, true},
        {"12.3456789\n", 0, 12.3456f, 0, false}, // seven characters are read
        {nullptr, -1, 0.0f, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        const std::string path = "/tmp/resize2fs.progress.vg1.volume_1";
        if (c.content)
            writeFile(path, c.content);
        else
            ::unlink(path.c_str());
        // Must come before the call, or the pauses of earlier rows would be counted again.
        ylib_testing::clearTrace();
        SyslogCapture log;
        float percent = -1.0f;
        EXPECT_EQ(ZELKFSExpandProgressGet("/dev/vg1/volume_1", &percent), c.result);
        EXPECT_FLOAT_EQ(percent, c.percent);
        EXPECT_EQ(pausesTaken(), c.pauses);
        if (c.logged) {
            EXPECT_TRUE(ylib_testing::logLineHas(log, {"percent is illegal", path}));
        }
    }
    float percent;
    EXPECT_EQ(ZELKFSExpandProgressGet(nullptr, &percent), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(ProgressFiles, ResizeTriesAreBoundedWhileAResizeRuns)
{
    ylib_testing::skipPauses();
    // A process named resize2fs that never writes its file.
    writeFile("/tmp/bin/resize2fs", "#!/bin/sh\nexec sleep 600\n", 0755);
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        execl("/tmp/bin/resize2fs", "resize2fs", static_cast<char *>(nullptr));
        // _exit leaves without running the exit handlers the child shares with the test program,
        // should execl fail.
        _exit(127);
    }
    float percent = -1.0f;
    EXPECT_EQ(ZELKFSExpandProgressGet("/dev/md2", &percent), -1);
    EXPECT_EQ(percent, 0.0f);
    EXPECT_EQ(pausesTaken(), 4);
    // The script's exec keeps the process id, so this ends the sleep itself, which would otherwise
    // run on for up to 600 seconds; waitpid then collects the child.
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
}

TEST(ProgressFiles, ResizePollWaitsAboutFourSeconds)
{
    // The pauses are real here, as skipPauses is not called. The steady clock keeps changes of the
    // system time out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    float percent = -1.0f;
    EXPECT_EQ(ZELKFSExpandProgressGet("/dev/md2", &percent), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Four one-second pauses; the upper bound only catches a poll that
    // never ends, however busy the machine.
    EXPECT_GE(waited, std::chrono::milliseconds(3900));
    EXPECT_LT(waited, std::chrono::seconds(120));
}

TEST(ProgressFiles, MkfsAndCopyCounts)
{
    struct MkfsCase {
        const char *content;
        int result;
        // The outputs start at 7 and must still be 7 after a failure, unlike the resize
        // percentage. A count of 4294967296, one more than 32 bits hold, ends at 4294967295 and
        // does not wrap to 0.
        unsigned long long done, total;
        // The code tells the failures apart: a file that is empty or not of the form "n/m" gives
        // one code, no file another.
        int code;
    } mkfs[] = {
        {"120/400\n", 0, 120, 400, 0},
        {"0/0", 0, 0, 0, 0},
        {"4294967295/4294967296\n", 0, 4294967295ull, 4294967295ull, 0}, // 32-bit counts
        {"120 of 400\n", -1, 7, 7, YLIB_ERR_KILL},
        {"", -1, 7, 7, YLIB_ERR_KILL},
        {nullptr, -1, 7, 7, YLIB_ERR_NOT_EXIST},
    };
    for (const MkfsCase &c : mkfs) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        if (c.content)
            writeFile("/tmp/mkfs.progress.md2", c.content);
        else
            ::unlink("/tmp/mkfs.progress.md2");
        unsigned long long done = 7, total = 7;
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKFSMkfsStatusGet("/dev/md2", &done, &total), c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }

    // The file counts bytes and the outputs are whole MiB, rounded down: 1073741824 / 1048576 is
    // 1024, and 1048575 gives 0. No file is a success here, whereas the mkfs reader fails on it.
    struct DdCase {
        const char *content;
        int result;
        unsigned long long done, total;
    } dd[] = {
        {"1073741824/2147483648\n", 0, 1024, 2048},
        {"1048575/1048576\n", 0, 0, 1},
        {"half done\n", -1, 7, 7},
        {nullptr, 0, 7, 7}, // no copy runs: outputs untouched
    };
    for (const DdCase &c : dd) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        if (c.content)
            writeFile("/tmp/zelkdd.sdq", c.content);
        else
            ::unlink("/tmp/zelkdd.sdq");
        unsigned long long done = 7, total = 7;
        EXPECT_EQ(ZELKDiskDDProgressGet("/dev/sdq", &done, &total), c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
    }
    unsigned long long n;
    EXPECT_EQ(ZELKDiskDDProgressGet("/dev/sdq", nullptr, &n), -1);
}

TEST(ProgressFiles, FileSystemTypeBits)
{
    // Names must match in full and in case, so "EXT4" and "ext" give 0, as do a null name and
    // "ext2", which has no bit.
    struct Case {
        const char *name;
        unsigned bit;
    } cases[] = {
        {"reiserfs", 0x1}, {"vfat", 0x2}, {"ext3", 0x4},   {"ext4", 0x8},
        {"ntfs", 0x10},    {"cifs", 0x20}, {"hfsplus", 0x40}, {"iso9660", 0x80},
        {"udf", 0x100},    {"ext2", 0},    {"EXT4", 0},    {"ext", 0}, {nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZELKFSTypeBitGet(c.name), c.bit) << (c.name ? c.name : "NULL");
}

// The partitioning tool prints one line for the partition asked for
// ("-N1"), from /tmp/sfdisk-N1 and /tmp/sfdisk-N2.
ylib_testing::StandinProgram sfdiskWith(const char *first, const char *second)
{
    // The script's third argument is "-N1" or "-N2", which completes the path it prints. Without a
    // second file cat's message is dropped and the output is empty, so a file left by an earlier
    // row has to be removed.
    writeFile("/tmp/sfdisk-N1", first);
    if (second)
        writeFile("/tmp/sfdisk-N2", second);
    else
        ::unlink("/tmp/sfdisk-N2");
    return ylib_testing::StandinProgram("/sbin/sfdisk", "cat \"/tmp/sfdisk$3\" 2>/dev/null\n");
}

TEST(PartitionLayout, KnownLayoutsByKind)
{
    // The columns are start, end, sector count and type, with both ends included: 63 + 273042 - 1
    // = 273104.
    const char *v1System = "/dev/sdq1 63 273104 273042 83 Linux\n";
    const char *v1Swap = "/dev/sdq2 273105 1060289 787185 82 Linux swap\n";
    const char *v1SystemRaid = "/dev/sdq1 63 273104 273042 fd Linux raid autodetect\n";
    const char *v1SwapRaid = "/dev/sdq2 273105 1060289 787185 fd Linux raid autodetect\n";
    struct Case {
        const char *name;
        const char *first;
        const char *second;
        int kind;
        int result;
        // -1 goes in before each call and must still be there when no layout matches.
        int version;
    } cases[] = {
        {"version 1 of kind 0", v1System, v1Swap, 0, 1, 1},
        {"type FD matches no kind-0 row", v1SystemRaid, v1SwapRaid, 0, 0, -1},
        {"nor a kind-1 row of other sizes", v1SystemRaid, v1SwapRaid, 1, 0, -1},
        {"version 7 of kind 1", "/dev/sdq1 256 4980735 4980480 fd x\n",
         "/dev/sdq2 4980736 9175039 4194304 fd x\n", 1, 1, 7},
        {"version 2 of kind 0", "/dev/sdq1 63 4980149 4980087 83 x\n",
         "/dev/sdq2 4980150 6024374 1044225 82 x\n", 0, 1, 2},
        {"start off by one", "/dev/sdq1 64 273105 273042 83 x\n", v1Swap, 0, 0, -1},
        {"no second partition", v1System, nullptr, 0, 0, -1},
    };
    // The row "start off by one" keeps the size of version 1 and moves start and end by a sector,
    // so equal sizes and types are not enough for a match.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = sfdiskWith(c.first, c.second);
        int version = -1;
        EXPECT_EQ(ZELKPartitionCheckLayout("sdq", c.kind, &version), c.result);
        EXPECT_EQ(version, c.version);
    }
    auto tool = sfdiskWith(v1System, v1Swap);
    // The disk may be given with or without "/dev/", and the version pointer may be null when only
    // the answer matters. A null disk counts as no match, 0, and not as -1.
    EXPECT_EQ(ZELKPartitionCheckLayout("/dev/sdq", 0, nullptr), 1);
    EXPECT_EQ(ZELKPartitionCheckLayout(nullptr, 0, nullptr), 0);
}

TEST(PartitionLayout, RowOfAVersionAndKind)
{
    // The index cannot be worked out from the version, as the numbers have gaps: kind 0 has
    // version 6 at row 4 but no version 4. Version 0 is accepted for both kinds, giving row 5 for
    // kind 0 and, for kind 1, row 9, the same as version 7. An unknown pair gives -1.
    struct Case {
        int version, kind, index;
    } cases[] = {
        {0, 1, 9}, {7, 1, 9}, {0, 0, 5}, {1, 0, 0}, {1, 1, 6}, {6, 0, 4},
        {4, 0, -1}, {3, 1, -1}, {5, 2, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZELKPartitionLayoutIndexGet(c.version, c.kind), c.index)
            << c.version << "," << c.kind;
}

} // namespace
