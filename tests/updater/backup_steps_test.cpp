// The backup and schedule migration steps: the old USB backup as a task
// set, key renames in the task-set files, and the schedules they re-create
// or drop in the crontab and the power schedule. Every crontab a step
// leaves is also read by the cron package's own parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "zelk_backup.h"
#include "zelk_power.h"
#include "zelk_schedule.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

std::string CronRefusal()
{
    if (access(kCrontabParser.c_str(), X_OK) != 0) return "no crontab parser at " + kCrontabParser;
    if (readFile("/etc/group").find("\ncrontab:") == std::string::npos)
        writeFile("/etc/group", readFile("/etc/group") + "crontab:x:107:\n");
    const RunResult r = run({kCrontabParser, "-n", ZELK_CRONTAB});
    return r.status == 0 ? "" : r.out + r.err;
}

void Schedule(const char *cmd, int mask, int hour, int minute)
{
    ZELKSCHEDULE s{};
    s.weekdayMask = mask;
    s.firstHour = s.lastHour = hour;
    s.minute = minute;
    snprintf(s.szCommand, sizeof s.szCommand, "%s", cmd);
    ASSERT_EQ(ZELKScheduleSet(&s, 1), 0);
}

TEST(BackupSteps, ShareListsBecomePathLists)
{
    struct Case {
        const char *shares;
        int size, result;
        std::string buf;
    };
    const Case cases[] = {
        {"music,photo", 64, 0, "/music:/photo"},
        {"a", 64, 0, "/a"},
        {"", 64, 0, ""},
        {"ab,c", 7, 0, "/ab:/c"},
        {"ab,c", 6, -1, ""},
        {"ab", 1, -1, ""},
        {nullptr, 64, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shares ? c.shares : "(null)") + " " + std::to_string(c.size));
        std::vector<char> buf(static_cast<size_t>(c.size) + 1, '\0');
        EXPECT_EQ(UPDTShareListToPathList(c.shares, buf.data(), c.size), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(buf.data()), c.buf);
        }
        EXPECT_EQ(buf[static_cast<size_t>(c.size)], '\0') << "wrote past the buffer";
    }
}

TEST(BackupSteps, UsbBackupBecomesATaskSetAndItsScheduleMoves)
{
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxshares=\"256\"\n");
    const std::string info = "hostname=\"box\"\nusbbkpshares=\"music,photo\"\n"
                             "usbbkpid=\"20081201093000-usb1\"\nusbbkpresult=\"success\"\n";
    writeFile(YLIB_INFO_CONF, info);
    writeFile(ZELK_CRONTAB, "1 1 * * * root /bin/true\n");
    Schedule("/usr/zelk/bin/zelkusbbkp", 127, 3, 15);

    EXPECT_EQ(UpdateLocalbkp(), 0);
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "dest_type"), "usbbkp");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "bkp_folders"), "/music:/photo");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "last_bkp_time"), "2008/12/01 09:30");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "dest_id"), "20081201093000-usb1");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "dest_share"), "usbbackup");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "last_bkp_result"), "success");
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "hostname=\"box\"\n");
    ZELKSCHEDULE got{};
    EXPECT_EQ(ZELKScheduleGet("/usr/zelk/bin/zelkusbbkp", &got), 0);
    ASSERT_EQ(ZELKScheduleGet("/usr/zelk/bin/zelklocalbkp", &got), 1);
    EXPECT_EQ(got.firstHour, 3);
    EXPECT_EQ(got.minute, 15);
    EXPECT_NE(readFile(ZELK_CRONTAB).find("/usr/zelk/bin/zelklocalbkp -a \"MyBackupSet\""),
              std::string::npos);
    EXPECT_EQ(CronRefusal(), "");

    // Run again: the file is there, the step reports -1 and changes nothing.
    const std::string set = readFile(ZELK_LOCALBKP_CONF), cron = readFile(ZELK_CRONTAB);
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(readFile(ZELK_LOCALBKP_CONF), set);
    EXPECT_EQ(readFile(ZELK_CRONTAB), cron);

    // A run stopped after the task set was written: the old keys and the
    // old schedule are still there, and the next run finishes them.
    writeFile(YLIB_INFO_CONF, info);
    writeFile(ZELK_CRONTAB, "1 1 * * * root /bin/true\n");
    Schedule("/usr/zelk/bin/zelkusbbkp", 127, 3, 15);
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "hostname=\"box\"\n");
    EXPECT_EQ(readFile(ZELK_CRONTAB), cron);
    EXPECT_EQ(readFile(ZELK_LOCALBKP_CONF), set);
}

