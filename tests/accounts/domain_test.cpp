// The Windows domain as the account code sees it through the Samba tools:
// the domain user and group lists and their builder, the refreshes of the
// user and group databases, the stored credential, the SID and the
// administrator groups, and the small files the tools leave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "testing/preload/control.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_domain.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_group.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;
using Lines = std::vector<std::string>;

const char kBuilderResult[] = "/tmp/builder.result";

// A member of CORP with the file service on. security "ads" or "domain".
void writeDomainConf(const std::string &security, const std::string &passwordServer)
{
    std::string conf = "[global]\nsecurity = " + security +
                       "\nrealm = CORP.EXAMPLE\nworkgroup = CORP\n";
    if (!passwordServer.empty())
        conf += "password server = " + passwordServer + "\n";
    writeFile("/usr/zelk/etc/smb.conf", conf);
    makeDir(ZELK_PRIVATE_DIR);
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
}

// The local accounts the databases are built from.
void writeBaseAccounts()
{
    writeAccountFiles(baseAccountFiles());
    writeFile("/etc/group", "#$_@GID__INDEX@_$70000$\n"
                            "users:x:100:admin,guest\n"
                            "administrators:x:101:admin\n");
    writeFile("/etc/group_desc", "");
}

// What one call gave in the calling process and, when it started a list
// builder, in the builder, which returns into the same code once its list
// is in place.
struct Outcome {
    int caller = -2;
    std::optional<int> builder;
};

// Runs call in a child process that ends after it (as the library's own
// callers would), and waits for a builder's result when one is expected.
Outcome callWithBuilder(const std::function<int()> &call, bool builderExpected = true)
{
    unlink(kBuilderResult);
    Outcome out;
    // The builder's tools wait until the caller is done, so the two never
    // race for the list or the database.
    ylib_testing::holdDomainTools(true);
    // Results -1, 0 and 1 travel as exit statuses 0, 1 and 2.
    out.caller = inChild([&] {
                     const pid_t me = getpid();
                     const int r = call();
                     if (getpid() != me) {
                         const std::string tmp = std::string(kBuilderResult) + ".tmp";
                         writeFile(tmp, std::to_string(r));
                         rename(tmp.c_str(), kBuilderResult);
                     }
                     return r + 1;
                 }) -
                 1;
    ylib_testing::holdDomainTools(false);
    if (!builderExpected)
        return out;
    // The builder is no child of ours: watch for its result, with a margin
    // no loaded machine reaches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(kBuilderResult, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (access(kBuilderResult, F_OK) == 0)
        out.builder = std::stoi(readFile(kBuilderResult));
    return out;
}

// The arguments of every call of one stand-in, one text per call.
Lines callTexts(const std::string &program)
{
    Lines out;
    for (const auto &call : recordedCalls()) {
        if (call.program != program)
            continue;
        std::string text;
        for (const auto &a : call.args)
            text += (text.empty() ? "" : " ") + a;
        out.push_back(text);
    }
    return out;
}

// net's list calls (not "getauthuser").
Lines netListCalls()
{
    Lines out;
    for (const auto &c : callTexts(ZELK_NET_TOOL))
        if (c != "getauthuser")
            out.push_back(c);
    return out;
}

std::string joined(const Lines &lines)
{
    std::string text;
    for (const auto &l : lines)
        text += l + "\n";
    return text;
}

// Files the builder leaves in the private folder besides the lists.
Lines leftoverTemporaries()
{
    Lines out;
    for (const auto &e : std::filesystem::directory_iterator(ZELK_PRIVATE_DIR))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            out.push_back(e.path().string());
    return out;
}

