// Joining a Windows domain: the domain's NetBIOS name and realm from its
// controllers, the Kerberos login, the directory and RPC joins with their
// short configuration, and the stored join credential; the password reaches
// the tools on their standard input only.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_join.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_bdb.h"
#include "ylib_file.h"
#include "ylib_list.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

// The two request structs copy this text into 32-byte buffers, and the secrets test searches
// arguments, log lines and files for it, so it must fit there and must not occur in other fixture
// text.
const char kPassword[] = "Secret1";
// Refused and failed joins are compared with this text byte for byte. The server string is a
// [global] key the join has no business with, and [music] stands for the sections an edit has to
// leave alone.
const char kSmbConfBeforeJoin[] =
    "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tserver string=NAS\n"
    "[music]\n\tpath=/volume1/music\n";

// A request for CORP.EXAMPLE.COM by the administrator, as the join copies it.
struct JoinContext {
    // The request keeps pointers into these arrays, not copies, so the object has to outlive the
    // call it is passed to, and a copied JoinContext would still point at the arrays of the first
    // one.
    char domain[ZELK_WINJOIN_DOMAIN_MAX] = "CORP.EXAMPLE.COM";
    char user[32] = "administrator";
    char password[32] = {};
    ZELKWINJOIN ctx{};
    explicit JoinContext(const char *dc = "", const char *dom = "CORP.EXAMPLE.COM")
    {
        std::strcpy(domain, dom);
        std::strcpy(password, kPassword);
        // Mode 1 asks for a join here; the tests that leave a domain set it to 0 afterwards.
        ctx.mode = 1;
        ctx.szDomain = domain;
        ctx.szUser = user;
        ctx.szPasswd = password;
        // The controller list is an array inside the request, unlike the three pointers above, so
        // it is copied in and cut to the field's size.
        std::snprintf(ctx.szDCAddr, sizeof ctx.szDCAddr, "%s", dc);
    }
};

void setUpJoin(const JoinTools &tools = {})
{
    makeDir(ZELK_PRIVATE_DIR);
    makeDir("/var/log");
    writeFile(ZELK_SMB_CONF, kSmbConfBeforeJoin);
    writeFile("/etc/zelkinfo.conf", "runsamba=yes\n");
    ylib_testing::installJoinTools(tools);
}

// Filters the recorded calls by the program's full path and keeps their order. The record can
// reach back over earlier cases, so tests that loop take a count first and look only at what came
// after it, or read just the last call.
std::vector<std::vector<std::string>> callArgs(const std::string &program)
{
    std::vector<std::vector<std::string>> out;
    for (const ProgramCall &call : recordedCalls())
        if (call.program == program)
            out.push_back(call.args);
    return out;
}

std::string globalValue(const std::string &key)
{
    char value[256] = {};
    return YLIBCFileGetSectionValue(ZELK_SMB_CONF, "global", key.c_str(), value,
                                    sizeof value) == 0
               ? value
               : "<none>";
}

// Returns the whole state file, or an empty string when there is none. Comparing the whole text
// also shows that a new message replaces the earlier one instead of being added after it.
std::string stateLine()
{
    return access(ZELK_WIN_STATE_FILE, F_OK) == 0 ? readFile(ZELK_WIN_STATE_FILE) : "";
}

using Args = std::vector<std::string>;

TEST(DomainWorkgroup, TheControllersGroupNameIsTakenAndStarEntriesAreSkipped)
{
    setUpJoin();
    char wg[128] = {};
    ASSERT_EQ(WINIWorkgroup(wg, sizeof wg, "10.0.0.5:445,*"), 0);
    EXPECT_STREQ(wg, "CORP");
    EXPECT_EQ(readFile(ZELK_WORKGROUP_FILE), "Workgroup: CORP\n");
    EXPECT_EQ(callArgs("/usr/zelk/bin/nmblookup"), (std::vector<Args>{{"-A", "10.0.0.5"}}));

    // A name outside the workgroup rule is no answer.
    JoinTools bad;
    bad.netbiosName = "CO;RP";
    setUpJoin(bad);
    // The first half of the test wrote this file. It has to go, or the check below that a refused
    // name is not stored would find the old one.
    unlink(ZELK_WORKGROUP_FILE);
    EXPECT_EQ(WINIWorkgroup(wg, sizeof wg, "10.0.0.5"), -1);
    EXPECT_EQ(stateLine(), "WINIWorkgroup=Can't get domain workgroup.\n");
    EXPECT_NE(access(ZELK_WORKGROUP_FILE, F_OK), 0);
    // A missing buffer is a caller's mistake and not a lookup that failed, so it gets a state text
    // of its own.
    EXPECT_EQ(WINIWorkgroup(nullptr, 0, "10.0.0.5"), -1);
    EXPECT_EQ(stateLine(), "WINIWorkgroup=Error System.\n");
}

