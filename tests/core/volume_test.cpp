#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <sys/mount.h>

#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_volume.h"

namespace {

using namespace ylib_testing;

TEST(VolumePath, EveryKindAndWhatIsNotAVolume)
{
    // A name without digits is still a volume, with number 0. After the digits only the end of the
    // path or a slash may follow, so "/volume12abc" is refused, and so is a number too large for
    // an int.
    struct Case {
        const char *path;
        int result;
        int number;
        int type;
    } cases[] = {
        {"/volume1/photo", 1, 1, ZELK_VOLUME_INTERNAL},
        {"/volume12", 1, 12, ZELK_VOLUME_INTERNAL},
        {"/volume", 1, 0, ZELK_VOLUME_INTERNAL},
        {"/volume12abc", 0, -7, -7},
        {"/volumes/x", 0, -7, -7},
        {"/volumeX1", 1, 1, ZELK_VOLUME_EXTERNAL},
        {"/volumeX3/share", 1, 3, ZELK_VOLUME_EXTERNAL},
        {"/volumeX1b", 0, -7, -7},
        {"/volumeUSB2/usbshare", 1, 2, ZELK_VOLUME_USB},
        {"/volumeUSB", 1, 0, ZELK_VOLUME_USB},
        {"/volumeSATA1/satashare", 1, 1, ZELK_VOLUME_SATA},
        {"/volumeSATA", 1, 0, ZELK_VOLUME_SATA},
        {"/volume99999999999", 0, -7, -7},
        {"/tmp/volume1", 0, -7, -7},
        {"/Volume1", 0, -7, -7},
        {"", 0, -7, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The -7 in both fields must survive a result of 0: a path that is not a volume leaves
        // info as it was.
        VOLUME_PATH_INFO info{-7, -7};
        EXPECT_EQ(ZELKVolumePathParse(c.path, &info), c.result);
        EXPECT_EQ(info.number, c.number);
        EXPECT_EQ(info.type, c.type);
    }
    VOLUME_PATH_INFO info;
    // Cleared first, so that the code read below can only come from the call with the null path.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKVolumePathParse(nullptr, &info), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKVolumePathParse("/volume1", nullptr), -1);
}

TEST(SystemRoot, EndianAndAlignmentFromFilesThenPlatform)
{
    // The files come with and without a final newline, with words that mean nothing, and empty.
    // Rows with "/roots/odd" show that an unusable file counts like a missing one: the platform
    // decides, and without a platform the answer is -1.
    writeFile("/roots/little/.system_info/endian", "little\n");
    writeFile("/roots/little/.system_info/pgsql_alignment", "4\n");
    writeFile("/roots/big/.system_info/endian", "big");
    writeFile("/roots/big/.system_info/pgsql_alignment", "8\n");
    writeFile("/roots/odd/.system_info/endian", "middle\n");
    writeFile("/roots/odd/.system_info/pgsql_alignment", "eight\n");
    writeFile("/roots/empty/.system_info/endian", "");
    writeFile("/roots/empty/.system_info/pgsql_alignment", "");
    // A root of 121 characters that names no folder; the answer must then come from the platform.
    // The table keeps only its c_str(), so the string has to outlive the loop.
    const std::string longRoot = "/" + std::string(120, 'r');
    struct Case {
        const char *root;
        const char *platform;
        int endian;
        int align;
    } cases[] = {
        {nullptr, nullptr, ZELK_ENDIAN_BIG, -99}, // alignment of the running system below
        {"/roots/little", nullptr, ZELK_ENDIAN_LITTLE, 4},
        {"/roots/little", "ppc853x", ZELK_ENDIAN_LITTLE, 4}, // the file wins
        {"/roots/big", "88f6281", ZELK_ENDIAN_BIG, 8},
        {"/roots/missing", "88f6281", ZELK_ENDIAN_LITTLE, 8},
        {"/roots/missing", "88f6282", ZELK_ENDIAN_LITTLE, 8},
        {"/roots/missing", "x86_64", ZELK_ENDIAN_LITTLE, 4},
        {"/roots/missing", nullptr, -1, -1},
        {"/roots/odd", nullptr, -1, -1},
        {"/roots/odd", "powerpc", ZELK_ENDIAN_BIG, 8},
        {"/roots/empty", nullptr, -1, -1},
        {nullptr, "ppc853x", ZELK_ENDIAN_BIG, 8},
        {nullptr, "88f6180", ZELK_ENDIAN_LITTLE, 8},
        {nullptr, "armada", ZELK_ENDIAN_LITTLE, 4},
        {longRoot.c_str(), "ppc", ZELK_ENDIAN_BIG, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.root ? c.root : "(null)") + " / " +
                     (c.platform ? c.platform : "(null)"));
        EXPECT_EQ(ZELKSystemEndianGet(c.root, c.platform), c.endian);
        // -99 marks the row whose alignment is not compared here, because it depends on a tool
        // that the next test controls.
        if (c.align != -99) {
            EXPECT_EQ(ZELKSystemMaxAlignGet(c.root, c.platform), c.align);
        }
    }
}

TEST(SystemRoot, RunningSystemAlignmentFromTheDatabaseTool)
{
    ylib_testing::SyslogCapture log;
    EXPECT_EQ(ZELKSystemMaxAlignGet(nullptr, nullptr), -1) << "no tool, no answer";
    EXPECT_TRUE(log.waitFor("failed to fgets contents from "
                            "[/usr/zelk/pgsql/bin/pg_controldata --dump-alignment]"));

    // Two lines are printed and 8 is expected, so only the first one counts. One recorded call
    // shows that a question runs the tool once.
    ylib_testing::StandinProgram tool("/usr/zelk/pgsql/bin/pg_controldata", "echo 8; echo 4");
    EXPECT_EQ(ZELKSystemMaxAlignGet(nullptr, nullptr), 8);
    auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"--dump-alignment"});
}

