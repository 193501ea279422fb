// The callers of the named locks against another process that holds a
// conflicting lock and never lets go: each operation gives up after its own
// time-out with 0x0400, never waits inside flock(), and leaves the stores as
// they were.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/lock_holder.h"
#include "testing/support/share_volumes.h"
#include "testing/support/shared_path_cases.h"
#include "testing/support/shares.h"
#include "testing/support/standin.h"
#include "testing/support/standin_devices.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_mresult.h"
#include "zelk_group.h"
#include "zelk_service.h"
#include "zelk_share.h"
#include "zelk_space.h"
#include "zelk_time.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;
namespace standin = ylib_testing::standin;

// Every file an operation of the table could change.
const char *const kStores[] = {
    "/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf", "/usr/zelk/etc/private/smbpasswd",
    "/etc/zelkappprivilege.conf", "/etc/group", "/etc/group_desc", ZELK_SMB_CONF,
    ZELK_SMB_CONF ".bak", "/usr/zelk/etc/share_right.map", "/etc/zelkinfo.conf",
    "/tmp/space/space_mapping.xml", "/etc/TZ", "/etc/sysconfig/clock"};

std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> files;
    for (const char *path : kStores) {
        struct stat st {};
        files[path] = lstat(path, &st) != 0 ? "<absent>"
                                            : std::to_string(st.st_mode) + ":" + readFile(path);
    }
    for (const char *folder : {"/volume1/music", "/volume1/video", "/var/services/homes/carol"}) {
        struct stat st {};
        files[folder] = lstat(folder, &st) == 0 ? "<there>" : "<absent>";
    }
    return files;
}

// The operation's result with the error code it left, kept across the
// release of what the call was handed.
long keepingCode(long result, const std::function<void()> &release)
{
    const int code = YLIBCErrorGetCode();
    release();
    YLIBCErrorSetCode(code);
    return result;
}

long userBatch()
{
    PZELKUSER u = nullptr;
    if (ZELKUserAlloc(&u, "carol", "secret", 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, nullptr, nullptr,
                      -1, 0, nullptr) != 0)
        return -2;
    const char *oldName[] = {nullptr};
    PYLIBMRESULT r = YLIBCMResultAlloc();
    return keepingCode(ZELKUserSetMulti(oldName, &u, 1, &r), [&] {
        YLIBCMResultFree(r);
        ZELKUserFree(u);
    });
}

long privilegeChange()
{
    PYLIBSZLIST list = YLIBCSzListAlloc(256);
    if (list == nullptr || YLIBCSzListPush(&list, "ftp") < 0)
        return -2;
    const char *names[] = {"alice"};
    const PYLIBSZLIST lists[] = {list};
    return keepingCode(ZELKUserPrivilegeSet(names, lists, 1), [&] { YLIBCSzListFree(list); });
}

long groupCreate()
{
    PZELKGROUP g = nullptr;
    const char *members[] = {"alice", nullptr};
    if (ZELKGroupAlloc2(&g, "team", 0xFFFFFFFFu, members) != 0)
        return -2;
    return keepingCode(ZELKGroupSet(nullptr, g), [&] { ZELKGroupFree(g); });
}

long userRead()
{
    PZELKUSER u = nullptr;
    return keepingCode(ZELKUserGet("alice", &u), [&] { ZELKUserFree(u); });
}

long domainEdit()
{
    char domain[] = "WORKGROUP", user[] = "", password[] = "";
    ZELKWINJOIN leave{};
    leave.mode = 0;
    leave.szDomain = domain;
    leave.szUser = user;
    leave.szPasswd = password;
    return ErrWINISmbConfModify1(&leave, 0, 0);
}

long shareCreate()
{
    const shares::ShareSpec spec{.name = "music", .path = "/volume1/music"};
    ZELKSHARE t = spec.templ();
    return ZELKShareSet(nullptr, &t, nullptr);
}

long shareDelete()
{
    const char *names[] = {"video"};
    PYLIBMRESULT r = YLIBCMResultAlloc();
    return keepingCode(ZELKShareDelete(names, 1, 1, &r), [&] { YLIBCMResultFree(r); });
}

long shareRead()
{
    PZELKSHARE share = nullptr;
    return keepingCode(ZELKShareGet("video", &share), [&] { ZELKShareFree(share); });
}

long shareList()
{
    PYLIBSZLIST list = YLIBCSzListAlloc(256);
    return keepingCode(ZELKShareEnum(&list, ZELK_SHARE_KIND_ALL), [&] { YLIBCSzListFree(list); });
}