TEST(DomainRealm, TheFirstSourceThatAnswersGivesTheRealmAndABadAnswerIsRefused)
{
    JoinTools tools;
    // With the lookup by workgroup giving no answer, the realm can only come from the second
    // source, which makes the order of the two calls visible.
    tools.adsInfoByWorkgroup = false;
    setUpJoin(tools);
    JoinContext c;
    std::strcpy(c.ctx.szWorkgroup, "CORP");
    ASSERT_EQ(WINIGetRealm(&c.ctx), 0);
    EXPECT_STREQ(c.ctx.szRealm, "CORP.EXAMPLE.COM");
    // No controller given: the workgroup by -w, which fails, then by -S.
    EXPECT_EQ(callArgs("/usr/zelk/bin/net"),
              (std::vector<Args>{{"ads", "info", "-w", "CORP"}, {"ads", "info", "-S", "CORP"}}));

    // A given controller list replaces both lookups by workgroup: its address is asked with -S,
    // again without the port. Only the last call is looked at, since the record still holds the
    // two from above.
    JoinContext byList("10.0.0.5:389,*");
    ASSERT_EQ(WINIGetRealm(&byList.ctx), 0);
    EXPECT_EQ(callArgs("/usr/zelk/bin/net").back(), (Args{"ads", "info", "-S", "10.0.0.5"}));
    // An empty list and one holding only the search entry name no controller to ask, so both count
    // as failures.
    EXPECT_EQ(WINIAdsInfoByList(""), -1);
    EXPECT_EQ(WINIAdsInfoByList("*"), -1);

    // The semicolon is outside what a realm may hold. The answer is dropped and the request's
    // realm stays empty, so nothing later can pick up the refused text.
    tools.realm = "CORP.EXAMPLE.COM;x";
    setUpJoin(tools);
    JoinContext bad("10.0.0.5");
    EXPECT_EQ(WINIGetRealm(&bad.ctx), -1);
    EXPECT_STREQ(bad.ctx.szRealm, "");
}