TEST(BackupSteps, UsbBackupOfEveryLocalShareWithoutTimeStamp)
{
    // A board whose shares can be listed.
    const ShareVolumes volume;
    writeShareAccounts({"alice"});
    writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[music]\n\tpath=/volume1/music\n");
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxshares=\"256\"\n");
    writeFile(YLIB_INFO_CONF, "usbbkpid=\"\"\n");
    EXPECT_EQ(UpdateLocalbkp(), 0);
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "last_bkp_time"), "");
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "bkp_folders"), "/music");
    // No maxshares: a read failure, nothing written.
    unlink(ZELK_LOCALBKP_CONF);
    writeFile(YLIB_INFO_DEFAULTS_CONF, "");
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_NE(access(ZELK_LOCALBKP_CONF, F_OK), 0);
}

// A board older than the user list, the application privileges and the
// group descriptions (the steps after this one make them): a USB backup of
// every share names every local share, read from the share file alone, in
// the order the share database lists them; without a share file to read it
// fails and keeps the old keys for a later run. It never becomes a set of
// nothing.
TEST(BackupSteps, UsbBackupOfEveryShareOnABoardWithoutTheUserList)
{
    writeFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"
                             "admin:x:1024:100:System default user:/share/homes/admin:/bin/sh\n");
    writeFile("/etc/shadow", "root:!:20000:0:99999:7:::\nadmin:!:20000:0:99999:7:::\n", 0640);
    writeFile("/etc/group", "administrators:x:101:admin\nusers:x:100:\n");
    for (const char *p : {"/etc/zelkuser.conf", "/etc/zelkappprivilege.conf", "/etc/group_desc"})
        unlink(p);
    // Local shares on two volumes, with blanks, a non-ASCII name and lists
    // naming accounts nobody made; beside them what is no local share: a
    // USB disk's, an encrypted one, a reserved section, a second section of
    // a name already defined and a section whose line cannot be read.
    writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n"
                 "[video]\n\tpath=/volume2/video\n\twrite list=@staff,bob\n"
                 "[Family Photos]\n\tpath=/volume1/Family Photos\n"
                 "[M\xc3\xbcsik]\n\tpath=/volume1/M\xc3\xbcsik\n"
                 "[music]\n\tpath=/volume1/music\n\tinvalid users=carol\n"
                 "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n"
                 "[secret]\n\tpath=/volume1/@secret\n\tencryption=no\n"
                 "[printers]\n\tpath=/var/spool\n"
                 "[MUSIC]\n\tpath=/volume2/MUSIC\n"
                 "[odd]\n\tpath=/volume1/odd\n\tno value here\n");
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxshares=\"256\"\n");
    const std::string info = "usbbkpshares=\"\"\nusbbkpid=\"20081201093000-usb1\"\n"
                             "usbbkpresult=\"success\"\n";
    writeFile(YLIB_INFO_CONF, info);
    const std::string folders = "/Family Photos:/music:/M\xc3\xbcsik:/video";

    EXPECT_EQ(UpdateLocalbkp(), 0);
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "bkp_folders"), folders);
    EXPECT_EQ(confSectionValue(ZELK_LOCALBKP_CONF, "MyBackupSet", "dest_id"),
              "20081201093000-usb1");
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "");
    for (const char *p : {"/etc/zelkuser.conf", "/etc/zelkappprivilege.conf", "/etc/group_desc"})
        EXPECT_NE(access(p, F_OK), 0) << p << " is the later steps' to make";
    // A second run finds its set and changes nothing.
    const std::string set = readFile(ZELK_LOCALBKP_CONF);
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(readFile(ZELK_LOCALBKP_CONF), set);
    EXPECT_EQ(readFile(YLIB_INFO_CONF), "");

    // Once the account files are there, the share database lists the same
    // local shares in the same order.
    writeShareAccounts({"alice"});
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(ZELKShareEnum(&list, ZELK_SHARE_KIND_LOCAL), 0) << YLIBCErrorGetCode();
    std::string listed;
    for (int i = 0; i < list->nItem; ++i)
        listed += std::string(listed.empty() ? "/" : ":/") + YLIBCSzListGet(list, i);
    YLIBCSzListFree(list);
    EXPECT_EQ(listed, folders);

    // No share file to read: the step fails and the old keys stay.
    for (const char *p : {"/etc/zelkuser.conf", "/etc/zelkappprivilege.conf", "/etc/group_desc"})
        unlink(p);
    unlink(ZELK_LOCALBKP_CONF);
    unlink(ZELK_SMB_CONF);
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxshares=\"256\"\n");
    writeFile(YLIB_INFO_CONF, info);
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_NE(access(ZELK_LOCALBKP_CONF, F_OK), 0);
    EXPECT_EQ(readFile(YLIB_INFO_CONF), info);
}