TEST(DomainListBuilder, ARunningBuildIsLeftAloneAndAStalePidFileIsReplaced)
{
    writeDomainConf("domain", "10.0.0.5");
    DomainTools tools;
    tools.credentialStored = false;
    ylib_testing::installDomainTools(tools);
    SyslogCapture log;

    // Our own pid: a build under way. Nothing starts.
    writeFile(ZELK_DOMAIN_GROUP_PID, std::to_string(getpid()) + "\n");
    EXPECT_EQ(callWithBuilder([] { return ZELKWinGetDomainUG(ZELK_DOMAIN_LIST_GROUP); }, false)
                  .caller,
              0);
    EXPECT_TRUE(recordedCalls().empty());
    EXPECT_FALSE(targetExists(ZELK_DOMAIN_GROUP));
    EXPECT_EQ(readFile(ZELK_DOMAIN_GROUP_PID), std::to_string(getpid()) + "\n");
    EXPECT_FALSE(log.waitFor("starts building", std::chrono::milliseconds(500)));

    // A pid file whose process is gone, or anything but a regular file, is
    // stale: it is removed and the build runs (never through the link).
    writeFile("/etc/victim", "kept\n");
    const struct {
        const char *what;
        std::function<void()> make;
    } stale[] = {
        {"dead pid", [] { writeFile(ZELK_DOMAIN_GROUP_PID, std::to_string(endedPid()) + "\n"); }},
        {"no pid", [] { writeFile(ZELK_DOMAIN_GROUP_PID, "\n"); }},
        {"link", [] {
             unlink(ZELK_DOMAIN_GROUP_PID);
             symlink("/etc/victim", ZELK_DOMAIN_GROUP_PID);
         }},
    };
    for (const auto &c : stale) {
        SCOPED_TRACE(c.what);
        unlink(ZELK_DOMAIN_GROUP);
        c.make();
        const Outcome r = callWithBuilder([] { return ZELKWinGetDomainUG(ZELK_DOMAIN_LIST_GROUP); });
        EXPECT_EQ(r.caller, 0);
        EXPECT_EQ(r.builder, 0);
        EXPECT_EQ(readFile(ZELK_DOMAIN_GROUP), joined(tools.groups));
        EXPECT_FALSE(targetExists(ZELK_DOMAIN_GROUP_PID));
        EXPECT_TRUE(leftoverTemporaries().empty());
    }
    EXPECT_EQ(readFile("/etc/victim"), "kept\n");
    EXPECT_EQ(callWithBuilder([] { return ZELKWinGetDomainUG(2); }, false).caller, -1);
}

TEST(DomainListBuilder, NetAsksTheConfiguredOrKnownControllersFirstWithTheStoredCredential)
{
    const struct {
        const char *security;
        const char *passwordServer;
        const char *pdcFile;  // "pdc_ip"; nullptr: none
        bool credential;
        Lines netCalls;
        Lines checks;
    } cases[] = {
        {"ads", "10.0.0.5:389,*", nullptr, true,
         {"ads group -S 10.0.0.5 -U administrator"}, {"ok"}},
        {"ads", "10.0.0.5", nullptr, false, {"ads group -S 10.0.0.5 -P"}, {"none"}},
        // No server named: the domain finds its own controller.
        {"ads", "", nullptr, true, {"ads group -U administrator"}, {"ok"}},
        {"domain", "", "10.0.0.7:445\n", true,
         {"rpc group -S 10.0.0.7 -U administrator"}, {"ok"}},
        {"domain", "*", "10.0.0.7\n", false, {"rpc group -S 10.0.0.7 -P"}, {"none"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.security) + " [" + c.passwordServer + "]");
        unlink(ZELK_DOMAIN_GROUP);
        unlink(ZELK_PDC_IP_FILE);
        std::filesystem::remove_all(ZELK_STANDIN_CALLS);
        writeDomainConf(c.security, c.passwordServer);
        if (c.pdcFile != nullptr)
            writeFile(ZELK_PDC_IP_FILE, c.pdcFile);
        DomainTools tools;
        tools.credentialStored = c.credential;
        ylib_testing::installDomainTools(tools);
        unlink((std::string(ZELK_STANDIN_DIR) + "/domain/net.checks").c_str());

        const Outcome r = callWithBuilder([] { return ZELKWinGetDomainUG(ZELK_DOMAIN_LIST_GROUP); });
        EXPECT_EQ(r.builder, 0);
        EXPECT_EQ(netListCalls(), c.netCalls);
        EXPECT_EQ(ylib_testing::netPasswordChecks(), c.checks);
        EXPECT_TRUE(callTexts(ZELK_WBINFO_TOOL).empty());
        EXPECT_EQ(readFile(ZELK_DOMAIN_GROUP), joined(tools.groups));
    }
}