TEST(SystemPlatform, PlatformPartOfTheUniqueId)
{
    // The platform is the text between "zelk_" and the next underscore, quoted or not. Without
    // that second underscore the call fails and buf keeps its "-", while an empty platform is a
    // success. Size 4 leaves room for "ppc" and the terminator.
    struct Case {
        const char *content;
        int size;
        int result;
        const char *platform;
    } cases[] = {
        {"unique=\"zelk_ppc853x_ts409\"\n", 32, 0, "ppc853x"},
        {"unique=zelk_88f6281_ts219\n", 32, 0, "88f6281"},
        {"unique=\"zelk_ppc853x_ts409\"\n", 4, 0, "ppc"},
        {"unique=\"zelk__ts409\"\n", 32, 0, ""},
        {"unique=\"zelk_ppc853x\"\n", 32, -1, "-"},
        {"model=ts409\n", 32, -1, "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        writeFile("/etc.defaults/zelkinfo.conf", c.content);
        char buf[32] = "-";
        EXPECT_EQ(ZELKSystemPlatformGet("/etc.defaults/zelkinfo.conf", buf, c.size), c.result);
        EXPECT_STREQ(buf, c.platform);
    }
    char buf[8];
    EXPECT_EQ(ZELKSystemPlatformGet("/no/such/file", buf, sizeof buf), -1);
    EXPECT_EQ(ZELKSystemPlatformGet(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(ZELKSystemPlatformGet("/etc.defaults/zelkinfo.conf", nullptr, 8), -1);
    EXPECT_EQ(ZELKSystemPlatformGet("/etc.defaults/zelkinfo.conf", buf, 0), -1);
}

TEST(SystemPatchFiles, NameTableInSixtyFourByteFields)
{
    char buf[576];
    // The fill holds no terminator, so the result is asserted before the names are compared as
    // strings. Four fields of 64 bytes end at offset 256, where the '#' must still stand.
    memset(buf, '#', sizeof buf);
    int count = 0;
    ASSERT_EQ(ZELKSystemPatchFileGet(buf, sizeof buf, &count), 0);
    EXPECT_EQ(count, 4);
    const char *names[] = {"zImage", "rd.bin", "updater", "VERSION"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(buf + 64 * i, names[i]);
    EXPECT_EQ(buf[256], '#');

    // Only 10 of the 16 bytes are offered. The first name with its terminator takes 7, the count
    // is still 4, and the '#' at offset 10 shows that nothing was written past the size given.
    char small[16];
    memset(small, '#', sizeof small);
    count = 0;
    ASSERT_EQ(ZELKSystemPatchFileGet(small, 10, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(small, 7), std::string("zImage\0", 7));
    EXPECT_EQ(small[10], '#');

    EXPECT_EQ(ZELKSystemPatchFileGet(nullptr, 10, &count), -1);
    EXPECT_EQ(ZELKSystemPatchFileGet(small, 10, nullptr), -1);
    EXPECT_EQ(ZELKSystemPatchFileGet(small, 0, &count), -1);
}

TEST(SerialNumbers, FirstLineCutToTheBuffer)
{
    ylib_testing::KernelEntries kernel(
        {{"zelk_serial", "Q123AB\nsecond line\n"}, {"zelk_custom_serial", "CUST-9\n"}});
    // The size includes the terminator: 4 gives "Q12", 1 gives an empty string, and 7 just holds
    // "CUST-9". An unknown kind fails but empties the buffer, whereas a size of 0 or less leaves
    // the "?" untouched.
    struct Case {
        int kind; // 0 serial, 1 custom, 2 a kind that does not exist
        int size;
        int result;
        const char *text;
    } cases[] = {
        {0, 32, 0, "Q123AB"}, {0, 4, 0, "Q12"},   {0, 1, 0, ""},
        {1, 32, 0, "CUST-9"}, {1, 7, 0, "CUST-9"}, {2, 32, -1, ""},
        {0, 0, -1, "?"},      {0, -1, -1, "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " in " + std::to_string(c.size));
        char buf[32] = "?";
        EXPECT_EQ(ZELKExternalGetSerialNumber(buf, c.size, c.kind), c.result);
        EXPECT_STREQ(buf, c.text);
    }
    char buf[32];
    ASSERT_EQ(ZELKSerialNumberGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Q123AB");
    ASSERT_EQ(ZELKCustomSerialNumberGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "CUST-9");
    EXPECT_EQ(ZELKSerialNumberGet(nullptr, 8), -1);
}

TEST(SerialNumbers, MissingEntryFails)
{
    // Only the ordinary serial exists here, so the custom one must fail and not fall back to it.
    ylib_testing::KernelEntries kernel(std::map<std::string, std::string>{{"zelk_serial", "Q1\n"}});
    char buf[16];
    EXPECT_EQ(ZELKCustomSerialNumberGet(buf, sizeof buf), -1);
}

TEST(MemoryInfo, KeysFoundWhereverTheKernelListsThem)
{
    // The real table first: whatever its order, the total is there.
    SYSTEM_MEM_INFO real{};
    ASSERT_EQ(ZELKSystemMemInfoGet(&real), 0);
    EXPECT_GT(real.memTotal, 0u);
    EXPECT_GE(real.memTotal, real.memFree);

    // The order is shuffled, Buffers is absent, and SwapCached stands before Cached, so a search
    // for "Cached" anywhere in the text would find 11 before 300.
    writeFile("/tmp/meminfo", "MemAvailable:    7000 kB\n"
                              "SwapCached:        11 kB\n"
                              "Cached:           300 kB\n"
                              "MemFree:          2000 kB\n"
                              "MemTotal:        8000 kB\n"
                              "Active:           999 kB\n");
    // The bind mount hides the real table from the whole system, so it is removed right after the
    // one call that needs it and before the results are compared.
    ASSERT_EQ(mount("/tmp/meminfo", "/proc/meminfo", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    SYSTEM_MEM_INFO info{1, 2, 77, 4};
    EXPECT_EQ(ZELKSystemMemInfoGet(&info), 0);
    umount("/proc/meminfo");
    EXPECT_EQ(info.memTotal, 8000u);
    EXPECT_EQ(info.memFree, 2000u);
    EXPECT_EQ(info.buffers, 77u) << "an absent key leaves its field alone";
    EXPECT_EQ(info.cached, 300u) << "SwapCached is not Cached";
    EXPECT_EQ(ZELKSystemMemInfoGet(nullptr), -1);
}

} // namespace