TEST(BackupSteps, CrontabEditsParseAndKeepOtherJobs)
{
    // The old jobs of the database vacuum and the log clean-up go.
    const std::string jobs = "1 1 * * * root /bin/true\n";
    writeFile(ZELK_CRONTAB,
              "0 4 * * * root /usr/zelk/pgsql/bin/vacuumdb -a\n" + jobs +
                  "0 5 * * * root /bin/rm -f /var/log/*.html\n",
              0600);
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), jobs);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_CRONTAB, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(CronRefusal(), "");
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), jobs);
    // No crontab: none is made.
    unlink(ZELK_CRONTAB);
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_NE(access(ZELK_CRONTAB, F_OK), 0);
    EXPECT_NE(access("/tmp/crontab_tmp", F_OK), 0);

    // The site-to-site tasks' schedules go when the board supports them.
    writeFile(ZELK_CRONTAB, jobs);
    Schedule("/usr/zelk/bin/s2s_syncer sync \"t1\"", 127, 2, 0);
    Schedule("/usr/zelk/bin/s2s_syncer sync \"t2\"", 127, 2, 30);
    writeFile("/usr/zelk/etc/S2STask.conf", "[t1]\na=b\n[t2]\na=c\n");
    writeFile(YLIB_INFO_DEFAULTS_CONF, "support_s2s=\"no\"\n");
    const std::string withS2s = readFile(ZELK_CRONTAB);
    EXPECT_EQ(UpdateDelS2SEntryFromCrontab(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), withS2s);
    writeFile(YLIB_INFO_DEFAULTS_CONF, "support_s2s=\"YES\"\n");
    EXPECT_EQ(UpdateDelS2SEntryFromCrontab(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), jobs);

    // The automatic update gets a schedule once; a second run keeps it.
    writeFile(YLIB_INFO_CONF, "runAutoupdateNXO=\"yes\"\n");
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    const char *cmd = "/usr/bin/php -n -d safe_mode_exec_dir='' /usr/zelk/bin/autoupdate.php";
    ZELKSCHEDULE got{};
    ASSERT_EQ(ZELKScheduleGet(cmd, &got), 1);
    EXPECT_TRUE(got.weekdayMask == 18 || got.weekdayMask == 36 || got.weekdayMask == 72)
        << got.weekdayMask;
    EXPECT_EQ(CronRefusal(), "");
    const std::string once = readFile(ZELK_CRONTAB);
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), once);
    writeFile(YLIB_INFO_CONF, "runAutoupdateNXO=\"no\"\n");
    writeFile(ZELK_CRONTAB, jobs);
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    EXPECT_EQ(readFile(ZELK_CRONTAB), jobs);
}