TEST(DomainListBuilder, TheDomainServiceListsWhenNetCannotAndItsWarningsStayOut)
{
    writeDomainConf("ads", "10.0.0.5");
    DomainTools tools;
    tools.netLists = false;
    tools.wbinfoWarns = true;
    ylib_testing::installDomainTools(tools);
    const Outcome r = callWithBuilder([] { return ZELKWinGetDomainUG(ZELK_DOMAIN_LIST_USER); });
    EXPECT_EQ(r.builder, 0);
    // Both ways of net were tried before the domain service.
    EXPECT_EQ(netListCalls(), (Lines{"ads user -S 10.0.0.5 -U administrator",
                                     "ads user -S 10.0.0.5 -P"}));
    EXPECT_EQ(callTexts(ZELK_WBINFO_TOOL), Lines{"--domain=CORP -u"});
    EXPECT_EQ(readFile(ZELK_DOMAIN_USER), joined(tools.users));
    EXPECT_TRUE(leftoverTemporaries().empty());
}

TEST(DomainListBuilder, AnEmptyAnswerKeepsTheOldListAndTheRefreshUsesIt)
{
    writeBaseAccounts();
    writeDomainConf("domain", "10.0.0.5");
    DomainTools tools;
    tools.groups.clear();
    ylib_testing::installDomainTools(tools);
    writeFile(ZELK_DOMAIN_GROUP, "CORP\\Old Group:1200\n");
    SyslogCapture log;

    const Outcome built = callWithBuilder([] { return ZELKWinGetDomainUG(ZELK_DOMAIN_LIST_GROUP); });
    EXPECT_EQ(built.builder, -1);
    EXPECT_EQ(readFile(ZELK_DOMAIN_GROUP), "CORP\\Old Group:1200\n");
    EXPECT_FALSE(targetExists(ZELK_DOMAIN_GROUP_PID));
    EXPECT_TRUE(leftoverTemporaries().empty());
    EXPECT_TRUE(log.waitFor("get empty list"));

    // The forced refresh rebuilds from the old list in the caller and keeps
    // it in the builder.
    const Outcome refresh = callWithBuilder([] { return ZELKGroupDBDomainRebuild(1); });
    EXPECT_EQ(refresh.caller, 1);
    EXPECT_EQ(refresh.builder, 0);
    EXPECT_TRUE(log.waitFor("ZELKWinGetDomainUG(domain group) failed, using old data"));
    PYLIBSZLIST names = YLIBCSzListAlloc(512);
    ASSERT_EQ(ZELKGroupEnum(&names, ZELK_USER_TYPE_DOMAIN), 1);
    EXPECT_EQ(listItems(names), Lines{"CORP\\Old Group"});
    YLIBCSzListFree(names);
}