TEST(DomainKerberos, AddressesFirstThenWithoutThemOnlyWhenTheControllerFieldSearches)
{
    const struct {
        const char *dc;
        int result;
        size_t kinitRuns;
        std::string state;
    } cases[] = {
        // Two tries with the named controllers, then one without.
        {"127.0.0.1:88,*", 0, 3, ""},
        {"127.0.0.1:88,10.0.0.9", -1, 2,
         "WINIDoKrb5Login=kinit: Password incorrect while getting initial credentials\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dc);
        JoinTools tools;
        tools.kinitRefusesKdcLines = true;
        setUpJoin(tools);
        unlink(ZELK_WIN_STATE_FILE);
        JoinContext j(c.dc);
        std::strcpy(j.ctx.szRealm, "CORP.EXAMPLE.COM");
        std::strcpy(j.ctx.szWorkgroup, "CORP");
        // The copies of krb5.conf add up over the cases, so this count is the index of the first
        // one made by this case.
        const auto before = ylib_testing::kinitKrb5Copies().size();
        EXPECT_EQ(WINIAdsJoin(&j.ctx), c.result);
        const auto copies = ylib_testing::kinitKrb5Copies();
        ASSERT_EQ(copies.size() - before, c.kinitRuns);
        const std::string withAddr = "\t\tkdc = 127.0.0.1\n";
        EXPECT_EQ(copies[before],
                  "[libdefaults]\n\tdefault_realm = CORP.EXAMPLE.COM\n\tdns_lookup_realm = true\n"
                  "\tdns_lookup_kdc = true\n\n[realms]\n\tCORP.EXAMPLE.COM = {\n" +
                      withAddr + (c.result == 0 ? "" : "\t\tkdc = 10.0.0.9\n") + "\t}\n");
        // The second try keeps the named controllers but turns off the DNS search for others, so
        // the login depends on the listed addresses alone.
        EXPECT_NE(copies[before + 1].find("dns_lookup_kdc = false\n"), std::string::npos);
        EXPECT_NE(copies[before + 1].find(withAddr), std::string::npos);
        // The third run exists only for the list with "*": no kdc line is left, and the realm's
        // controllers have to be found some other way. Without "*" the join ends after two runs
        // with kinit's message as its state.
        if (c.kinitRuns == 3) {
            EXPECT_EQ(copies[before + 2].find("\tkdc = "), std::string::npos);
        }
        if (!c.state.empty()) {
            EXPECT_EQ(stateLine(), c.state);
        }
        // The "--" ends the options, so a user name that begins with a dash is still read as the
        // principal. The exact comparison also shows that no password is among the arguments.
        for (const Args &args : callArgs("/usr/zelk/sbin/kinit"))
            EXPECT_EQ(args, (Args{"--", "administrator@CORP.EXAMPLE.COM"}));
        // Kerberos refuses a login when the clocks of the two sides are too far apart, so the
        // clock is set from the domain, named by its realm.
        EXPECT_EQ(callArgs("/usr/zelk/bin/zelksyncdctime").back(), (Args{"CORP.EXAMPLE.COM"}));
    }
}

TEST(DomainAdsJoin, TheRetryNamesEachControllerWithoutItsPortAndSigningFollowsARefusal)
{
    const struct {
        const char *name;
        bool needsController;
        bool needsSigning;
        // The expected join calls in order. The first names no controller, the second adds -S with
        // the address. When signing is needed both are refused, and the third starts again without
        // -S but with signing in its configuration.
        std::vector<Args> joins;
        const char *signing;
    } cases[] = {
        {"retry with -S", true, false,
         {{"ads", "join", "-U", "administrator", "-s", ZELK_SMB_ADS},
          {"ads", "join", "-U", "administrator", "-s", ZELK_SMB_ADS, "-S", "127.0.0.1"}},
         "<none>"},
        {"signed after unsigned", false, true,
         {{"ads", "join", "-U", "administrator", "-s", ZELK_SMB_ADS},
          {"ads", "join", "-U", "administrator", "-s", ZELK_SMB_ADS, "-S", "127.0.0.1"},
          {"ads", "join", "-U", "administrator", "-s", ZELK_SMB_ADS}},
         "sign"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JoinTools tools;
        tools.joinNeedsController = c.needsController;
        tools.joinNeedsSigning = c.needsSigning;
        setUpJoin(tools);
        JoinContext j("127.0.0.1:445");
        const auto before = callArgs("/usr/zelk/bin/net").size();
        ASSERT_EQ(WINIAdsJoin(&j.ctx), 0);
        std::vector<Args> joins;
        const auto net = callArgs("/usr/zelk/bin/net");
        // The net tool also runs for lookups such as "ads info", so only calls whose second word
        // is "join" are kept. The size is tested first because a call with fewer words has no
        // second one to read.
        for (auto i = before; i < net.size(); ++i)
            if (net[i].size() > 1 && net[i][1] == "join")
                joins.push_back(net[i]);
        EXPECT_EQ(joins, c.joins);
        EXPECT_EQ(globalValue("security"), "ads");
        EXPECT_EQ(globalValue("realm"), "CORP.EXAMPLE.COM");
        EXPECT_EQ(globalValue("workgroup"), "CORP");
        // smb.conf keeps the controller list as the request gave it, port included; only the -S
        // argument above is reduced to the address.
        EXPECT_EQ(globalValue("password server"), "127.0.0.1:445");
        // Signing reaches smb.conf only when the join needed it. In the first case the key must
        // stay absent, or every joined system would be switched to it.
        EXPECT_EQ(globalValue("client ldap sasl wrapping"), c.signing);
        EXPECT_EQ(globalValue("server string"), "NAS");
        const auto ads = ylib_testing::joinSmbAdsCopies();
        // One copy of the short configuration is kept for each join try, so the first copy belongs
        // to the unsigned try and the last to the one that succeeded.
        ASSERT_EQ(ads.size(), c.joins.size());
        EXPECT_EQ(ads.front(), "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE.COM\n"
                               "password server=127.0.0.1:445\n");
        if (c.needsSigning) {
            EXPECT_EQ(ads.back(), "[global]\nsecurity=ads\nworkgroup=CORP\n"
                                  "client ldap sasl wrapping=sign\nrealm=CORP.EXAMPLE.COM\n"
                                  "password server=127.0.0.1:445\n");
        }
        // The short configuration serves the join command only and is gone once the join returns;
        // the lasting settings are in smb.conf.
        EXPECT_NE(access(ZELK_SMB_ADS, F_OK), 0);
        EXPECT_NE(readFile(ZELK_DOMAIN_INFO).find("ads:dc_name=dc1\n"), std::string::npos);
    }
    // Both ways refused: "join domain fail", smb.conf as it was.
    JoinTools refused;
    // Every join try is refused, with and without a controller and with signing, so the edit of
    // smb.conf is never reached.
    refused.joinFails = true;
    setUpJoin(refused);
    JoinContext j("127.0.0.1");
    EXPECT_EQ(WINIAdsJoin(&j.ctx), -1);
    EXPECT_EQ(stateLine(), "WINICheckAndJoinDomain=join domain fail\n");
    EXPECT_EQ(readFile(ZELK_SMB_CONF), kSmbConfBeforeJoin);
}

TEST(DomainRpcJoin, AFlatDomainNameIsItsOwnNetbiosName)
{
    setUpJoin();
    // The name has no dots and no controller is given. It is taken as the workgroup directly, and
    // the controller comes from "lookup dc".
    JoinContext j("", "CORP");
    ASSERT_EQ(WININt4Join(&j.ctx), 0);
    EXPECT_STREQ(j.ctx.szWorkgroup, "CORP");
    const auto net = callArgs("/usr/zelk/bin/net");
    // Exactly two net calls: the lookup and the join. A third would mean the flat name was sent
    // through a directory query it does not need.
    ASSERT_EQ(net.size(), 2U);
    EXPECT_EQ(net[0], (Args{"lookup", "dc", "--", "CORP"}));
    EXPECT_EQ(net[1], (Args{"rpc", "join", "-U", "administrator", "-s", ZELK_SMB_ADS}));
    // The RPC join uses security=domain and a realm of "*". With no controller in the request
    // there is no password server line either.
    EXPECT_EQ(ylib_testing::joinSmbAdsCopies(),
              (std::vector<std::string>{"[global]\nsecurity=domain\nworkgroup=CORP\nrealm=*\n"}));
    EXPECT_EQ(readFile(ZELK_PDC_IP_FILE), "127.0.0.1\n");
    EXPECT_EQ(globalValue("security"), "domain");
    EXPECT_EQ(globalValue("realm"), "*");
    EXPECT_EQ(globalValue("workgroup"), "CORP");
    EXPECT_NE(readFile(ZELK_DOMAIN_INFO).find("rpc:desthost=dc1\n"), std::string::npos);
}

TEST(DomainJoinSecrets, ThePasswordReachesTheToolsOnStandardInputOnly)
{
    setUpJoin();
    // The capture has to be in place before the join, or the lines the join logs would be missed.
    SyslogCapture log;
    JoinContext j("127.0.0.1:445,*");
    ASSERT_EQ(WINIAdsJoin(&j.ctx), 0);
    EXPECT_EQ(WINISetAuthUser("CORP", "administrator", kPassword), 0);
    // The stored credential is what the list queries read back.
    struct stat st {};
    ASSERT_EQ(stat(ylib_testing::authUserStore().c_str(), &st), 0);
    // The file holds the password in plain text, as the next check shows, so only its owner may
    // read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_EQ(readFile(ylib_testing::authUserStore()), "CORP\\administrator%Secret1\n");
    ASSERT_EQ(stat(ZELK_LAST_JOIN_INFO, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    // Log lines arrive some time after the call. Without this wait the loop over them could run on
    // an empty list and pass without having checked anything.
    ASSERT_TRUE(log.waitFor("joined domain"));
    for (const ProgramCall &call : recordedCalls())
        for (const std::string &arg : call.args)
            EXPECT_EQ(arg.find(kPassword), std::string::npos) << call.program;
    for (const std::string &line : log.lines())
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(readFile(ZELK_LAST_JOIN_INFO).find(kPassword), std::string::npos);
    for (const std::string &ads : ylib_testing::joinSmbAdsCopies())
        EXPECT_EQ(ads.find(kPassword), std::string::npos);
    EXPECT_EQ(readFile(ZELK_SMB_CONF).find(kPassword), std::string::npos);
    // A credential without a user name is refused; the one stored above needs domain, user and
    // password together.
    EXPECT_EQ(WINISetAuthUser("CORP", nullptr, kPassword), -1);
}

TEST(DomainConfEdit, ALeaveFromTheDirectoryServesTheWorkgroupAndKeepsOtherSections)
{
    setUpJoin();
    // Kept as a separate text and written last, so the end of the edited file can be cut off by
    // its length and compared byte for byte.
    const std::string shares = "[music]\n\tpath=/volume1/music\n";
    writeFile(ZELK_SMB_CONF, "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE.COM\n"
                             "\tworkgroup=CORP\n\tpassword server=127.0.0.1\n"
                             "\tclient ldap sasl wrapping=sign\n\tserver string=NAS\n" +
                                 shares);
    JoinContext leave("", "WORKGROUP");
    leave.ctx.mode = 0;
    // The second argument is 0 for a leave and 1 for a directory join further down. A leave sets
    // the realm to "*" but removes the password server and signing keys altogether.
    ASSERT_EQ(ErrWINISmbConfModify1(&leave.ctx, 0, 0), 0);
    EXPECT_EQ(globalValue("security"), "user");
    EXPECT_EQ(globalValue("realm"), "*");
    EXPECT_EQ(globalValue("workgroup"), "WORKGROUP");
    EXPECT_EQ(globalValue("password server"), "<none>");
    EXPECT_EQ(globalValue("client ldap sasl wrapping"), "<none>");
    EXPECT_EQ(globalValue("server string"), "NAS");
    const std::string conf = readFile(ZELK_SMB_CONF);
    EXPECT_EQ(conf.substr(conf.size() - shares.size()), shares);
    // A directory join without a workgroup of its own takes the stored name;
    // without one the edit fails and writes nothing.
    JoinContext join;
    std::strcpy(join.ctx.szRealm, "CORP.EXAMPLE.COM");
    // The request has a realm but no workgroup, so with the stored name gone the edit has no
    // source left. It must fail before writing, which the comparison with the earlier text shows.
    unlink(ZELK_WORKGROUP_FILE);
    EXPECT_EQ(ErrWINISmbConfModify1(&join.ctx, 1, 0), -1);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), conf);
    writeFile(ZELK_WORKGROUP_FILE, "Workgroup: CORP\n");
    ASSERT_EQ(ErrWINISmbConfModify1(&join.ctx, 1, 0), 0);
    EXPECT_EQ(globalValue("security"), "ads");
    EXPECT_EQ(globalValue("realm"), "CORP.EXAMPLE.COM");
    EXPECT_EQ(globalValue("workgroup"), "CORP");
}

// The join's edit of [global], the administrators' list and the restore
// write the file beside the share database, which keeps that section too
// and writes it back whole: each leaves the database marked as built from
// a file of another time (stored time 0), so its next open reads the
// section again however little the file system tells the files apart.
TEST(DomainConfEdit, EveryWriterOfTheGlobalSectionMarksTheShareDatabase)
{
    struct Case {
        const char *name;
        // A plain function pointer takes only lambdas that capture nothing, so each case builds
        // its own request inside.
        int (*edit)();
    };
    const Case cases[] = {
        {"join edit",
         [] {
             JoinContext leave("", "WORKGROUP");
             leave.ctx.mode = 0;
             return ErrWINISmbConfModify1(&leave.ctx, 0, 0);
         }},
        {"administrators' list", [] { return ZELKGroupAddDomainAdminGroup(); }},
        {"restore",
         [] {
             // No backup run comes before this case, so the copy that the restore reads is written
             // by hand.
             writeFile(ZELK_SMB_CONF ".bak", kSmbConfBeforeJoin);
             return WINIRestoreFiles();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::writeShareAccounts({"alice"});
        setUpJoin();
        // Opening and closing the database first leaves one on disk; without it the edit would
        // have nothing to mark.
        PZELKSHAREDB db = ZELKShareDBOpen();
        ASSERT_NE(db, nullptr);
        ZELKShareDBClose(db);
        ASSERT_EQ(c.edit(), 0);
        PYLIBBDB table = YLIBCBdbOpen(ZELK_SHARE_DB_PATH, O_RDONLY, 0);
        ASSERT_NE(table, nullptr);
        // Asks whether the table was built from a file of time 0. An answer of 0 means the stored
        // time matches, so the mark is there, and a comparison with the real file's time will
        // differ.
        EXPECT_EQ(YLIBCBdbIsNeedToRebuild(table, 0), 0) << "the stored time is not 0";
        YLIBCBdbClose(table);
    }
}

TEST(DomainJoinBackups, ARestorePutsBackTheGlobalSectionAndTheListsAndKeepsOtherWriters)
{
    setUpJoin();
    // The leading comment and the blanks around "=" differ from the way the join writes keys. That
    // makes it visible that the restore brings back the old text itself and not a rewritten form
    // of it.
    const std::string before = "; appliance settings\n[global]\n\tsecurity = user\n"
                               "\tworkgroup = WORKGROUP\n[music]\n\tpath=/volume1/music\n";
    writeFile(ZELK_SMB_CONF, before, 0640);
    writeFile(ZELK_DOMAIN_USER, "CORP\\alice:1103\n");
    unlink(ZELK_WORKGROUP_FILE);
    ASSERT_EQ(WINIBackupFiles(), 0);
    EXPECT_EQ(readFile(ZELK_SMB_CONF ".bak"), before);
    // A file that does not exist gets no backup. The restore takes the missing copy to mean that
    // the join created the file, and removes it, as checked at the end of this test.
    EXPECT_NE(access(ZELK_WORKGROUP_FILE ".bak", F_OK), 0);

    // The join edits [global] and writes the lists; another writer changes
    // a share meanwhile.
    writeFile(ZELK_SMB_CONF, "; appliance settings\n[global]\n\tsecurity=ads\n\trealm=X.COM\n"
                             "[music]\n\tpath=/volume1/music\n\twritable=yes\n", 0640);
    writeFile(ZELK_WORKGROUP_FILE, "Workgroup: CORP\n");
    writeFile(ZELK_DOMAIN_USER, "CORP\\mallory:1109\n");
    ASSERT_EQ(WINIRestoreFiles(), 0);
    // The result is put together from two files: [global] comes from the backup, while [music]
    // comes from the current file and so keeps the writable=yes added in between.
    EXPECT_EQ(readFile(ZELK_SMB_CONF), "; appliance settings\n[global]\n\tsecurity = user\n"
                                       "\tworkgroup = WORKGROUP\n[music]\n"
                                       "\tpath=/volume1/music\n\twritable=yes\n");
    struct stat st {};
    ASSERT_EQ(stat(ZELK_SMB_CONF, &st), 0);
    // The mode 0640 was given when the file was written, so the restore must carry it over to the
    // file it leaves behind.
    EXPECT_EQ(st.st_mode & 0777, 0640U);
    EXPECT_NE(access(ZELK_WORKGROUP_FILE, F_OK), 0);
    EXPECT_EQ(readFile(ZELK_DOMAIN_USER), "CORP\\alice:1103\n");
}

TEST(DomainWorkgroupRule, FifteenCharactersALeadingDashAndControlBytesAreRefused)
{
    // A dash is refused only in front, so "MY-GROUP" and "GROUP-" pass while "-GROUP" and "-"
    // fail. A blank is allowed inside a name, but a tab is a control byte and is not.
    const struct {
        std::string name;
        int result;
    } cases[] = {
        {"WORKGROUP", 0}, {"MY-GROUP", 0}, {"WORK GROUP", 0}, {"GROUP-", 0},
        {"-GROUP", -1},   {"-", -1},       {"", -1},          {"WORK\tGROUP", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlWINIIsValidWorkgroup(c.name.c_str()), c.result) << c.name;
    // Puts each character in turn into the middle of a name that is otherwise valid, as in
    // "WORK;GROUP", so the character alone decides the result.
    for (const char bad : std::string(";=\"><*+:\\|?,[]/")) {
        const std::string name = std::string("WORK") + bad + "GROUP";
        EXPECT_EQ(BlWINIIsValidWorkgroup(name.c_str()), -1) << name;
    }
    EXPECT_EQ(BlWINIIsValidWorkgroup(nullptr), -1);
}

TEST(DomainJoinSecrets, TextsOutsideTheirCharactersAreRefusedBeforeAnyToolRuns)
{
    const struct {
        const char *field;
        const char *value;
    } cases[] = {
        {"realm", "CORP.EXAMPLE.COM\n[x]"},
        {"workgroup", "CO\nRP"},
        {"workgroup", "CO;RP"},
        {"dc", "10.0.0.5\n"},
        {"dc", "10.0.0.5 -x"},
        {"domain", "CORP EXAMPLE"},
        {"user", "admin\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        setUpJoin();
        JoinContext j;
        const std::string f = c.field;
        // The first three fields are arrays inside the request. Domain and user are written
        // through the arrays that the request points to, so the joins see the changed text without
        // a new pointer.
        char *target = f == "realm"       ? j.ctx.szRealm
                       : f == "workgroup" ? j.ctx.szWorkgroup
                       : f == "dc"        ? j.ctx.szDCAddr
                       : f == "domain"    ? j.domain
                                          : j.user;
        std::strcpy(target, c.value);
        const auto before = recordedCalls().size();
        // Both ways of joining must refuse the same text on their own, since each can be called
        // without the other.
        EXPECT_EQ(WINIAdsJoin(&j.ctx), -1);
        EXPECT_EQ(WININt4Join(&j.ctx), -1);
        EXPECT_EQ(recordedCalls().size(), before);
        EXPECT_EQ(readFile(ZELK_SMB_CONF), kSmbConfBeforeJoin);
        // A missing krb5.conf shows that the texts are checked before the Kerberos login writes
        // its configuration.
        EXPECT_NE(access(ZELK_KRB5_CONF, F_OK), 0);
    }
}

// A request as the user interface fills it.
struct JoinRequest {
    // As in JoinContext, the request points into these arrays and must not outlive them. Realm,
    // workgroup and controller list start out zeroed, and a test fills in just the one it needs.
    char domain[64] = "CORP.EXAMPLE.COM";
    char user[32] = "administrator";
    char password[32] = {};
    ZELKWINJOIN req{};
    JoinRequest(int mode, const char *dom)
    {
        std::strcpy(domain, dom);
        std::strcpy(password, kPassword);
        req.mode = mode;
        req.szDomain = domain;
        req.szUser = user;
        req.szPasswd = password;
    }
};

// Names no winbind source, so a join that adds it and a failed join that must leave the file alone
// can both be told from this text.
const char kNsswitch[] = "passwd: files\nshadow: files\ngroup: files\nhosts: files\n";

void setUpDomainJoin(const JoinTools &tools = {})
{
    setUpJoin(tools);
    writeFile("/etc/nsswitch.conf", kNsswitch);
    ylib_testing::installRcScripts({"S80samba.sh"});
    StandinProgram("/usr/zelk/bin/zelkdctest", "exit 0\n");
}

// The controller test runs in a detached child: its call comes in by itself.
std::vector<Args> waitForDcTest()
{
    // Looks every 10 ms up to 6000 times, about a minute. After that the empty list makes the
    // caller's comparison fail instead of leaving the test hanging.
    for (int i = 0; i < 6000; ++i) {
        const auto calls = callArgs("/usr/zelk/bin/zelkdctest");
        if (!calls.empty())
            return calls;
        usleep(10000);
    }
    return {};
}

TEST(DomainJoinRequest, BadTextsAreRefusedBeforeTheBackupsAndAnInvalidWorkgroupChangesNothing)
{
    const struct {
        int mode;
        const char *domain;
        const char *field;
        const char *value;
        const char *state;
    } cases[] = {
        {1, "CORP.EXAMPLE.COM", "realm", "CORP.EXAMPLE.COM\n", "ZELKWinJoin1=Error System.\n"},
        {1, "CORP.EXAMPLE.COM", "workgroup", "CORP\n", "ZELKWinJoin1=Error System.\n"},
        {1, "CORP.EXAMPLE.COM", "dc", "10.0.0.5\n", "ZELKWinJoin1=Error System.\n"},
        {0, "WORK;GROUP", "", "", "ZELKWinJoin1=Invalid workgroup name.\n"},
        {0, "-WORKGROUP", "", "", "ZELKWinJoin1=Invalid workgroup name.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + c.field);
        setUpDomainJoin();
        JoinRequest r(c.mode, c.domain);
        const std::string f = c.field;
        if (f == "realm")
            std::strcpy(r.req.szRealm, c.value);
        else if (f == "workgroup")
            std::strcpy(r.req.szWorkgroup, c.value);
        else if (f == "dc")
            std::strcpy(r.req.szDCAddr, c.value);
        // Comparing the counts shows that no tool ran at all; the missing backup below shows that
        // the refusal also came before the files were copied.
        const auto before = recordedCalls().size();
        EXPECT_EQ(ZELKWinJoin1(&r.req), -1);
        EXPECT_EQ(stateLine(), c.state);
        EXPECT_EQ(recordedCalls().size(), before);
        EXPECT_EQ(readFile(ZELK_SMB_CONF), kSmbConfBeforeJoin);
        EXPECT_EQ(readFile("/etc/nsswitch.conf"), kNsswitch);
        EXPECT_NE(access(ZELK_SMB_CONF ".bak", F_OK), 0);
    }
}

TEST(DomainJoinRequest, ALeaveWithoutRestartServesTheWorkgroupAndNeverCallsTheRcScript)
{
    setUpDomainJoin();
    writeFile(ZELK_SMB_CONF, "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE.COM\n"
                             "\tworkgroup=CORP\n\tpassword server=127.0.0.1\n");
    // Starts with winbind on three lines, so its absence afterwards is the work of the leave.
    writeFile("/etc/nsswitch.conf", "passwd: files winbind\nshadow: files winbind\n"
                                    "group: files winbind\nhosts: files\n");
    // Cleared after the set-up, so what is recorded from here on belongs to the request alone.
    ylib_testing::clearRcCalls();
    // Given in lower case and expected as "WORKGROUP" in smb.conf below, which shows that the name
    // is stored in capitals.
    JoinRequest r(0, "workgroup");
    r.req.blNoServiceRestart = 1;
    ASSERT_EQ(ZELKWinJoin1(&r.req), 0);
    EXPECT_EQ(stateLine(), "ZELKWinJoin1=success\n");
    EXPECT_EQ(globalValue("security"), "user");
    EXPECT_EQ(globalValue("realm"), "*");
    EXPECT_EQ(globalValue("workgroup"), "WORKGROUP");
    EXPECT_EQ(globalValue("password server"), "<none>");
    EXPECT_EQ(readFile("/etc/nsswitch.conf").find("winbind"), std::string::npos);
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
}

TEST(DomainJoinRequest, BothJoinsFailingLeaveSmbConfByteIdenticalAndStartTheControllerTest)
{
    JoinTools tools;
    tools.joinFails = true;
    setUpDomainJoin(tools);
    writeFile(ZELK_DOMAIN_USER, "CORP\\alice:1103\n");
    ylib_testing::clearRcCalls();
    JoinRequest r(1, "CORP.EXAMPLE.COM");
    std::strcpy(r.req.szDCAddr, "127.0.0.1");
    EXPECT_EQ(ZELKWinJoin1(&r.req), -1);
    EXPECT_EQ(stateLine(), "WINICheckAndJoinDomain=join domain fail\n");
    EXPECT_EQ(readFile(ZELK_SMB_CONF), kSmbConfBeforeJoin);
    EXPECT_EQ(readFile("/etc/nsswitch.conf"), kNsswitch);
    // There was no workgroup file before the join, so after the failure none may be left, even
    // though the name CORP was found on the way, as the controller test's arguments show.
    EXPECT_NE(access(ZELK_WORKGROUP_FILE, F_OK), 0);
    EXPECT_EQ(readFile(ZELK_DOMAIN_USER), "CORP\\alice:1103\n");
    EXPECT_EQ(waitForDcTest(), (std::vector<Args>{{"CORP", "CORP.EXAMPLE.COM"}}));
    // The file service was never stopped.
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
}

TEST(DomainJoinRequest, AShareChangedByAnotherWriterDuringAFailedJoinSurvivesTheRestore)
{
    JoinTools tools;
    tools.joinFails = true;
    // Between the join's backup and its restore another writer moves the
    // share and opens it for writing; a second run finds nothing to change.
    tools.duringJoin = "/bin/sed -i 's|^\tpath=/volume1/music$|\tpath=/volume2/music\\n"
                       "\twritable=yes|' /usr/zelk/etc/smb.conf\n";
    // The edit made during the join runs once for each join try. Its pattern matches the old path
    // line only, so the later tries leave the share as the first one did.
    setUpDomainJoin(tools);
    JoinRequest r(1, "CORP.EXAMPLE.COM");
    std::strcpy(r.req.szDCAddr, "127.0.0.1");
    EXPECT_EQ(ZELKWinJoin1(&r.req), -1);
    EXPECT_EQ(stateLine(), "WINICheckAndJoinDomain=join domain fail\n");
    // Shows both halves of the restore: [global] is back to its text before the join, while
    // [music] keeps the new path and the added line. Copying the whole backup over the file would
    // lose them.
    EXPECT_EQ(readFile(ZELK_SMB_CONF),
              "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tserver string=NAS\n"
              "[music]\n\tpath=/volume2/music\n\twritable=yes\n");
    EXPECT_EQ(globalValue("security"), "user");
    EXPECT_EQ(globalValue("realm"), "<none>");
    EXPECT_EQ(readFile("/etc/nsswitch.conf"), kNsswitch);
    EXPECT_NE(access(ZELK_WORKGROUP_FILE, F_OK), 0);
    EXPECT_EQ(waitForDcTest(), (std::vector<Args>{{"CORP", "CORP.EXAMPLE.COM"}}));
}

// A listener on 127.0.0.1:445 while the object lives: the controller's
// file service as the join's port check sees it.
class Port445 {
public:
    Port445()
    {
        // Close-on-exec keeps the tools started by the join from inheriting the listener, which
        // would hold the port open after this object is gone.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Lets a later object bind the port again while connections from the one before are still
        // winding down.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(445);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot use the ASSERT macros, because they return a value-less result from
        // the function; EXPECT records the failure and goes on.
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        // Nothing ever accepts. The kernel completes connections into the queue of 8 by itself,
        // which is enough for a check that only connects.
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~Port445() { close(fd_); }
    // A copy would hold the same descriptor and close it a second time.
    Port445(const Port445 &) = delete;
    Port445 &operator=(const Port445 &) = delete;

private:
    int fd_ = -1;
};

TEST(DomainJoinRequest, ADirectoryJoinStopsAndStartsTheFileServiceAndAddsWinbind)
{
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "port 445 open" : "port 445 closed");
        setUpDomainJoin();
        // Maps the controller's name dc1 to the loopback address, so a check by name also ends at
        // the listener below.
        writeFile("/etc/hosts", "127.0.0.1 localhost\n127.0.0.1 dc1\n");
        // Filled only in the first pass and destroyed at the end of it, so the port is closed
        // again when the second pass begins.
        std::optional<Port445> port;
        if (listening)
            port.emplace();
        ylib_testing::clearRcCalls();
        JoinRequest r(2, "corp.example.com");
        std::strcpy(r.req.szDCAddr, "127.0.0.1");
        if (listening) {
            ASSERT_EQ(ZELKWinJoin1(&r.req), 0);
            EXPECT_EQ(stateLine(), "ZELKWinJoin1=success\n");
            EXPECT_EQ(globalValue("security"), "ads");
            EXPECT_EQ(globalValue("realm"), "CORP.EXAMPLE.COM");
            EXPECT_EQ(globalValue("workgroup"), "CORP");
            EXPECT_EQ(globalValue("password server"), "127.0.0.1");
            EXPECT_EQ(readFile("/etc/nsswitch.conf"),
                      "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n"
                      "hosts: files\n");
            // Runs a real lookup through the edited nsswitch.conf: with winbind added, local
            // accounts must still be found.
            EXPECT_EQ(run({"getent", "passwd", "root"}).status, 0);
            EXPECT_EQ(ylib_testing::rcRuns(),
                      (std::vector<std::string>{"S80samba.sh stop", "S80samba.sh start"}));
        } else {
            EXPECT_EQ(ZELKWinJoin1(&r.req), -1);
            EXPECT_EQ(stateLine(), "ZELKWinJoin1=445/tcp is unreachable for DC. Please check the "
                                   "network and firewall settings.\n");
            EXPECT_EQ(readFile(ZELK_SMB_CONF), kSmbConfBeforeJoin);
            EXPECT_EQ(readFile("/etc/nsswitch.conf"), kNsswitch);
            // The port is checked before the file service is touched, so a controller that cannot
            // be reached causes neither a stop nor a start.
            EXPECT_TRUE(ylib_testing::rcRuns().empty());
            EXPECT_EQ(waitForDcTest(), (std::vector<Args>{{"CORP", "CORP.EXAMPLE.COM"}}));
        }
    }
}

TEST(DomainJoinRequest, AJoinWithCredentialsStoresThemAndItsChildBuildsTheDomainLists)
{
    setUpDomainJoin();
    ylib_testing::writeAccountFiles(ylib_testing::baseAccountFiles());
    writeFile("/etc/group", "#$_@GID__INDEX@_$70000$\nusers:x:100:admin,guest\n");
    writeFile("/etc/group_desc", "");
    writeFile("/etc/zelkinfo.conf", std::string(ylib_testing::kSystemSettings) + "runsamba=yes\n");
    writeFile("/etc/hosts", "127.0.0.1 localhost\n127.0.0.1 dc1\n");
    // Lives to the end of the test, so the join's port check finds the controller's file service
    // open.
    Port445 port;
    ylib_testing::clearRcCalls();
    JoinRequest r(1, "corp.example.com");
    std::strcpy(r.req.szDCAddr, "127.0.0.1");
    ASSERT_EQ(ZELKWinJoin1(&r.req), 0);
    EXPECT_EQ(stateLine(), "ZELKWinJoin1=success\n");
    EXPECT_EQ(readFile(ylib_testing::authUserStore()), "CORP\\administrator%Secret1\n");
    // The detached child rebuilds from the domain's lists (its list
    // builders return into it, each going on to the backup run): waited
    // for until both databases hold the stand-ins' names and a backup ran.
    const auto domainNames = [](int (*enumerate)(PYLIBSZLIST *, int)) {
        // The enumerator gets the address of the pointer, and whatever pointer it leaves there is
        // the one freed. A failed call gives an empty result, which the wait below treats as not
        // ready yet.
        PYLIBSZLIST names = YLIBCSzListAlloc(512);
        std::vector<std::string> found;
        if (names != nullptr && enumerate(&names, ZELK_USER_TYPE_DOMAIN) >= 0)
            found = listItems(names);
        YLIBCSzListFree(names);
        // Sorted so that the comparison with the expected names does not depend on the order in
        // which the database returns them.
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> users = {"CORP\\alice", "CORP\\bob"};
    const std::vector<std::string> groups = {"CORP\\Domain Users", "CORP\\Sales Team"};
    const auto backedUp = [] {
        for (const std::string &run : ylib_testing::rcRuns())
            if (run == "S80samba.sh bkptdb")
                return true;
        return false;
    };
    // What the databases held when the wait ended is what is checked: the
    // child may still be refreshing them afterwards, and a read that meets
    // that refresh fails instead of answering.
    std::vector<std::string> seenUsers, seenGroups;
    for (int i = 0; i < 6000; ++i) {
        // The cheap checks come first: both lists exist, both pid files are gone and a backup ran.
        // Only then are the databases read, and the assignments inside the condition keep the last
        // names seen for the checks after the loop.
        if (access(ZELK_DOMAIN_USER, F_OK) == 0 && access(ZELK_DOMAIN_GROUP, F_OK) == 0 &&
            access(ZELK_DOMAIN_USER_PID, F_OK) != 0 && access(ZELK_DOMAIN_GROUP_PID, F_OK) != 0 &&
            backedUp() && (seenUsers = domainNames(ZELKUserEnum)) == users &&
            (seenGroups = domainNames(ZELKGroupEnum)) == groups)
            break;
        usleep(10000);
    }
    // Reached after success and after the time limit alike, so the separate checks tell which part
    // was not finished in time.
    EXPECT_TRUE(backedUp());
    EXPECT_NE(readFile(ZELK_DOMAIN_USER).find("CORP\\alice"), std::string::npos);
    EXPECT_NE(readFile(ZELK_DOMAIN_GROUP).find("CORP\\Sales Team"), std::string::npos);
    EXPECT_EQ(seenUsers, users);
    EXPECT_EQ(seenGroups, groups);
}

TEST(DomainAdminUsers, ADomainMemberNamesTheDomainsAdministratorGroupsAndAWorkgroupNone)
{
    setUpJoin();
    writeFile(ZELK_SMB_CONF, "[global]\n\tsecurity=ads\n\tworkgroup=CORP\n[music]\n\tpath=/v\n");
    ASSERT_EQ(ZELKWinDomainJoinedSet(1), 0);
    // Each group whole: the file service reads an unquoted blank as the end
    // of an entry.
    EXPECT_EQ(globalValue("admin users"), "\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\",");
    // (testparm also finds the realm missing that this fixture leaves out.)
    const auto parsed = run({"testparm", "-s", ZELK_SMB_CONF});
    // testparm writes its messages to standard error and the parsed settings to standard output,
    // so the two checks look at different streams. The second shows both group names read as whole
    // entries despite their blanks.
    EXPECT_NE(parsed.err.find("Loaded services file OK."), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.out.find("\tadmin users = \"@CORP\\Enterprise Admins\" \"@CORP\\Domain Admins\"\n"),
              std::string::npos)
        << parsed.out;
    EXPECT_NE(readFile("/etc/zelkinfo.conf").find("domainjoined=\"yes\""), std::string::npos)
        << readFile("/etc/zelkinfo.conf");
    writeFile(ZELK_SMB_CONF, "[global]\n\tsecurity=user\n\tworkgroup=HOME\n");
    ASSERT_EQ(ZELKGroupAddDomainAdminGroup(), 0);
    // In a workgroup the key is still written, with an empty value, so no domain group stays an
    // administrator after a leave.
    EXPECT_NE(readFile(ZELK_SMB_CONF).find("\tadmin users=\n"), std::string::npos);
    writeFile(ZELK_SMB_CONF, "[global]\n\tworkgroup=HOME\n");
    // Without a security key the file does not say whether the system belongs to a domain, and the
    // call fails.
    EXPECT_EQ(ZELKGroupAddDomainAdminGroup(), -1);
    ASSERT_EQ(ZELKWinDomainJoinedSet(0), 0);
    EXPECT_NE(readFile("/etc/zelkinfo.conf").find("domainjoined=\"no\""), std::string::npos);
}

}  // namespace