TEST(BackupSteps, TaskSetFilesGetFolderKeysAndServerNames)
{
    struct Case {
        const char *name;
        std::string local, net, s3;
        int result;
        std::string localAfter, netAfter, s3After;
    };
    const Case cases[] = {
        {"shares become folders",
         "[l]\n\tbkp_shares=\"music,photo\"\n", "[n]\n\tbkp_shares=\"a\"\n", "",
         0, "[l]\n\tbkp_folders=\"/music:/photo\"\n", "[n]\n\tbkp_folders=\"/a\"\n", ""},
        {"folders already there", "[l]\n\tbkp_folders=\"/x\"\n\tbkp_shares=\"y\"\n", "", "", 0,
         "[l]\n\tbkp_folders=\"/x\"\n", "", ""},
        {"an empty folder list beside the shares is converted",
         "[l]\n\tbkp_folders=\"\"\n\tbkp_shares=\"music\"\n", "[n]\n\tbkp_folders=\"\"\n", "", 0,
         "[l]\n\tbkp_folders=\"/music\"\n", "[n]\n\tbkp_folders=\"\"\n", ""},
        {"neither key stops before the S3 file", "[l]\n\tdest_type=\"usb\"\n", "",
         "[s]\n\tbkp_shares=\"a\"\n", -1, "[l]\n\tdest_type=\"usb\"\n", "",
         "[s]\n\tbkp_shares=\"a\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : {ZELK_LOCALBKP_CONF, ZELK_NETBKP_CONF, ZELK_NETBKPS3_CONF}) unlink(f);
        if (!c.local.empty()) writeFile(ZELK_LOCALBKP_CONF, c.local, 0600);
        if (!c.net.empty()) writeFile(ZELK_NETBKP_CONF, c.net, 0600);
        if (!c.s3.empty()) writeFile(ZELK_NETBKPS3_CONF, c.s3, 0600);
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(UpdateBkpSharesToFolders(), c.result);
            if (!c.local.empty()) {
                EXPECT_EQ(readFile(ZELK_LOCALBKP_CONF), c.localAfter);
            }
            if (!c.net.empty()) {
                EXPECT_EQ(readFile(ZELK_NETBKP_CONF), c.netAfter);
            }
            if (!c.s3.empty()) {
                EXPECT_EQ(readFile(ZELK_NETBKPS3_CONF), c.s3After);
            }
        }
    }

    addHost();
    writeFile(ZELK_NETBKP_CONF,
              "[a]\n\tbkp_server=\"*nas\"\n\tbkp_ip=\"10.0.0.2\"\n"
              "[b]\n\tbkp_server=\"10.0.0.3\"\n\tbkp_ip=\"10.0.0.3\"\n"
              "[c]\n\tbkp_server=\"*10.0.0.4\"\n\tbkp_ip=\"10.0.0.4\"\n",
              0600);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(UpdateNetbkpConfigServerName(), 0);
        EXPECT_EQ(confSectionValue(ZELK_NETBKP_CONF, "a", "bkp_server"), "nas");
        EXPECT_EQ(confSectionValue(ZELK_NETBKP_CONF, "b", "bkp_server"), "");
        EXPECT_EQ(confSectionValue(ZELK_NETBKP_CONF, "c", "bkp_server"), "");
        EXPECT_EQ(confSectionValue(ZELK_NETBKP_CONF, "a", "bkp_ip"), "10.0.0.2");
    }

    makeDir("/var/spool");
    EXPECT_EQ(UpgradeNetBackupDataFormat(), 0);
    EXPECT_EQ(access("/var/spool/update_data_format", F_OK), 0);
}

TEST(BackupSteps, PowerSchedulesFromTheOldKeys)
{
    writeFile(YLIB_INFO_CONF, "auto_poweron_enable1=\"yes\"\nauto_poweron_date1=\"25:70,1,0,0,0,0,0,1\"\n"
                              "auto_poweron_enable2=\"no\"\nauto_poweron_date2=\"7:5,1,1,1,1,1,1\"\n");
    // Without automatic power-on nothing is done.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "support_auto_poweron=\"no\"\n");
    EXPECT_EQ(UpdateSchedPowerConfig(), -1);
    EXPECT_NE(access(ZELK_POWER_SCHED_FILE, F_OK), 0);

    ylib_testing::addBiosDevice();
    ylib_testing::setBiosFeature(ZELK_BIOS_FEATURE_AUTO_POWERON, 1);
    writeFile(YLIB_INFO_DEFAULTS_CONF, "support_auto_poweron=\"yes\"\n");
    writeFile(ZELK_CRONTAB, "");
    Schedule("/sbin/poweroff", 0x3e, 22, 45);
    EXPECT_EQ(UpdateSchedPowerConfig(), 0);
    ZELKPOWERSCHED on[4]{}, off[4]{};
    // Hour 25 and minute 70 become 00:00 on days 0 and 6; the date of
    // eight numbers is skipped.
    ASSERT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_ON, 4, on), 1);
    EXPECT_EQ(on[0].enable, 1);
    EXPECT_EQ(on[0].weekday, 0x41);
    EXPECT_EQ(on[0].hour, 0);
    EXPECT_EQ(on[0].minute, 0);
    ASSERT_EQ(ZELKPowerScheduleGet(ZELK_POWER_SCHED_OFF, 4, off), 1);
    EXPECT_EQ(off[0].enable, 1);
    EXPECT_EQ(off[0].weekday, 0x3e);
    EXPECT_EQ(off[0].hour, 22);
    EXPECT_EQ(off[0].minute, 45);
    // The old keys stay.
    EXPECT_NE(readFile(YLIB_INFO_CONF).find("auto_poweron_date1"), std::string::npos);
}

}  // namespace