TEST(DomainGroupRefresh, DomainGroupsLandByNameAndOnlyAChangeOrAForceRebuilds)
{
    writeBaseAccounts();
    writeDomainConf("domain", "10.0.0.5");
    DomainTools tools;
    ylib_testing::installDomainTools(tools);

    // No list yet: the caller has nothing to load, the builder loads the new one.
    Outcome r = callWithBuilder([] { return ZELKGroupDBDomainRebuild(1); });
    EXPECT_EQ(r.caller, 0);
    EXPECT_EQ(r.builder, 1);

    PZELKGROUPDB db = ZELKGroupDBOpen();
    ASSERT_NE(db, nullptr);
    std::vector<std::tuple<std::string, uint32_t, int>> found;
    YLIBCBdbCursorSetType(db->pGRPName, YLIB_BDB_CURSOR_FIRST);
    PZELKGROUP g = nullptr;
    while (ZELKGroupDBGetByCursor(db, &g, ZELK_USER_TYPE_DOMAIN, 0) == 0)
        found.emplace_back(g->szName, g->gid, g->type);
    // The record is reused from call to call and stays the caller's.
    ZELKGroupFree(g);
    ZELKGroupDBClose(db);
    EXPECT_EQ(found, (std::vector<std::tuple<std::string, uint32_t, int>>{
                         {"CORP\\Domain Users", UINT32_MAX, ZELK_USER_TYPE_DOMAIN},
                         {"CORP\\Sales Team", UINT32_MAX, ZELK_USER_TYPE_DOMAIN}}));
    PYLIBSZLIST names = YLIBCSzListAlloc(512);
    ASSERT_EQ(ZELKGroupEnum(&names, ZELK_USER_TYPE_DOMAIN), 2);
    EXPECT_EQ(listItems(names), (Lines{"CORP\\Domain Users", "CORP\\Sales Team"}));
    YLIBCSzListFree(names);

    // A fresh list the database already holds: nothing runs.
    const size_t calls = recordedCalls().size();
    EXPECT_EQ(callWithBuilder([] { return ZELKGroupDBDomainRebuild(0); }, false).caller, 0);
    EXPECT_EQ(recordedCalls().size(), calls);

    // A list that changed since it was loaded is loaded.
    writeFile(ZELK_DOMAIN_GROUP, "CORP\\Domain Users:513\n");
    const time_t now = time(nullptr);
    struct utimbuf later {now + 100, now + 100};
    ASSERT_EQ(utime(ZELK_DOMAIN_GROUP, &later), 0);
    // Dated in the future: not fresh either, so a build runs too.
    r = callWithBuilder([] { return ZELKGroupDBDomainRebuild(0); });
    EXPECT_EQ(r.caller, 1);
    EXPECT_EQ(r.builder, 1);

    // Forced: both rebuild.
    r = callWithBuilder([] { return ZELKGroupDBDomainRebuild(1); });
    EXPECT_EQ(r.caller, 1);
    EXPECT_EQ(r.builder, 1);
}

TEST(DomainUserRefresh, DomainUsersLandByNameAndAnUnchangedListRebuildsNothing)
{
    writeBaseAccounts();
    writeDomainConf("ads", "10.0.0.5");
    DomainTools tools;
    ylib_testing::installDomainTools(tools);
    writeFile(ZELK_DOMAIN_USER, "CORP\\alice:1103\n");

    Outcome r = callWithBuilder([] { return ZELKUserDBDomainRebuild(1); });
    EXPECT_EQ(r.caller, 1);
    EXPECT_EQ(r.builder, 1);
    PZELKUSERDB db = ZELKUserDBOpen();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(storedText(db->pPWDName, "CORP\\BOB"), "CORP\\bob:x:-1:-1:::");
    EXPECT_EQ(storedText(db->pPWDName, "CORP\\ALICE"), "CORP\\alice:x:-1:-1:::");
    ZELKUserDBClose(db);

    EXPECT_EQ(callWithBuilder([] { return ZELKUserDBDomainRebuild(0); }, false).caller, 0);
    // Written again in place within the second of the load, its time put
    // back: the change is loaded all the same.
    rewriteKeepingTime(ZELK_DOMAIN_USER, "CORP\\bob:", "CORP\\bub:", true);
    EXPECT_EQ(callWithBuilder([] { return ZELKUserDBDomainRebuild(0); }, false).caller, 1);
    db = ZELKUserDBOpen();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(storedText(db->pPWDName, "CORP\\BUB"), "CORP\\bub:x:-1:-1:::");
    ZELKUserDBClose(db);
    // No list and no way to build one: a failure, nothing to keep.
    unlink(ZELK_DOMAIN_USER);
    tools.netLists = tools.wbinfoLists = false;
    ylib_testing::installDomainTools(tools);
    r = callWithBuilder([] { return ZELKUserDBDomainRebuild(1); });
    EXPECT_EQ(r.caller, 0);  // not ready yet: nothing to load
    EXPECT_EQ(r.builder, -1);
}

