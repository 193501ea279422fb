#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "zelk_partition.h"

namespace {

using namespace ylib_testing;

// The partitioning tool prints, for the partition asked for, one line of the
// appliance's format: device, start, end, sectors, id, system name.
StandinProgram sfdiskPrinting(const std::string &output)
{
    writeFile("/tmp/sfdisk.out", output);
    return StandinProgram("/sbin/sfdisk", "cat /tmp/sfdisk.out");
}

// Presets that no row expects from a parsed line, so an output written with anything, even 0,
// differs from one left alone.
constexpr unsigned long long kStartUntouched = 0xAAAAAAAAull;
constexpr unsigned int kIdUntouched = 0x5555;

// The second field is the start, the fourth the size and the fifth the id, read as hexadecimal, so
// 83 becomes 0x83. A line counts as a whole or not at all: with the id 8g the start 63 is well
// formed, yet both outputs keep their presets.
TEST(PartitionReader, FieldsOfTheFirstLine)
{
    struct Case {
        const char *name;
        const char *line;
        long long size;
        unsigned long long start;
        unsigned int id;
    } cases[] = {
        {"well-formed", "/dev/hda1            63    530144     530082  83  Linux\n", 530082, 63,
         0x83},
        {"raid member, tabs", "/dev/hda3\t1333332\t9999999\t8666668\tfd\tLinux raid autodetect\n",
         8666668, 1333332, 0xfd},
        {"only the first line counts",
         "/dev/sda4 100 199 100 5 Extended\n/dev/sda5 1 2 3 83 Linux\n", 100, 100, 0x5},
        {"large start", "/dev/sdb1 4294967296 4294967300 5 83 Linux\n", 5, 4294967296ull, 0x83},
        {"no system name", "/dev/hda1 63 530144 530082 83\n", -1, kStartUntouched,
         kIdUntouched},
        {"short line", "/dev/hda1 63 530144\n", -1, kStartUntouched, kIdUntouched},
        {"no newline, no name", "/dev/hda1 63 530144 530082 83", -1, kStartUntouched,
         kIdUntouched},
        {"nothing printed", "", -1, kStartUntouched, kIdUntouched},
        {"leading blank shifts the fields", " /dev/hda1 63 530144 530082 83 Linux\n", -1,
         kStartUntouched, kIdUntouched},
        {"start not a number", "/dev/hda1 6x3 530144 530082 83 Linux\n", -1, kStartUntouched,
         kIdUntouched},
        {"size not a number", "/dev/hda1 63 530144 - 83 Linux\n", -1, kStartUntouched,
         kIdUntouched},
        {"id not hexadecimal", "/dev/hda1 63 530144 530082 8g Linux\n", -1, kStartUntouched,
         kIdUntouched},
        {"heading line first", "   Device Boot    Start       End   #sectors  Id  System\n", -1,
         kStartUntouched, kIdUntouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = sfdiskPrinting(c.line);
        // Set again for each row, or values parsed for an earlier row would still be here when a
        // refused line is checked.
        unsigned long long start = kStartUntouched;
        unsigned int id = kIdUntouched;
        EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &id), c.size);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(id, c.id);
    }
}

TEST(PartitionReader, ToolCallAndArgumentsNeverReachAShell)
{
    auto tool = sfdiskPrinting("/dev/hda1 63 530144 530082 83 Linux\n");
    unsigned long long start = 0;
    unsigned int id = 0;
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &id), 530082);
    EXPECT_EQ(RCPartitionConfigs(3, "hda", &start, &id), 530082);
    // Through a shell the semicolon would end the command and touch would create the file; the
    // whole text has to arrive as one argument.
    EXPECT_EQ(RCPartitionConfigs(2, "sda;touch /tmp/pwned", &start, &id), 530082);

    // Refused before the tool runs: no number, no disk, a name too long for
    // the tool's command line.
    EXPECT_EQ(RCPartitionConfigs(0, "hda", &start, &id), -1);
    EXPECT_EQ(RCPartitionConfigs(-1, "hda", &start, &id), -1);
    EXPECT_EQ(RCPartitionConfigs(1, nullptr, &start, &id), -1);
    EXPECT_EQ(RCPartitionConfigs(1, std::string(40, 'd').c_str(), &start, &id), -1);

    auto calls = tool.calls();
    // Seven requests were made, and the four refused ones must leave no record.
    ASSERT_EQ(calls.size(), 3u);
    using Args = std::vector<std::string>;
    EXPECT_EQ(calls[0].args, (Args{"-l", "-uS", "-N1", "/dev/hda"}));
    EXPECT_EQ(calls[1].args, (Args{"-l", "-uS", "-N3", "/dev/hda"}));
    EXPECT_EQ(calls[2].args, (Args{"-l", "-uS", "-N2", "/dev/sda;touch /tmp/pwned"}));
    struct stat st;
    EXPECT_NE(stat("/tmp/pwned", &st), 0);
}

TEST(PartitionReader, MissingToolGivesNothing)
{
    unsigned long long start = kStartUntouched;
    unsigned int id = kIdUntouched;
    EXPECT_EQ(RCPartitionConfigs(1, "hda", &start, &id), -1);
    EXPECT_EQ(start, kStartUntouched);
    EXPECT_EQ(id, kIdUntouched);
}

// Only the answer yes selects the array; no and a missing tool both give the first partition. A
// short buffer cuts the path and still returns 0: size 5 holds /dev and the NUL.
TEST(SystemDevice, FirstDiskPartitionOrTheRaidArray)
{
    struct Case {
        const char *name;
        const char *raidAnswer; // what the configuration tool prints; nullptr: no tool
        size_t size;
        int result;
        const char *dev;
    } cases[] = {
        {"no raid", nullptr, 32, 0, "/dev/sda1"},
        {"no raid, cut", nullptr, 5, 0, "/dev"},
        {"raid says no", "no", 32, 0, "/dev/sda1"},
        {"raid build", "yes", 32, 0, "/dev/md0"},
        {"no room", nullptr, 0, -1, "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row without an answer removes the program, because the last row follows one that
        // installed it.
        if (c.raidAnswer)
            StandinProgram("/bin/get_key_value", std::string("echo ") + c.raidAnswer);
        else
            unlink("/bin/get_key_value");
        char buf[32] = "?";
        EXPECT_EQ(ZELKDiskSysDevicePathGet(buf, c.size), c.result);
        EXPECT_STREQ(buf, c.dev);
    }
    ylib_testing::SyslogCapture log;
    EXPECT_EQ(ZELKDiskSysDevicePathGet(nullptr, 8), -1);
    EXPECT_TRUE(log.waitFor("disk_sys_device_path_get.c:"));
    EXPECT_TRUE(log.waitFor("out put szDevPath can not be NULL and path length can't be zero"));
}

} // namespace
