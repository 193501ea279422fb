// The time-setting migration steps: the default time server, the zone set
// again, the corrected zone name, the keys of the time client and server,
// and "/etc/ntp.conf".
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "updt_steps.h"
#include "ylib_info.h"
#include "zelk_time.h"

namespace {

using namespace ylib_testing;

// Each test seeds configuration files at the paths the steps use, calls the step, then compares
// its return value and what the files hold afterwards. The tests share YLIB_INFO_CONF, so each
// case overwrites it whole and no case builds on the keys of the one before. Where a step rewrites
// text, a second run on its own output must change nothing.
TEST(TimeSteps, OnlyTheOldDefaultServerIsReplaced)
{
    ylib_testing::installRcScripts({"S23ntpd.sh"});
    struct Case {
        const char *name;
        std::string keys;
        std::string server;  // after the step
    };
    // The server changes only when the client is on and the old default is set: "ntp.example.org"
    // stays, and so does the old default under run_ntp_client="no".
    const Case cases[] = {
        {"old default", "run_ntp_client=\"yes\"\nntpdate_server=\"" UPDT_NTP_OLD_DEFAULT_SERVER "\"\n",
         UPDT_NTP_NEW_DEFAULT_SERVER},
        {"another server", "run_ntp_client=\"yes\"\nntpdate_server=\"ntp.example.org\"\n",
         "ntp.example.org"},
        {"client off", "run_ntp_client=\"no\"\nntpdate_server=\"" UPDT_NTP_OLD_DEFAULT_SERVER "\"\n",
         UPDT_NTP_OLD_DEFAULT_SERVER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(YLIB_INFO_CONF, c.keys);
        writeFile(ZELK_NTP_CONF, "server x\n");
        EXPECT_EQ(UpdateNTPServer(), 0);
        ZELKNTPINFO info{};
        // ZELKNtpGet must return 1 before info is used; the server is read back through the
        // library, not matched as text.
        ASSERT_EQ(ZELKNtpGet(&info), 1);
        EXPECT_EQ(std::string(info.szServer), c.server);
    }
}

TEST(TimeSteps, ZoneNameAndClientServerKeys)
{
    struct Zone {
        std::string keys;
        int result;
        std::string after;
    };
    // A result of 1 means the name was rewritten, 0 that nothing needed it; a file without a
    // timezone key gives 0 and gains no key.
    const Zone zones[] = {
        {"timezone=\"Ekaterinberg\"\n", 1, "timezone=\"Ekaterinburg\"\n"},
        {"timezone=\"Ekaterinburg\"\n", 0, "timezone=\"Ekaterinburg\"\n"},
        {"hostname=\"box\"\n", 0, "hostname=\"box\"\n"},
    };
    for (const Zone &z : zones) {
        SCOPED_TRACE(z.keys);
        writeFile(YLIB_INFO_CONF, z.keys);
        EXPECT_EQ(UpdateTimezoneName(), z.result);
        EXPECT_EQ(readFile(YLIB_INFO_CONF), z.after);
    }

    // A configuration of build 2500 through both steps, twice.
    writeFile(YLIB_INFO_CONF, "hostname=\"box\"\nrun_ntpdate=\"yes\"\n");
    writeFile("/etc/crontab", "0 3 * * * root /usr/sbin/ntpdate -b pool\n1 2 * * * root /bin/true\n");
    // The second pass starts from the first one's result: the renamed client key, the added server
    // key and the crontab without its ntpdate line must all stay as they are.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(UpdateNtpToNtpd(), 0);
        EXPECT_EQ(UpdateNtpClientServerKeys(), 0);
        EXPECT_EQ(readFile(YLIB_INFO_CONF),
                  "hostname=\"box\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n");
        EXPECT_EQ(readFile("/etc/crontab"), "1 2 * * * root /bin/true\n");
    }
}

TEST(TimeSteps, NtpConfKeepsOneServerAsThePreferredOne)
{
    struct Case {
        const char *name;
        std::string before, after;
    };
    // One server line is left, moved to the end: the one already marked prefer, else the first
    // (a.example of a and b), else 127.127.1.0. A commented server line does not count and stays.
    const Case cases[] = {
        {"two servers, no prefer",
         "driftfile /var/lib/ntp/drift\nlogfile /var/log/ntp\nserver a.example\n"
         "fudge 127.127.1.0 stratum 10\nserver b.example\nrestrict default\n",
         "restrict default\nserver a.example prefer\n"},
        {"no server line", "restrict default\n", "restrict default\nserver 127.127.1.0 prefer\n"},
        {"a prefer line already",
         "server a.example\nserver b.example prefer\n# server c prefer\nrestrict x\n",
         "# server c prefer\nrestrict x\nserver b.example prefer\n"},
        {"without a last line end", "server a.example", "server a.example prefer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 0640 is set here so that the check below shows the rewrite keeps the file's
        // permissions.
        writeFile(ZELK_NTP_CONF, c.before, 0640);
        EXPECT_EQ(UpdateNtpConf(), 0);
        EXPECT_EQ(readFile(ZELK_NTP_CONF), c.after);
        struct stat st {};
        ASSERT_EQ(stat(ZELK_NTP_CONF, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(UpdateNtpConf(), 0);
        EXPECT_EQ(readFile(ZELK_NTP_CONF), c.after) << "a second run changed it";
    }
    // A missing file counts as success, and the step must not create one.
    unlink(ZELK_NTP_CONF);
    EXPECT_EQ(UpdateNtpConf(), 0);
    EXPECT_NE(access(ZELK_NTP_CONF, F_OK), 0);
}

TEST(TimeSteps, ZoneIsSetAgain)
{
    const std::string from = "/usr/share/zoneinfo/Asia/Taipei";
    ASSERT_EQ(access(from.c_str(), R_OK), 0) << "tzdata has no " << from;
    writeFile(ZELK_ZONE_DIR + std::string("Asia/Taipei"), readFile(from));
    // The list maps the zone name to the text expected in ZELK_TZ_FILE, here "CST-8".
    writeFile(ZELK_ZONE_LIST, "Asia/Taipei=CST-8\n");
    writeFile(YLIB_INFO_CONF, "timezone=\"Asia/Taipei\"\n");
    writeFile(ZELK_CLOCK_FILE, "ZONE=Timezone/Asia/Taipei\nUTC=true\nARC=false\n");
    // Old content makes sure that a match afterwards comes from the step's own write.
    writeFile(ZELK_TZ_FILE, "stale\n");
    EXPECT_EQ(UpdateZoneInfo(), 0);
    EXPECT_EQ(readFile(ZELK_LOCALTIME), readFile(from));
    EXPECT_EQ(readFile(ZELK_TZ_FILE), "CST-8\n");
    EXPECT_NE(readFile(ZELK_CLOCK_FILE).find("UTC=true"), std::string::npos);
    // Without a timezone key there is no zone to set, so the step returns -1.
    writeFile(YLIB_INFO_CONF, "hostname=\"box\"\n");
    EXPECT_EQ(UpdateZoneInfo(), -1);
}

}  // namespace