TEST(DomainCredential, ThePasswordReachesNetOnlyOnItsStandardInputAndIsKeptNowhere)
{
    writeBaseAccounts();
    writeDomainConf("ads", "10.0.0.5,10.0.0.6");
    DomainTools tools;
    tools.password = "Secret1";
    tools.netLists = false;  // every way is tried
    ylib_testing::installDomainTools(tools);
    SyslogCapture log;

    char domain[129];
    char user[1025];
    char pass[1025];
    ASSERT_EQ(WINIGetAuthUser(domain, sizeof domain, user, sizeof user, pass, sizeof pass), 0);
    EXPECT_STREQ(domain, "CORP");
    EXPECT_STREQ(user, "administrator");
    EXPECT_STREQ(pass, "Secret1");
    // "Secret1" needs 8 bytes; a short buffer fails and is wiped.
    char shortPass[7] = "xxxxxx";
    EXPECT_EQ(WINIGetAuthUser(domain, sizeof domain, user, sizeof user, shortPass, sizeof shortPass),
              -1);
    EXPECT_EQ(std::string(shortPass, sizeof shortPass), std::string(sizeof shortPass, '\0'));
    EXPECT_TRUE(log.waitFor("pass buffer size not enough"));

    const Outcome r = callWithBuilder([] { return ZELKGroupDBDomainRebuild(1); });
    EXPECT_EQ(r.builder, 1);
    EXPECT_EQ(netListCalls(), (Lines{"ads group -S 10.0.0.5 -U administrator",
                                     "ads group -S 10.0.0.6 -U administrator",
                                     "ads group -S 10.0.0.5 -P", "ads group -S 10.0.0.6 -P"}));
    EXPECT_EQ(ylib_testing::netPasswordChecks(), (Lines{"ok", "ok", "none", "none"}));

    for (const auto &call : recordedCalls()) {
        for (const auto &a : call.args)
            EXPECT_EQ(a.find("Secret1"), std::string::npos) << call.program;
        EXPECT_EQ(call.input.find("Secret1"), std::string::npos) << call.program;
    }
    for (const auto &line : log.lines())
        EXPECT_EQ(line.find("Secret1"), std::string::npos) << line;
    Lines holders;
    // The checkout (sources and builds) may itself lie below one of these
    // folders: its files name the fixture password and are not the system's.
    const std::filesystem::path checkout = YLIB_SOURCE_DIR;
    for (const char *top : {"/tmp", "/usr/zelk", "/etc", "/var", "/run"}) {
        for (auto it = std::filesystem::recursive_directory_iterator(
                 top, std::filesystem::directory_options::skip_permission_denied);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const auto &e = *it;
            if (e.path() == checkout) {
                it.disable_recursion_pending();
                continue;
            }
            struct stat st {};
            // Device nodes bound in for the stand-ins pass for files: lstat decides.
            if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
                continue;
            if (readFile(e.path()).find("Secret1") != std::string::npos)
                holders.push_back(e.path());
        }
    }
    EXPECT_EQ(holders, Lines{ylib_testing::domainToolStore()});
    struct stat st {};
    ASSERT_EQ(stat(ylib_testing::domainToolStore().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(DomainAdminGroups, WithoutTheDomainServiceTheEnglishNamesElseTheNamesOfTheirSids)
{
    char buf[128];
    EXPECT_EQ(ZELKGroupGetDefaultDomainAdminGroup("CORP", buf, 44), 0);
    EXPECT_STREQ(buf, "@CORP\\Enterprise Admins,@CORP\\Domain Admins");
    EXPECT_EQ(ZELKGroupGetDefaultDomainAdminGroup("CORP", buf, 43), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_EQ(ZELKGroupGetDefaultDomainAdminGroup(nullptr, buf, 43), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    writeDomainConf("ads", "");
    ylib_testing::installDomainTools();
    writeFile(ZELK_WINBINDD_PID, "1\n");
    ASSERT_EQ(ZELKGroupGetDefaultDomainAdminGroup("CORP", buf, 44), 0) << std::hex
                                                                      << YLIBCErrorGetCode();
    EXPECT_STREQ(buf, "@CORP\\Domain Admins,@CORP\\Enterprise Admins");
    EXPECT_EQ(callTexts(ZELK_WBINFO_TOOL),
              (Lines{"-D CORP.EXAMPLE", "-s S-1-5-21-11-22-33-512", "-s S-1-5-21-11-22-33-519"}));
    EXPECT_EQ(ZELKGroupGetDefaultDomainAdminGroup("CORP", buf, 43), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);

    char sid[18];
    EXPECT_EQ(ZELKDomainSidGet(sid, sizeof sid), 1);
    EXPECT_STREQ(sid, "S-1-5-21-11-22-33");
    EXPECT_EQ(ZELKDomainSidGet(sid, 17), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_SPACE);
    EXPECT_EQ(ZELKDomainNameGetBySid("S-1-5-21-11-22-33-500", buf, sizeof buf), -1);
    // Not a domain member: no SID to ask for.
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = user\nworkgroup = HOME\n");
    EXPECT_EQ(ZELKDomainSidGet(sid, sizeof sid), 0);
}

// Runs check until the clock's second did not change during it, so an age
// of exactly 30 seconds is measured as 30.
int withinOneSecond(const std::function<int(time_t)> &check)
{
    for (;;) {
        const time_t before = time(nullptr);
        const int r = check(before);
        if (time(nullptr) == before)
            return r;
    }
}

TEST(DomainInfo, AControllerIsRecentForThirtySecondsAndATableWithoutExpiryIsOutOfDate)
{
    makeDir(ZELK_PRIVATE_DIR);
    const struct {
        const char *what;
        std::optional<long> age;  // nullopt: no time key
        bool controller;
        int recent;
    } cases[] = {
        {"30 s", 30, true, 1},
        {"31 s", 31, true, 0},
        {"no time", std::nullopt, true, 1},
        {"no controller", 10, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(ZELK_DOMAIN_INFO);
        if (c.controller) {
            ASSERT_EQ(ZELKWinDomainInfoSet("ads:dc_name", "%s", "dc1.corp.example"), 0);
        }
        char dc[64] = {};
        const int r = withinOneSecond([&](time_t now) {
            if (c.age)
                ZELKWinDomainInfoSet("ads:mtime", "%lld", static_cast<long long>(now - *c.age));
            return WINIGetRecentDC("ads:dc_name", "ads:mtime", dc, sizeof dc);
        });
        EXPECT_EQ(r, c.recent);
        if (c.controller) {
            EXPECT_STREQ(dc, "dc1.corp.example");
        }
    }
    char value[64];
    EXPECT_EQ(ZELKWinDomainInfoGet("ads:dc_name", value, sizeof value), 0);
    ASSERT_EQ(ZELKWinDomainInfoSet("rpc:desthost", "%s", "pdc"), 0);
    EXPECT_EQ(ZELKWinDomainInfoGet("rpc:desthost", value, sizeof value), 4);
    EXPECT_EQ(WINIGetRecentDC(nullptr, "t", value, sizeof value), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);

    const struct {
        const char *what;
        std::optional<long> age;
        int needed;
    } tables[] = {
        {"no record", std::nullopt, 1}, {"now", 0, 0}, {"400 s", 400, 1}, {"future", -100, 1}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.what);
        unlink("/tmp/expiry.db");
        PYLIBBDB table = YLIBCBdbOpen("/tmp/expiry.db", O_RDWR | O_CREAT, 0);
        ASSERT_NE(table, nullptr);
        if (t.age) {
            const int32_t stamp = static_cast<int32_t>(time(nullptr) - *t.age);
            ASSERT_EQ(YLIBCBdbSet(table, ZELK_BDB_KEY_EXPIRE_TIME, ZELK_BDB_KEY_EXPIRE_TIME_LEN,
                                  &stamp, sizeof stamp),
                      0);
        }
        EXPECT_EQ(BlWINIBdbNeedRebuild(table), t.needed);
        YLIBCBdbClose(table);
    }
}

TEST(DomainInfo, ControllerFilesAndTheWorkgroupFileAreReadAsTheToolsWroteThem)
{
    makeDir(ZELK_PRIVATE_DIR);
    ylib_testing::installDomainTools();
    EXPECT_EQ(ZELKWinISearchLDAP("CORP.EXAMPLE"), 1);
    EXPECT_EQ(callTexts(ZELK_NET_TOOL), Lines{"lookup ldap -- CORP.EXAMPLE"});
    EXPECT_EQ(readFile(ZELK_KDC_IP_FILE), "127.0.0.1:389\n");

    writeFile(ZELK_KDC_IP_FILE, "10.0.0.1:389\n10.0.0.2:389\n");
    char kdc[128];
    EXPECT_EQ(ZELKWinIGetKDCIP(kdc, sizeof kdc), 1);
    EXPECT_STREQ(kdc, "10.0.0.1:389\n,10.0.0.2:389\n");
    // A line that does not fit whole is left out: never a cut address.
    EXPECT_EQ(ZELKWinIGetKDCIP(kdc, 20), 1);
    EXPECT_STREQ(kdc, "10.0.0.1:389\n");
    writeFile(ZELK_KDC_IP_FILE, "");
    EXPECT_EQ(ZELKWinIGetKDCIP(kdc, sizeof kdc), -1);

    const struct {
        const char *content;  // nullptr: no file
        int result;
        const char *address;
        unsigned code;
    } pdcs[] = {
        {"10.0.0.7:445\n", 1, "10.0.0.7", 0},
        {"192.168.100.200\n", 1, "192.168.100.200", 0},
        {"1234567890123456\n", -1, "", ZELK_ERR_ADDRESS_LONG},
        {nullptr, -1, "", YLIB_ERR_OPEN},
    };
    for (const auto &p : pdcs) {
        SCOPED_TRACE(p.content ? p.content : "(none)");
        unlink(ZELK_PDC_IP_FILE);
        if (p.content)
            writeFile(ZELK_PDC_IP_FILE, p.content);
        char pdc[16] = {};
        EXPECT_EQ(ZELKWinIGetPDCIP(pdc), p.result);
        EXPECT_STREQ(pdc, p.address);
        if (p.result < 0) {
            EXPECT_EQ(static_cast<unsigned>(YLIBCErrorGetCode()), p.code);
        }
    }

    const struct {
        const char *content;
        int result;
        const char *name;
    } workgroups[] = {
        {"Workgroup: CORP\n", 0, "CORP"},
        {"Workgroup:CORP\n", -1, ""},
        {"Workgroup: \n", -1, ""},
    };
    for (const auto &w : workgroups) {
        SCOPED_TRACE(w.content);
        writeFile(ZELK_WORKGROUP_FILE, w.content);
        char name[16] = {};
        EXPECT_EQ(WINIReadADSWorkgroup(name, sizeof name), w.result);
        EXPECT_STREQ(name, w.name);
    }
}

TEST(DomainShareCache, OnlyTheDomainShareAnswersOfTheFileManagerGo)
{
    makeDir("/tmp/webfm");
    writeFile("/tmp/webfm/alice.webfm.domain.validshare.photos", "1");
    writeFile("/tmp/webfm/alice.webfm.thumbs", "2");
    EXPECT_EQ(ZELKWinClearDomainShareCache(), 0);
    EXPECT_FALSE(targetExists("/tmp/webfm/alice.webfm.domain.validshare.photos"));
    EXPECT_TRUE(targetExists("/tmp/webfm/alice.webfm.thumbs"));

    // A link in place of the folder leads nowhere.
    makeDir("/etc/elsewhere");
    writeFile("/etc/elsewhere/x.webfm.domain.validshare", "3");
    std::filesystem::remove_all("/tmp/webfm");
    symlink("/etc/elsewhere", "/tmp/webfm");
    EXPECT_EQ(ZELKWinClearDomainShareCache(), -1);
    EXPECT_TRUE(targetExists("/etc/elsewhere/x.webfm.domain.validshare"));
}

}  // namespace
