// The NTP settings and "/etc/ntp.conf", the time-zone switch, and the local
// date.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_time.h"

namespace {

using namespace ylib_testing;

// Fields not passed in, such as the period, stay zeroed. snprintf() cuts and terminates a name
// that is too long, so an unterminated one has to be built by hand.
ZELKNTPINFO ntpInfo(int client, const char *server, int runServer, const char *backup = "")
{
    ZELKNTPINFO info{};
    info.blClient = client;
    info.blServer = runServer;
    std::snprintf(info.szServer, sizeof info.szServer, "%s", server);
    std::snprintf(info.szBackupServer, sizeof info.szBackupServer, "%s", backup);
    return info;
}

// Kept apart from the rest of the file because these four lines are managed: the expected files
// have them while the server is off and lose them when it is on.
const std::string kAccess = "restrict default noquery notrust nomodify\n"
                            "restrict -6 default noquery notrust nomodify\n"
                            "restrict 127.0.0.1\n"
                            "restrict -6 ::1\n";
// A restrict line that is not one of the managed ones. It has to survive every rewrite, so
// matching on the word "restrict" alone would be too broad.
const std::string kAdminLine = "restrict 10.0.0.0 mask 255.0.0.0 nomodify\n";
const std::string kNtpConf = "# time service\n"
                             "driftfile /var/lib/ntp/ntp.drift\n"
                             "server old.example.org iburst\n" +
                             kAccess + kAdminLine + "restrict old.example.org\n";
// Only one of the four NTP keys exists at first, so a write has to replace that one and add the
// other three, leaving "hostname" alone.
const std::string kInfo = "hostname=\"box\"\nrun_ntp_client=\"no\"\n";

TEST(Ntp, ReadingTheSettings)
{
    struct Row {
        const char *conf;
        int client, server;
        const char *period, *host, *backup;
    };
    // "YES", "yes" and "Yes" all count as on, and missing keys read as 0 or an empty string. The
    // ten digits of the long period need eleven bytes with their terminator.
    const Row rows[] = {
        {"run_ntp_client=\"YES\"\nntpdate_period=\"daily\"\nntpdate_server=\"a.example\"\n", 1, 0,
         "daily", "a.example", ""},
        {"run_ntp_client=\"yes\"\nrun_ntp_server=\"Yes\"\nntpdate_server_backup=\"b\"\n", 1, 1, "",
         "", "b"},
        // A value that does not fit leaves the field empty.
        {"run_ntp_client=\"no\"\nntpdate_period=\"0123456789\"\n", 0, 0, "", "", ""},
        {"", 0, 0, "", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.conf);
        writeFile(YLIB_INFO_CONF, r.conf);
        ZELKNTPINFO got;
        // Filled with junk first, so a field that ZELKNtpGet() left untouched could not pass for 0
        // or an empty string.
        std::memset(&got, 'x', sizeof got);
        ASSERT_EQ(ZELKNtpGet(&got), 1);
        EXPECT_EQ(got.blClient, r.client);
        EXPECT_EQ(got.blServer, r.server);
        EXPECT_STREQ(got.szPeriod, r.period);
        EXPECT_STREQ(got.szServer, r.host);
        EXPECT_STREQ(got.szBackupServer, r.backup);
    }
    EXPECT_EQ(ZELKNtpGet(nullptr), -1);
}

TEST(Ntp, SettingsRewriteTheConfiguration)
{
    ylib_testing::installRcScripts({"S23ntpd.sh"});
    struct Row {
        const char *name;
        bool null;
        ZELKNTPINFO info;
        std::string conf;
        std::string keys;
    };
    // These two lines come through every rewrite unchanged and in place.
    const std::string head = "# time service\ndriftfile /var/lib/ntp/ntp.drift\n";
    const Row rows[] = {
        {"client on, server off", false, ntpInfo(1, "time.example.com", 0, "10.1.2.3"),
         head + "server time.example.com\n" + kAdminLine + kAccess + "restrict time.example.com\n",
         "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\nntpdate_server=\"time.example.com\"\n"
         "ntpdate_server_backup=\"10.1.2.3\"\n"},
        {"client off, server off", false, ntpInfo(0, "time.example.com", 0),
         head + "server 127.127.1.0\n" + kAdminLine + kAccess,
         "run_ntp_client=\"no\"\nrun_ntp_server=\"no\"\nntpdate_server=\"time.example.com\"\n"
         "ntpdate_server_backup=\"\"\n"},
        {"client on, server on", false, ntpInfo(1, "fe80::1", 1),
         head + "server fe80::1\n" + kAdminLine,
         "run_ntp_client=\"yes\"\nrun_ntp_server=\"yes\"\nntpdate_server=\"fe80::1\"\n"
         "ntpdate_server_backup=\"\"\n"},
        {"no record", true, {}, head + "server 127.127.1.0\n" + kAdminLine + kAccess,
         "run_ntp_client=\"no\"\nrun_ntp_server=\"no\"\nntpdate_server=\"\"\n"
         "ntpdate_server_backup=\"\"\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from the same two files, since the row before has rewritten them. The
        // mode is set to 0640 so that the check below can tell whether the rewrite keeps it.
        writeFile(ZELK_NTP_CONF, kNtpConf, 0640);
        writeFile(YLIB_INFO_CONF, kInfo);
        // Forgets the restarts of earlier rows, so exactly one is expected here.
        ylib_testing::clearRcCalls();
        ZELKNTPINFO info = r.info;
        ASSERT_EQ(ZELKNtpSetEx(r.null ? nullptr : &info), 1);
        EXPECT_EQ(readFile(ZELK_NTP_CONF), r.conf);
        EXPECT_EQ(readFile(YLIB_INFO_CONF), "hostname=\"box\"\n" + r.keys);
        EXPECT_EQ(ylib_testing::rcRuns(), std::vector<std::string>{"S23ntpd.sh restart"});
        struct stat st {};
        ASSERT_EQ(stat(ZELK_NTP_CONF, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // Written again, the same settings give the same file.
        ASSERT_EQ(ZELKNtpSet(r.null ? nullptr : &info), 1);
        // A rewrite that appended the access lines without first removing the old ones would now
        // hold them twice.
        EXPECT_EQ(readFile(ZELK_NTP_CONF), r.conf);
    }
    // No configuration yet: the managed lines alone.
    unlink(ZELK_NTP_CONF);
    // With the server on, neither access lines nor a restrict line are due, so the server line is
    // the whole file.
    ZELKNTPINFO info = ntpInfo(1, "time.example.com", 1);
    ASSERT_EQ(ZELKNtpSetEx(&info), 1);
    EXPECT_EQ(readFile(ZELK_NTP_CONF), "server time.example.com\n");
}

TEST(Ntp, RefusedServersAndFailedWritesChangeNothing)
{
    ylib_testing::installRcScripts({"S23ntpd.sh"});
    ZELKNTPINFO unterminated = ntpInfo(1, "", 0);
    std::memset(unterminated.szServer, 'a', sizeof unterminated.szServer);
    // A blank or newline in a name would add words or lines to "/etc/ntp.conf", and a quote would
    // end the value early in the info file. The row with client 0 shows that the name is checked
    // even when the client is off, and the last row that the backup server is checked too.
    const ZELKNTPINFO refused[] = {
        ntpInfo(1, "time.example.com nomodify", 0),
        ntpInfo(1, "", 0),
        ntpInfo(1, "-x.example.com", 0),
        ntpInfo(1, "x..example.com", 0),
        ntpInfo(1, "time.example.com\n", 0),
        ntpInfo(1, "a\"b", 0),
        ntpInfo(0, "under_score.org", 0),
        unterminated,
        ntpInfo(1, "time.example.com.", 0),
        ntpInfo(1, "time.example.com", 0, "b.example.com;x"),
    };
    for (const ZELKNTPINFO &row : refused) {
        SCOPED_TRACE(row.szServer);
        writeFile(ZELK_NTP_CONF, kNtpConf);
        writeFile(YLIB_INFO_CONF, kInfo);
        ZELKNTPINFO info = row;
        // Cleared first, so the code read afterwards must come from this call and not from the row
        // before.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNtpSetEx(&info), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(readFile(ZELK_NTP_CONF), kNtpConf);
        EXPECT_EQ(readFile(YLIB_INFO_CONF), kInfo);
    }

    // A file that cannot be replaced: rename() over a mount point fails.
    struct Row {
        // The same blocked file gives -1 with the client on and -3 with it off. In the third row
        // it is the info file that fails, and "/etc/ntp.conf" must still read as before, so no
        // half-made change may remain.
        const char *blocked;
        int client;
        int result;
    };
    for (const Row &r : {Row{ZELK_NTP_CONF, 1, -1}, Row{ZELK_NTP_CONF, 0, -3},
                         Row{YLIB_INFO_CONF, 1, -1}}) {
        SCOPED_TRACE(std::string(r.blocked) + " client " + std::to_string(r.client));
        writeFile(ZELK_NTP_CONF, kNtpConf);
        writeFile(YLIB_INFO_CONF, kInfo);
        // Binding the file onto itself makes it a mount point while its content stays readable.
        // Mounting needs root privileges.
        ASSERT_EQ(mount(r.blocked, r.blocked, nullptr, MS_BIND, nullptr), 0);
        ZELKNTPINFO info = ntpInfo(r.client, "time.example.com", 0);
        const int result = ZELKNtpSetEx(&info);
        // Unmounted before anything is checked, and with the result already saved, so the next row
        // can write its files normally.
        umount(r.blocked);
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(readFile(ZELK_NTP_CONF), kNtpConf);
        EXPECT_EQ(readFile(YLIB_INFO_CONF), kInfo);
    }
    EXPECT_EQ(ylib_testing::rcRuns(), std::vector<std::string>{}) << "nothing restarted";
}

TEST(Ntp, OneConfigurationLine)
{
    // The line is 323 characters long, with the searched word near its start. All of it has to go;
    // handling it in shorter pieces would leave a tail of k's behind.
    const std::string longLine = "server far.example.org " + std::string(300, 'k');
    writeFile(ZELK_NTP_CONF, "# server commented\n" + longLine + "\nrestrict 127.0.0.1\n");
    // The key may stand anywhere in the line, here as its second word, and the new line takes the
    // old one's position.
    ASSERT_EQ(ZELKNtpConfLineUpdate("far.example.org", "server near.example.org"), 0);
    EXPECT_EQ(readFile(ZELK_NTP_CONF),
              "# server commented\nserver near.example.org\nrestrict 127.0.0.1\n");
    // No line contains "fudge", so the new line is added at the end. A null line deletes what
    // matches instead, and having nothing to delete still counts as success.
    ASSERT_EQ(ZELKNtpConfLineUpdate("fudge", "fudge 127.127.1.0 stratum 10"), 0);
    ASSERT_EQ(ZELKNtpConfLineUpdate("restrict", nullptr), 0);
    ASSERT_EQ(ZELKNtpConfLineUpdate("nothing", nullptr), 0);
    EXPECT_EQ(readFile(ZELK_NTP_CONF), "# server commented\nserver near.example.org\n"
                                       "fudge 127.127.1.0 stratum 10\n");
    // A replacement containing a newline would become two lines, so it is refused.
    EXPECT_EQ(ZELKNtpConfLineUpdate("server", "server a\nserver b"), -1);
    EXPECT_EQ(ZELKNtpConfLineUpdate(nullptr, "x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

class Zone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two zone files and the list overlap only in New York. Taipei has a file but no list
        // entry, and Paris has an entry but no file, which lets the tests tell the two lookups
        // apart.
        for (const char *zone : {"America/New_York", "Asia/Taipei"}) {
            const std::string from = std::string("/usr/share/zoneinfo/") + zone;
            ASSERT_EQ(access(from.c_str(), R_OK), 0) << "tzdata has no " << from;
            writeFile(ZELK_ZONE_DIR + std::string(zone), readFile(from));
        }
        writeFile(ZELK_ZONE_LIST, "America/New_York=EST5EDT\nEurope/Paris=CET-1CEST\n");
        writeFile(YLIB_INFO_CONF, "timezone=\"UTC\"\n");
        writeFile(ZELK_TZ_FILE, "UTC0\n");
        writeFile(ZELK_CLOCK_FILE, "ZONE=Timezone/UTC\nUTC=false\nARC=false\n");
        // Kept for comparison, because "/etc/localtime" starts as a link and a write through it
        // would alter the host's own zone file.
        utc_ = readFile("/usr/share/zoneinfo/Etc/UTC");
        // Done last, so that calls made while setting up are not counted as the test's.
        ylib_testing::clearTrace();
    }

    // Picks the settimeofday() calls out of the trace in order, since the trace may hold other
    // calls too.
    std::vector<std::string> zoneSettings()
    {
        std::vector<std::string> out;
        for (const auto &e : ylib_testing::trace())
            if (e.call == "settimeofday")
                out.push_back(e.detail);
        return out;
    }

    // zdump's transitions of a zone file over a few years, without the
    // name column.
    static std::string transitions(const std::string &file)
    {
        const ylib_testing::RunResult r = ylib_testing::run({"zdump", "-v", "-c", "2024,2027", file});
        std::string out;
        std::size_t at = 0;
        while (at < r.out.size()) {
            std::size_t nl = r.out.find('\n', at);
            if (nl == std::string::npos)
                nl = r.out.size();
            const std::string line = r.out.substr(at, nl - at);
            // Cutting at the first blank drops the file name, so the output for two paths can be
            // compared. A line without a blank gives npos, which min() turns into the line's
            // length, so substr() yields an empty string instead of throwing.
            out += line.substr(std::min(line.size(), line.find(' '))) + "\n";
            at = nl + 1;
        }
        // A failure comes back as text without any transitions, so the search for "EDT isdst=1"
        // fails and prints the reason.
        return r.status == 0 ? out : "zdump failed: " + r.err;
    }

    std::string utc_;
};

TEST_F(Zone, SwitchingTheZone)
{
    // The host's own "/etc/localtime" is a link into its zone files.
    const std::string zoneFile = ZELK_ZONE_DIR "America/New_York";
    ASSERT_EQ(ZELKZoneSet("America/New_York", 1), 1);
    EXPECT_EQ(readFile(ZELK_LOCALTIME), readFile(zoneFile));
    struct stat st {};
    // lstat() does not follow links, so a regular file here proves that the link itself was
    // replaced.
    ASSERT_EQ(lstat(ZELK_LOCALTIME, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile("/usr/share/zoneinfo/Etc/UTC"), utc_) << "written through the old link";
    const std::string seen = transitions(ZELK_LOCALTIME);
    EXPECT_NE(seen.find("EDT isdst=1"), std::string::npos) << seen;
    EXPECT_EQ(seen, transitions(zoneFile));
    // The flag 1 passed to ZELKZoneSet() ends up as "UTC=true", and the ARC line is carried over
    // as it was.
    EXPECT_EQ(readFile(ZELK_CLOCK_FILE), "ZONE=Timezone/America/New_York\nUTC=true\nARC=false\n");
    EXPECT_EQ(readFile(ZELK_TZ_FILE), "EST5EDT\n");
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "timezone=\"America/New_York\"\n");
    // The offset counts minutes west of UTC: New York's five standard hours are 300, and Taipei's
    // eight hours east are -480 further down. The null time means that the clock itself is not
    // set.
    EXPECT_EQ(zoneSettings(), std::vector<std::string>{"tv=null tz=300,0"});

    char name[64];
    int length = -1;
    // A call without a buffer only asks for the size. "America/New_York" has 16 characters, so 17
    // bytes are needed with the terminator, and a buffer of 16 is one short.
    ASSERT_EQ(ZELKZoneGet(nullptr, 0, &length), 0);
    EXPECT_EQ(length, 17);
    EXPECT_EQ(ZELKZoneGet(name, 16, &length), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    ASSERT_EQ(ZELKZoneGet(name, 17, &length), 0);
    EXPECT_STREQ(name, "America/New_York");

    // The flag read back and passed on keeps the same line; a zone the
    // list does not know still switches and leaves "/etc/TZ".
    int flag = -1;
    ASSERT_EQ(ZELKZoneIsDayLightSaving(&flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(ZELKZoneSet("Asia/Taipei", flag), 1);
    EXPECT_EQ(readFile(ZELK_CLOCK_FILE), "ZONE=Timezone/Asia/Taipei\nUTC=true\nARC=false\n");
    EXPECT_EQ(readFile(ZELK_LOCALTIME), readFile(ZELK_ZONE_DIR "Asia/Taipei"));
    EXPECT_EQ(readFile(ZELK_TZ_FILE), "EST5EDT\n");
    // The trace is not cleared between the switches, so both calls are listed.
    EXPECT_EQ(zoneSettings(), (std::vector<std::string>{"tv=null tz=300,0", "tv=null tz=-480,0"}));
    ASSERT_EQ(ZELKZoneSet("Asia/Taipei", 0), 1);
    ASSERT_EQ(ZELKZoneIsDayLightSaving(&flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(Zone, RefusedZonesChangeNothing)
{
    const std::string localtime = readFile(ZELK_LOCALTIME);
    // A ".." is refused even where the path would lead to an existing zone, and so are empty path
    // parts. "Europe/Paris" is in the list but has no file, "America" is a directory, and a
    // newline would split the line written to the settings.
    for (const char *zone : {"../../etc/shadow", "/x", "America/../Asia/Taipei", "America//New_York",
                             "America/New_York/", "", "Europe/Paris", "America", "Asia/Taipei\n"}) {
        SCOPED_TRACE(zone);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKZoneSet(zone, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        // All four files are compared, because a switch given up halfway would leave them naming
        // different zones.
        EXPECT_EQ(readFile(ZELK_LOCALTIME), localtime);
        EXPECT_EQ(readFile(ZELK_CLOCK_FILE), "ZONE=Timezone/UTC\nUTC=false\nARC=false\n");
        EXPECT_EQ(readFile(ZELK_TZ_FILE), "UTC0\n");
        EXPECT_EQ(readFile(YLIB_INFO_CONF), "timezone=\"UTC\"\n");
    }
    EXPECT_EQ(ZELKZoneSet(nullptr, 1), -1);
    EXPECT_EQ(zoneSettings(), std::vector<std::string>{});

    int length = 0;
    // Without a "timezone" key the error is "not found" rather than a bad parameter, and the
    // length keeps its old value.
    writeFile(YLIB_INFO_CONF, "hostname=\"box\"\n");
    EXPECT_EQ(ZELKZoneGet(nullptr, 0, &length), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_FOUND);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ZELKZoneGet(nullptr, 0, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    int flag = 0;
    EXPECT_EQ(ZELKZoneIsDayLightSaving(nullptr), -1);
    unlink(ZELK_CLOCK_FILE);
    EXPECT_EQ(ZELKZoneIsDayLightSaving(&flag), -1);
}

TEST(TimeDate, LocalDateAndTime)
{
    // Taipei is eight hours ahead of UTC all year, so the hour check below needs no
    // daylight-saving case. tzset() makes the new TZ take effect.
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    ZELKTIMEDATE got{};
    std::time_t before = 0;
    std::time_t after = 0;
    // A second may turn between the calls; then try again.
    do {
        before = std::time(nullptr);
        ASSERT_EQ(ZELKTimeDateGet(&got), 0);
        after = std::time(nullptr);
    } while (before != after);
    struct tm local {};
    localtime_r(&before, &local);
    struct tm utc {};
    gmtime_r(&before, &utc);
    // struct tm counts years from 1900 and months from 0, while ZELKTIMEDATE holds calendar
    // values.
    EXPECT_EQ(got.year, local.tm_year + 1900);
    EXPECT_EQ(got.month, local.tm_mon + 1);
    EXPECT_EQ(got.day, local.tm_mday);
    EXPECT_EQ(got.hour, local.tm_hour);
    // The remainder handles the change of day: 20 hours UTC gives 28, which is 4 in the morning in
    // Taipei.
    EXPECT_EQ(got.hour, (utc.tm_hour + 8) % 24) << "local time, not UTC";
    EXPECT_EQ(got.minute, local.tm_min);
    EXPECT_EQ(got.second, local.tm_sec);
    EXPECT_EQ(ZELKTimeDateGet(nullptr), -1);
}

} // namespace
