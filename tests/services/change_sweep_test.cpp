// The system-service changes that replace more than one file, or one file
// through a temporary one, or make folders, killed at each of their fault
// points (the kill sweep): each retried, followed by one more ordinary
// change, must end as an unbroken run does. The same sweeps hold the iSCSI
// target files, the PPPoE settings and the auto-block list, which the
// services keep too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/notify.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_autoblock.h"
#include "zelk_backup.h"
#include "zelk_iscsi.h"
#include "zelk_net.h"
#include "zelk_net_linkaggr.h"
#include "zelk_netbkp.h"
#include "zelk_service.h"
#include "zelk_time.h"

namespace {

using namespace ylib_testing;

int status(bool ok) { return ok ? 0 : 1; }
const std::string kScripts = "/etc/sysconfig/network-scripts";

// Runs the sweep and says what it found. The folder creations the
// stand-in counts in these changes are those of the recording stand-in
// programs and of folders made once outside the swept ones (which a later
// run no longer makes); a kill at one of the first stops only that
// program, not the change. So renames, owner changes and the changes' own
// program starts are swept; a change whose work is making the swept
// folders is swept at every folder creation too (the default kinds).
const std::vector<ylib_testing::PointKind> kChangeKinds = {
    {.call = "rename"}, {.call = "chown"}, {.call = "start", .device = ""}};

// A helper killed alone (a crashed cp, grep or mv) is swept at every
// program start, whoever starts it (a script's own grep too), and at each
// helper's own renames and owner changes.
const std::vector<ylib_testing::PointKind> kHelperKinds = {
    {.call = "rename"}, {.call = "chown"}, {.call = "start"}};

const char *killName(ylib_testing::Kill kill)
{
    return kill == ylib_testing::Kill::wholeTree ? "whole tree killed" : "helper killed alone";
}

ylib_testing::Result sweep(ylib_testing::Sweep s, const std::vector<ylib_testing::PointKind> &kinds = kChangeKinds)
{
    // The changes' own pauses (a link settling, a daemon stopping) wait for
    // nothing here.
    ylib_testing::skipPauses();
    s.kinds = kinds;
    const ylib_testing::Result r = ylib_testing::runSweep(s);
    std::printf("kill sweep: %u of %u points killed at\n", r.points, r.counted);
    return r;
}

// What a change's success is as a child's status: status() for a kill
// sweep, ylib_testing::reported for a fault sweep (which reads the error
// state too: the change starts with none).
using AsStatus = int (*)(bool);

// A fault sweep of a kill sweep's set-up, at a few points of each kind
// (the first and the last among them).
ylib_testing::Result faultSweep(ylib_testing::Sweep s, unsigned points = 4)
{
    ylib_testing::skipPauses();
    s.maxPoints = points;
    return ylib_testing::runFaultSweepTimed(s);
}

// ---- iSCSI target files: one section replaced in place ----

void copyText(char *field, std::size_t size, const char *text)
{
    std::snprintf(field, size, "%s", text);
}

ISCSI_TARGET target(int tid, const char *name, int sessions)
{
    ISCSI_TARGET t{};
    t.tid = tid;
    t.isEnabled = 1;
    copyText(t.szName, sizeof t.szName, name);
    copyText(t.szIqn, sizeof t.szIqn, (std::string("iqn.2026-01.test:") + name).c_str());
    t.auth = ZELK_ISCSI_AUTH_CHAP;
    copyText(t.szUsername, sizeof t.szUsername, "chapuser");
    copyText(t.szPassword, sizeof t.szPassword, "s3cr3t-CHAP-one");
    t.recvSegBytes = 262144;
    t.sendSegBytes = 65536;
    t.maxSessions = sessions;
    return t;
}

ISCSI_LUN lun(int lid, const char *name, unsigned long long bytes)
{
    ISCSI_LUN l{};
    l.lid = lid;
    copyText(l.szName, sizeof l.szName, name);
    copyText(l.szRootPath, sizeof l.szRootPath, (std::string("/volume1/iscsi/") + name).c_str());
    l.ullBytes = bytes;
    return l;
}

// A change of a table of sweeps: each run of a change (and of its set-up
// and follow-up) says whether it succeeded.
struct ChangeCase {
    const char *name;
    std::function<bool()> setUp, change, followUp;
};

// The sweep of one case over folders, its change reporting as `as` says;
// the retry and the follow-up report as for a kill sweep.
ylib_testing::Sweep caseSweep(const ChangeCase &c, std::vector<std::string> folders, AsStatus as = status)
{
    ylib_testing::Sweep s;
    s.folders = std::move(folders);
    s.operation = [change = c.change, as] {
        YLIBCErrorSetCode(0);
        return as(change());
    };
    s.retry = [change = c.change] { return status(change()); };
    s.followUp = [followUp = c.followUp] { return status(followUp()); };
    return s;
}

// Each writer replaces a section that is there (the file rewritten through
// a temporary one), then another section is added.
std::vector<ChangeCase> iscsiSections()
{
    static const char *const kInitiator = "iqn.2026-01.test:client";
    return {
        {"target",
         [] {
             const ISCSI_TARGET a = target(1, "t1", 1), b = target(2, "t2", 1);
             return ZELKIscsiConfTargetAdd(&a) == 0 && ZELKIscsiConfTargetAdd(&b) == 0;
         },
         [] {
             const ISCSI_TARGET t = target(1, "t1", 4);
             return ZELKIscsiConfTargetAdd(&t) == 0;
         },
         [] {
             const ISCSI_TARGET t = target(3, "t3", 2);
             return ZELKIscsiConfTargetAdd(&t) == 0;
         }},
        {"LUN",
         [] {
             const ISCSI_LUN a = lun(1, "l1", 1ull << 30), b = lun(2, "l2", 1ull << 30);
             return ZELKIscsiConfLUNAdd(&a) == 0 && ZELKIscsiConfLUNAdd(&b) == 0;
         },
         [] {
             const ISCSI_LUN l = lun(1, "l1", 1ull << 31);
             return ZELKIscsiConfLUNAdd(&l) == 0;
         },
         [] {
             const ISCSI_LUN l = lun(3, "l3", 1ull << 20);
             return ZELKIscsiConfLUNAdd(&l) == 0;
         }},
        {"mapping",
         [] { return ZELKIscsiConfMappingAdd(1, 1, 0) == 0 && ZELKIscsiConfMappingAdd(2, 2, 0) == 0; },
         [] { return ZELKIscsiConfMappingAdd(1, 1, 7) == 0; },
         [] { return ZELKIscsiConfMappingAdd(3, 3, 1) == 0; }},
        {"access list",
         [] {
             return ZELKIscsiConfACLAdd(1, kInitiator, 1) == 0 &&
                    ZELKIscsiConfACLAdd(2, kInitiator, 1) == 0;
         },
         [] { return ZELKIscsiConfACLAdd(1, kInitiator, 3) == 0; },
         [] { return ZELKIscsiConfACLAdd(3, kInitiator, 0) == 0; }},
    };
}

// Sweeps each iSCSI case (through run) on its own files.
void sweepIscsi(const std::function<ylib_testing::Result(ylib_testing::Sweep)> &run, AsStatus as)
{
    makeDir("/usr/zelk/etc");
    for (const ChangeCase &c : iscsiSections()) {
        SCOPED_TRACE(c.name);
        ylib_testing::emptyFolder("/usr/zelk/etc");
        ASSERT_TRUE(c.setUp());
        const ylib_testing::Result r = run(caseSweep(c, {"/usr/zelk/etc"}, as));
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

TEST(IscsiConfKillSweep, EachSectionWriterKilledAnywhereEndsAsAnUnbrokenRun)
{
    sweepIscsi([](ylib_testing::Sweep s) { return sweep(s); }, status);
}

// A write, sync or rename of a section's rewrite failing: the change fails
// with its error and the file stays as it was, or is whole.
TEST(IscsiConfFaultSweep, EachSectionWriterWithAWriteSyncOrRenameFailingFailsOrIsWhole)
{
    sweepIscsi([](ylib_testing::Sweep s) { return faultSweep(s, 2); }, ylib_testing::reported);
}

// ---- Backup task sets: a set replaced under a new name ----

// The task sets' fields (the records point at them).
char kOther[] = "other", kDaily[] = "daily", kNightly[] = "nightly", kWeekly[] = "weekly";
char kServer[] = "backup.example", kIp[] = "192.0.2.9", kUser[] = "bkp", kEmpty[] = "";
char kFolders[] = "/Public", kAccess[] = "AKID", kSecret[] = "c2VjcmV0", kBucket[] = "b1";
char kUsbShare[] = "usbshare1";

ZELKNETBKPCONF netTask(char *name, int lastStatus)
{
    ZELKNETBKPCONF n{};
    n.szSetName = name;
    n.szServer = kServer;
    n.szServerIp = kIp;
    n.szAuthUser = kUser;
    n.szServerPass = n.szLastBkpTime = n.szModule = n.szServerPass2 = n.szApps = n.szLastBkpUser =
        kEmpty;
    n.szFolders = kFolders;
    n.dataVersion = ZELK_NETBKP_DATA_V1;
    n.lastBkpStatus = lastStatus;
    n.maxConfVersion = 1;
    return n;
}

ZELKNETBKPS3CONF s3Task(char *name, int lastStatus)
{
    ZELKNETBKPS3CONF c{};
    c.szSetName = name;
    c.szAccessKey = kAccess;
    c.szSecretKey = kSecret;
    c.szBucket = kBucket;
    c.szLastBkpTime = c.szApps = kEmpty;
    c.szFolders = kFolders;
    c.lastBkpStatus = lastStatus;
    c.maxConfVersion = 1;
    return c;
}

ZELKLOCALBKPCONF localTask(char *name, int version)
{
    ZELKLOCALBKPCONF l{};
    l.szSetName = name;
    l.szDestShare = kUsbShare;
    l.szFolders = kFolders;
    l.destType = ZELK_LOCALBKP_DEST_USB;
    l.maxConfVersion = version;
    return l;
}

// Each kind's writer replaces the set "daily" by "nightly" (another set
// beside it), then a set is added.
std::vector<ChangeCase> backupTaskSets()
{
    return {
        {"network",
         [] {
             const ZELKNETBKPCONF a = netTask(kOther, 0), b = netTask(kDaily, 0);
             return ZELKNetBkpConfSetOne(nullptr, &a) == 0 && ZELKNetBkpConfSetOne(nullptr, &b) == 0;
         },
         [] {
             const ZELKNETBKPCONF n = netTask(kNightly, -1);
             return ZELKNetBkpConfSetOne("daily", &n) == 0;
         },
         [] {
             const ZELKNETBKPCONF n = netTask(kWeekly, 0);
             return ZELKNetBkpConfSetOne(nullptr, &n) == 0;
         }},
        {"S3",
         [] {
             const ZELKNETBKPS3CONF a = s3Task(kOther, 0), b = s3Task(kDaily, 0);
             return ZELKNetBkpS3ConfSetOne(nullptr, &a) == 0 && ZELKNetBkpS3ConfSetOne(nullptr, &b) == 0;
         },
         [] {
             const ZELKNETBKPS3CONF c = s3Task(kNightly, -1);
             return ZELKNetBkpS3ConfSetOne("daily", &c) == 0;
         },
         [] {
             const ZELKNETBKPS3CONF c = s3Task(kWeekly, 0);
             return ZELKNetBkpS3ConfSetOne(nullptr, &c) == 0;
         }},
        {"local",
         [] {
             const ZELKLOCALBKPCONF a = localTask(kOther, 1), b = localTask(kDaily, 1);
             return ZELKLocalBkpConfSetOne(nullptr, &a) == 0 && ZELKLocalBkpConfSetOne(nullptr, &b) == 0;
         },
         [] {
             const ZELKLOCALBKPCONF l = localTask(kNightly, 2);
             return ZELKLocalBkpConfSetOne("daily", &l) == 0;
         },
         [] {
             const ZELKLOCALBKPCONF l = localTask(kWeekly, 1);
             return ZELKLocalBkpConfSetOne(nullptr, &l) == 0;
         }},
    };
}

// Sweeps the first `kinds` of the task set cases (through run).
void sweepBackupTasks(const std::function<ylib_testing::Result(ylib_testing::Sweep)> &run, AsStatus as,
                      std::size_t kinds = 3)
{
    std::vector<ChangeCase> cases = backupTaskSets();
    cases.resize(std::min(kinds, cases.size()));
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *file : {ZELK_NETBKP_CONF, ZELK_NETBKPS3_CONF, ZELK_LOCALBKP_CONF})
            unlink(file);
        ASSERT_TRUE(c.setUp());
        const ylib_testing::Result r = run(caseSweep(c, {"/etc"}, as));
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

TEST(BackupTaskSetKillSweep, EachWriterKilledAnywhereEndsAsAnUnbrokenRun)
{
    sweepBackupTasks([](ylib_testing::Sweep s) { return sweep(s); }, status);
}

// A write, sync or rename of the tasks file failing: the set is renamed
// and changed whole, or the change fails with its error and the retry and
// the next change end as the unbroken run. The retry's own result is not
// asked for: after a failed sync of the folder the file may hold the
// renamed set already, and a retry then finds no "daily" to rename (and
// will not take over a "nightly" that may be another set). The network
// sets only: every kind's file goes through the same set writer.
TEST(BackupTaskSetFaultSweep, AWriterWithAWriteSyncOrRenameFailingFailsOrIsWhole)
{
    sweepBackupTasks(
        [](ylib_testing::Sweep s) {
            s.retryStatus.reset();
            return faultSweep(s, 2);
        },
        ylib_testing::reported, 1);
}

// ---- Bonds: the bond's file and every port's file ----


// "/etc/rc.network" as the appliance's: "stop" takes the bond down, and
// "start" loads the bonding driver and brings the bond up as the port files
// describe it, so the driver's files (which the next change reads, and a
// change checks after the start) follow the files.
ylib_testing::StandinProgram kernelFollowingNetwork()
{
    return ylib_testing::StandinProgram(
        "/etc/rc.network",
        "d=" + kScripts + "\n"
        "bond=\"$2\"\n"
        "case \"$1\" in\n"
        "stop) rm -rf \"/sys/class/net/$bond\" ;;\n"
        "start)\n"
        "  : > /sys/class/net/bonding_masters\n"
        "  case \"$(grep '^BONDING_OPTS=' \"$d/ifcfg-$bond\" 2>/dev/null)\" in\n"
        "  *mode=active-backup*) mode='active-backup 1' ;;\n"
        "  *mode=balance-alb*) mode='balance-alb 6' ;;\n"
        "  *) exit 0 ;;\n"
        "  esac\n"
        "  slaves=\n"
        "  for p in \"$d\"/ifcfg-*; do\n"
        "    n=\"${p#$d/ifcfg-}\"\n"
        "    case \"$n\" in *.*) continue ;; esac\n"
        "    grep -qx \"MASTER=$bond\" \"$p\" && grep -qx SLAVE=yes \"$p\" && slaves=\"$slaves $n\"\n"
        "  done\n"
        "  [ -n \"$slaves\" ] || exit 0\n"
        "  mkdir -p \"/sys/class/net/$bond/bonding\"\n"
        "  echo \"${slaves# }\" > \"/sys/class/net/$bond/bonding/slaves\"\n"
        "  echo \"$mode\" > \"/sys/class/net/$bond/bonding/mode\" ;;\n"
        "esac\n"
        "exit 0\n");
}

int setBond(int mode, const std::vector<const char *> &slaves, AsStatus as = status)
{
    ZELKNETLINKAGGR a{};
    std::snprintf(a.szName, sizeof a.szName, "bond0");
    a.mode = mode;
    for (const char *s : slaves)
        if (ZELKNetLinkAggrOptSlaveAdd(&a, s) != 0)
            return 1;
    YLIBCErrorSetCode(0);
    return as(ZELKNetLinkAggrSet(&a) == 0);
}

// A bond change swept from ports with their own address settings (eth2's
// file private), bond0 running or not before it (in a system tree and with
// the kernel following the network files, both the caller's).
ylib_testing::Sweep bondSweep(bool bonded, std::function<int()> operation, std::function<int()> followUp)
{
    makeDir("/sys/class/net");
    ylib_testing::installNetPlugin();
    ylib_testing::removeTree(kScripts);
    writeFile(kScripts + "/ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\n"
                                        "NETMASK=255.255.255.0\nONBOOT=yes\n");
    writeFile(kScripts + "/ifcfg-eth1", "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n");
    writeFile(kScripts + "/ifcfg-eth2", "DEVICE=eth2\nBOOTPROTO=dhcp\nONBOOT=yes\n", 0600);
    if (bonded) {
        EXPECT_EQ(setBond(ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"}), 0);
    }
    EXPECT_EQ(access("/sys/class/net/bond0", F_OK) == 0, bonded) << "the stand-in follows";
    ylib_testing::Sweep s;
    s.folders = {kScripts, "/sys/class/net"};
    s.operation = std::move(operation);
    s.followUp = std::move(followUp);
    return s;
}


// The system a bond change runs in: a system tree and the kernel
// following the network files.
struct BondSystem {
    const ylib_testing::SysTree sys;
    const ylib_testing::StandinProgram rc = [] {
        makeDir("/sys/class/net");
        return kernelFollowingNetwork();
    }();
};

// Both ways, each in a system of its own: the whole tree killed as by a
// power cut and each helper killed alone.
void sweepBond(const std::function<ylib_testing::Sweep()> &build)
{
    for (const ylib_testing::Kill kill : {ylib_testing::Kill::wholeTree, ylib_testing::Kill::helperAlone}) {
        SCOPED_TRACE(killName(kill));
        const BondSystem system;
        ylib_testing::Sweep s = build();
        s.kill = kill;
        const ylib_testing::Result r =
            sweep(s, kill == ylib_testing::Kill::wholeTree ? kChangeKinds : kHelperKinds);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

TEST(LinkAggrKillSweep, CreateKilledAnywhereEndsAsAnUnbrokenRun)
{
    sweepBond([] {
        return bondSweep(false, [] { return setBond(ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"}); },
                         [] { return setBond(ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1"}); });
    });
}

// A bond change from bond0 running, its retry made plainly.
ylib_testing::Sweep bondChange(AsStatus as)
{
    ylib_testing::Sweep s = bondSweep(
        true, [as] { return setBond(ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1", "eth2"}, as); },
        [] { return setBond(ZELK_NET_LINKAGGR_NONE, {}); });
    s.retry = [] { return setBond(ZELK_NET_LINKAGGR_ALB, {"eth0", "eth1", "eth2"}); };
    return s;
}

TEST(LinkAggrKillSweep, RemoveKilledAnywhereEndsAsAnUnbrokenRun)
{
    sweepBond([] {
        return bondSweep(true, [] { return setBond(ZELK_NET_LINKAGGR_NONE, {}); },
                         [] { return setBond(ZELK_NET_LINKAGGR_ALB, {"eth1", "eth2"}); });
    });
}

// The bond's file writer and its undo called on their own, not by a bond
// change: the files alone, from ports with their own address settings.
TEST(LinkAggrKillSweep, EachFileWriterKilledAnywhereEndsAsAnUnbrokenRun)
{
    auto bond = [](int mode, const std::vector<const char *> &slaves) {
        ZELKNETLINKAGGR a{};
        std::snprintf(a.szName, sizeof a.szName, "bond0");
        a.mode = mode;
        for (const char *slave : slaves)
            ZELKNetLinkAggrOptSlaveAdd(&a, slave);
        return a;
    };
    auto write = [&](int mode, const std::vector<const char *> &slaves) {
        const ZELKNETLINKAGGR a = bond(mode, slaves);
        return status(ZELKNetLinkAggrIfcfgWrite(&a) == 0);
    };
    auto undo = [&](const std::vector<const char *> &slaves) {
        const ZELKNETLINKAGGR a = bond(ZELK_NET_LINKAGGR_ACTIVE_BACKUP, slaves);
        return status(ZELKNetLinkAggrConfDel(&a) == 0);
    };
    struct Case {
        const char *name;
        bool written;  // the bond's files are there before
        std::function<int()> operation, followUp;
    };
    // The retry of a write that ended must keep the address settings the
    // bond took from eth0; the retry of an undo that ended fails, its bond
    // file gone, and changes nothing.
    const Case cases[] = {
        {"write", false, [&] { return write(ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"}); },
         [&] { return undo({"eth0", "eth1"}); }},
        {"undo", true, [&] { return undo({"eth0", "eth1"}); },
         [&] { return write(ZELK_NET_LINKAGGR_ALB, {"eth1", "eth2"}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::removeTree(kScripts);
        writeFile(kScripts + "/ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\n"
                                            "NETMASK=255.255.255.0\nONBOOT=yes\n");
        writeFile(kScripts + "/ifcfg-eth1", "DEVICE=eth1\nBOOTPROTO=dhcp\nONBOOT=yes\n");
        writeFile(kScripts + "/ifcfg-eth2", "DEVICE=eth2\nBOOTPROTO=dhcp\nONBOOT=yes\n", 0600);
        if (c.written) {
            ASSERT_EQ(write(ZELK_NET_LINKAGGR_ACTIVE_BACKUP, {"eth0", "eth1"}), 0);
        }
        ylib_testing::Sweep s;
        s.folders = {kScripts};
        s.operation = c.operation;
        s.followUp = c.followUp;
        const ylib_testing::Result r = sweep(s);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

// ---- PPPoE: two keys of "pppoe.conf" and the secrets file ----

ylib_testing::Sweep pppoeSettings(AsStatus as)
{
    writeFile(ZELK_PPPOE_CONF, "ETH=eth1\nUSER=old\nDEFAULTROUTE=yes\n");
    writeFile(ZELK_PPPOE_SECRETS, "old\t*\t\"oldpass\"\n", 0600);
    auto set = [](AsStatus to, const char *eth, const char *user, const char *pass) {
        ZELKPPPOECONF c{};
        std::snprintf(c.szEth, sizeof c.szEth, "%s", eth);
        std::snprintf(c.szUser, sizeof c.szUser, "%s", user);
        std::snprintf(c.szPass, sizeof c.szPass, "%s", pass);
        YLIBCErrorSetCode(0);
        return to(ZELKServicePPPoEConfSet(&c) == 0);
    };
    ylib_testing::Sweep s;
    s.folders = {"/etc/ppp"};
    s.operation = [=] { return set(as, "eth0", "user#1@isp", "new pass"); };
    s.retry = [=] { return set(status, "eth0", "user#1@isp", "new pass"); };
    s.followUp = [=] { return set(status, "eth1", "other@isp", "third"); };
    return s;
}

// ---- Time: the NTP settings and the time zone ----

ylib_testing::Sweep ntpSettings(AsStatus as = status)
{
    ylib_testing::installRcScripts({"S23ntpd.sh"});
    writeFile(ZELK_NTP_CONF, "# time service\ndriftfile /var/lib/ntp/ntp.drift\n"
                             "server old.example.org iburst\nrestrict 127.0.0.1\n"
                             "restrict old.example.org\n",
              0640);
    writeFile(YLIB_INFO_CONF, "hostname=\"box\"\nrun_ntp_client=\"no\"\n");
    auto set = [](int client, const char *server, int runServer) {
        ZELKNTPINFO info{};
        info.blClient = client;
        info.blServer = runServer;
        std::snprintf(info.szServer, sizeof info.szServer, "%s", server);
        YLIBCErrorSetCode(0);
        return ZELKNtpSetEx(&info) == 1;
    };
    ylib_testing::Sweep s;
    s.folders = {"/etc"};
    s.operation = [=] { return as(set(1, "time.example.com", 0)); };
    s.retry = [=] { return status(set(1, "time.example.com", 0)); };
    s.followUp = [=] { return status(set(0, "", 1)); };
    return s;
}

// Two zones to switch between, the board on UTC; a sweep of the switch to
// New York, followed by one to Taipei.
ylib_testing::Sweep zoneSwitch(AsStatus as)
{
    for (const char *zone : {"America/New_York", "Asia/Taipei"})
        writeFile(ZELK_ZONE_DIR + std::string(zone),
                  readFile(std::string("/usr/share/zoneinfo/") + zone));
    writeFile(ZELK_ZONE_LIST, "America/New_York=EST5EDT\nAsia/Taipei=CST-8\n");
    writeFile(YLIB_INFO_CONF, "timezone=\"UTC\"\n");
    writeFile(ZELK_TZ_FILE, "UTC0\n");
    writeFile(ZELK_CLOCK_FILE, "ZONE=Timezone/UTC\nUTC=false\nARC=false\n");
    // The host's own is a link into its zone files.
    unlink(ZELK_LOCALTIME);
    writeFile(ZELK_LOCALTIME, readFile("/usr/share/zoneinfo/Etc/UTC"));
    ylib_testing::Sweep s;
    s.folders = {"/etc"};
    s.operation = [as] {
        YLIBCErrorSetCode(0);
        return as(ZELKZoneSet("America/New_York", 1) == 1);
    };
    s.followUp = [] { return status(ZELKZoneSet("Asia/Taipei", 0) == 1); };
    return s;
}

// ---- The resolver: the static server, the mode and the live file ----

ylib_testing::Sweep dnsStatic(AsStatus as)
{
    ylib_testing::installRcScripts({"S13zelkrelayd.sh", "S09DDNS.sh"});
    writeFile(YLIB_INFO_CONF, "dns_mode=\"auto\"\n");
    writeFile(ZELK_NET_RESOLV_CONF, "nameserver\t10.0.0.1\n", 0600);
    ylib_testing::Sweep s;
    s.folders = {"/etc"};
    s.operation = [as] {
        YLIBCErrorSetCode(0);
        return as(ZELKNetDnsSet("192.168.1.53") == 0);
    };
    s.retry = [] { return status(ZELKNetDnsSet("192.168.1.53") == 0); };
    s.followUp = [] { return status(ZELKNetDnsSet("fe80::1") == 0); };
    return s;
}

// ---- Folders made: a service description installed, a work folder ----

struct FolderCase {
    const char *name;
    std::string folder;
    std::function<bool()> make, followUp;
    std::vector<ylib_testing::FaultKind> faults;  // what a fault sweep fails
};

std::vector<FolderCase> folderMakers()
{
    writeFile("/tmp/pkg/web.sc", "[web]\nport=80\n");
    writeFile("/tmp/pkg/db.sc", "[db]\nport=3306\n");
    std::vector<ylib_testing::FaultKind> install = ylib_testing::defaultFaults();
    install.push_back({.call = "mkdir", .error = ENOSPC});
    return {
        // "/usr/local/etc/services.d" made, then the file copied into it.
        {"service description", "/usr/local/etc",
         [] { return ZELKServiceConfInstall("/tmp/pkg/web.sc", ZELK_SERVICE_CONF_PLACE_LOCAL) == 0; },
         [] { return ZELKServiceConfInstall("/tmp/pkg/db.sc", ZELK_SERVICE_CONF_PLACE_LOCAL) == 0; },
         install},
        // Three missing folders, each made below the one before.
        {"backup folder", "/volume1",
         [] { return ZELKBkpPrepareDir("/volume1/@tmp/bkp/one") == 0; },
         [] { return ZELKBkpPrepareDir("/volume1/@tmp/bkp/two") == 0; },
         {{.call = "mkdir", .error = ENOSPC}}},
    };
}

TEST(FolderMakerKillSweep, EachKilledAnywhereEndsAsAnUnbrokenRun)
{
    for (const FolderCase &c : folderMakers()) {
        SCOPED_TRACE(c.name);
        makeDir(c.folder);
        const ylib_testing::Result r =
            sweep(caseSweep({c.name, nullptr, c.make, c.followUp}, {c.folder}), ylib_testing::defaultKinds());
        EXPECT_EQ(r.differences, "");
        // Each folder made is a point: several wherever the build sweeps
        // every one.
        EXPECT_GT(r.points, ylib_testing::defaultMaxPoints() == 0 ? 1u : 0u);
    }
}

// A folder that cannot be made, or the description that cannot be written
// into it: the change fails with its error or is whole, and the retry
// makes what is missing.
TEST(FolderMakerFaultSweep, EachWithAFolderOrFileFailingFailsOrIsWhole)
{
    ylib_testing::skipPauses();
    for (const FolderCase &c : folderMakers()) {
        SCOPED_TRACE(c.name);
        makeDir(c.folder);
        ylib_testing::Sweep s = caseSweep({c.name, nullptr, c.make, c.followUp}, {c.folder}, ylib_testing::reported);
        s.maxPoints = 2;
        const ylib_testing::Result r = ylib_testing::runFaultSweepTimed(s, c.faults);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

// ---- The network-backup server: its allowed users and their secrets ----

ylib_testing::Sweep netBackupRename(AsStatus as)
{
    writeFile(ZELK_RSYNCD_SECRETS, "rsync:old\n", 0640);
    writeFile(ZELK_RSYNCD_CONF, "auth users = rsync,admin\nsecrets file = /etc/rsyncd.secrets\n");
    ylib_testing::Sweep s;
    s.folders = {"/etc"};
    s.operation = [as] {
        YLIBCErrorSetCode(0);
        return as(ZELKNetBackupSetServerPasswd("rsync", "root", "new", ZELK_NETBKP_MODIFY) == 0);
    };
    s.retry = [] {
        return status(ZELKNetBackupSetServerPasswd("rsync", "root", "new", ZELK_NETBKP_MODIFY) == 0);
    };
    s.followUp = [] {
        return status(ZELKNetBackupSetServerPasswd(nullptr, "backup1", "third", ZELK_NETBKP_ADD) == 0);
    };
    return s;
}

// ---- The auto-block list ----

// Block times are the clock's: each record's first four bytes.
ylib_testing::State blockTimesMasked(ylib_testing::State st)
{
    const auto it = st.find(ZELK_AUTOBLOCK_FILE);
    if (it != st.end())
        for (std::size_t at = 0; at + sizeof(ZELKAUTOBLOCKREC) <= it->second.body.size();
             at += sizeof(ZELKAUTOBLOCKREC))
            it->second.body.replace(at, sizeof(uint32_t), sizeof(uint32_t), '\0');
    return st;
}

ylib_testing::Sweep autoBlockAdd(AsStatus as = status)
{
    writeFile(YLIB_INFO_CONF, "autoblock_attempts=\"10\"\nautoblock_attempt_min=\"5\"\n"
                              "autoblock_expriedday=\"1\"\nlanguage=\"enu\"\n");
    ylib_testing::Setup setup;
    setup.syncedFilter = "AutoBlockAdd=\"\"\n";
    ylib_testing::installNotifyStandins(setup);
    EXPECT_EQ(ZELKAutoBlockIPAdd("10.0.0.1"), 0);
    EXPECT_EQ(ZELKAutoBlockIPAdd("10.0.0.2"), 0);
    ylib_testing::Sweep s = caseSweep(
        {"auto-block", nullptr, [] { return ZELKAutoBlockIPAdd("192.0.2.7") == 0; },
         [] { return ZELKAutoBlockIPAdd("10.0.0.1") == 0; }},
        {"/etc"}, as);
    s.comparable = blockTimesMasked;
    return s;
}

// ---- Each change of several files killed anywhere, and with any write, sync or rename failing ----

// A change as both sweeps run it: killed anywhere, it ends as an unbroken
// run once retried and followed by the next change; with one write, sync
// or rename failing (at a few points of each kind, the first and the last
// among them), it fails with its error or is whole, and the retry and
// the next change end as an unbroken run.
struct ServiceChange {
    const char *name;
    // The sweep, its operation reporting through `as`; the retry and the
    // follow-up report plainly.
    ylib_testing::Sweep (*sweep)(AsStatus as);
    unsigned faultPoints;
    // A bond change: run in a system of its own (BondSystem), and killed
    // with each helper alone too.
    bool bond = false;
};

void PrintTo(const ServiceChange &c, std::ostream *out) { *out << c.name; }

const ServiceChange kServiceChanges[] = {
    // Either file failing fails the change with its error; the file
    // written before it may hold the new settings already (each is
    // replaced whole on its own), and the retry brings the other.
    {"PppoeSettings", pppoeSettings, 4},
    // The mode in zelkinfo.conf and the resolver's file: a failure in
    // either is reported, the one written before it may be new already,
    // and the retry finishes both.
    // A failure in any of the switch's four files (the zone file,
    // zelkinfo.conf, "/etc/TZ", the clock file): the switch fails with its
    // error or has switched all four, and the retry finishes.
    {"ZoneSwitch", zoneSwitch, 5},
    {"DnsStaticServer", dnsStatic, 2},
    // The allowed users and the secrets file: a failure in either is
    // reported, the other may hold the new name already, and the retry
    // renames the user in both.
    {"NetBackupUserRename", netBackupRename, 2},
    // Among the bond's and its ports' files, at the first and the last
    // point of each kind: a bond change runs the network's stop and start.
    {"BondChange", bondChange, 2, true},
    // The server in ntp.conf and the switches in zelkinfo.conf: a failure
    // in either fails the settings with its error, and the retry finishes
    // both.
    {"NtpSettings", ntpSettings, 2},
    // A write, sync or rename of the list failing: the address is blocked
    // whole, or the add fails with its error and the retry blocks it.
    {"AutoBlockAdd", autoBlockAdd, 2},
};

class ServiceChangeSweep : public testing::TestWithParam<ServiceChange> {};

TEST_P(ServiceChangeSweep, KilledAnywhereEndsAsAnUnbrokenRun)
{
    const ServiceChange &c = GetParam();
    if (c.bond) {
        sweepBond([&c] { return c.sweep(status); });
        return;
    }
    const ylib_testing::Result r = sweep(c.sweep(status));
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST_P(ServiceChangeSweep, WithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    const ServiceChange &c = GetParam();
    std::optional<BondSystem> system;
    if (c.bond) system.emplace();
    const ylib_testing::Result r = faultSweep(c.sweep(ylib_testing::reported), c.faultPoints);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ServiceChangeSweep, testing::ValuesIn(kServiceChanges),
                         [](const testing::TestParamInfo<ServiceChange> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