struct Row {
    const char *what;
    uint32_t held;                // what the other process holds
    std::function<long()> call;   // the operation
    long failed;                  // what it answers without the lock
    int seconds;                  // its time-out
};

TEST(NamedLockCallers, EachGivesUpAfterItsTimeOutWhileAnotherProcessKeepsTheLock)
{
    shares::ShareVolumes volumes;
    shares::writeShareAccounts({"alice"});
    shares::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
                         "[video]\n\tpath=/volume1/video\n\tftp write only=yes\n");
    makeDir("/volume1/video", 0777);
    makeDir("/var/services/homes");
    makeDir(ZELK_PRIVATE_DIR);
    // A join's backup that the restore would put back.
    writeFile(ZELK_SMB_CONF ".bak", "[global]\n\tworkgroup=OLD\n");
    writeFile("/etc/zelkinfo.conf",
              "codepage=\"utf8\"\nrunsamba=\"yes\"\ntimezone=\"Amsterdam\"\n");
    ASSERT_EQ(shares::sambaPaths(),
              (std::map<std::string, std::string>{{"video", "/volume1/video"}}));

    constexpr uint32_t SH = YLIB_LOCK_SH, EX = YLIB_LOCK_EX;
    const Row rows[] = {
        {"user batch", YLIB_LOCK_PW | SH, userBatch, -1, 5},
        {"privilege change", YLIB_LOCK_SMB | SH, privilegeChange, -1, 5},
        {"group change", YLIB_LOCK_GR | SH, groupCreate, -1, 5},
        {"user read", YLIB_LOCK_PW | EX, userRead, -1, 5},
        {"domain admin groups", YLIB_LOCK_SMB | SH,
         [] { return long{ZELKGroupAddDomainAdminGroup()}; }, -1, 10},
        {"domain section edit", YLIB_LOCK_SMB | SH, domainEdit, -1, 10},
        {"join restore", YLIB_LOCK_SMB | SH, [] { return long{WINIRestoreFiles()}; }, -1, 10},
        {"file service switch", YLIB_LOCK_ZELKINFO | EX,
         [] { return long{BlZELKWinSambaEnabled()}; }, 0, 10},
        {"share creation", YLIB_LOCK_SMB | SH, shareCreate, -1, 5},
        {"share deletion", YLIB_LOCK_SMB | SH, shareDelete, -1, 5},
        {"share read", YLIB_LOCK_SMB | EX, shareRead, -1, 5},
        {"share listing", YLIB_LOCK_SMB | EX, shareList, -1, 5},
        {"write-only shares step", YLIB_LOCK_SMB | SH,
         [] { return long{UpdateConvertFTPWriteOnly()}; }, -1, 5},
        {"space map", YLIB_LOCK_SPACE | SH,
         [] { return long{SpaceMapFilesWrite(nullptr, nullptr)}; }, -1, 50},
        {"system key", YLIB_LOCK_ZELKINFO | SH,
         [] { return long{YLIBCINFOSetKeyValue("hostname", "box")}; }, -1, 5},
        {"time zone", YLIB_LOCK_ZELKINFO | SH, [] { return long{ZELKZoneSet("London", 0)}; }, -1,
         5},
        {"service control", YLIB_LOCK_SRVMGR | SH,
         [] { return long{YLIBNetService(ZELK_SERVICE_CRON, ZELK_SERVICE_RELOAD, nullptr)}; }, -1,
         5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        LockHolder holder(row.held | YLIB_LOCK_NB, false);
        ASSERT_TRUE(holder.held());
        const auto before = snapshot();
        standin::clearTrace();
        ChildEnd end;
        {
            // The lock's pauses return at once and the trace keeps the time
            // each was given; a request that waits inside flock() never
            // returns and is killed at the deadline.
            standin::TimedWaitsSkipped noWait;
            end = endsWithin(row.call, std::chrono::seconds(row.seconds + 1));
        }
        holder.Kill();
        ASSERT_TRUE(end.finished) << "still waiting for the lock";
        EXPECT_EQ(end.result, row.failed);
        EXPECT_EQ(end.code, 0x0400u) << std::hex << end.code;
        const unsigned long long waitedUs = standin::tracedTimedWaits().totalUs;
        EXPECT_GE(waitedUs, row.seconds * 1'000'000ull);
        EXPECT_LT(waitedUs, (row.seconds + 1) * 1'000'000ull);
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
