// Users and groups in the shared folders' lists as the file service itself
// reads them: Samba's own parser (testparm) must name exactly the accounts
// meant, for names with blanks, quoted and hand-written entries and case
// variants, also after a user and a group were renamed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_mresult.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;

constexpr uint32_t kAuto = 0xFFFFFFFFu;
const char kHash[] = "$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/";

// alice, bob and "ann lee" are local users; "sales team" and staff groups.
void writeAppliance(const std::string &smbConf)
{
    auto files = ylib_testing::baseAccountFiles();
    const std::string xs(32, 'X');
    const struct {
        const char *name;
        int uid;
    } users[] = {{"alice", 1026}, {"bob", 1027}, {"ann lee", 1028}};
    for (const auto &u : users) {
        const std::string uid = std::to_string(u.uid);
        files.passwd += std::string(u.name) + ":x:" + uid + ":100::/tmp:/bin/sh\n";
        files.shadow += std::string(u.name) + ":" + kHash + ":20000:0:99999:7:::\n";
        files.userConf += std::string(u.name) + ":0:\n";
        files.smbpasswd += std::string(u.name) + ":" + uid + ":" + xs + ":" + xs +
                           ":[U          ]:LCT-5F5E1000:\n";
    }
    ylib_testing::writeAccountFiles(files);
    writeFile("/etc/group", "#$_@GID__INDEX@_$65537$\n"
                            "users:x:100:\n"
                            "administrators:x:101:admin\n"
                            "sales team:x:65536:alice\n"
                            "staff:x:65537:bob\n");
    writeFile("/etc/group_desc", "");
    writeFile(ZELK_SMB_CONF, smbConf);
}

// The file service's configuration as testparm prints it: section name to
// its "key = value" lines.
SambaSections testparm()
{
    const auto r = run({"testparm", "-s", ZELK_SMB_CONF});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("badly formed"), std::string::npos) << r.err;
    return testparmSections(r.out);
}

// testparm prints a list with ", " or " " between entries and quotes
// around an entry holding a blank; the order is kept.
Strings printedEntries(const std::string &value)
{
    Strings out;
    std::string cur;
    bool quoted = false;
    bool any = false;
    for (const char c : value) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ',' || c == ' ')) {
            if (any || !cur.empty())
                out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any || !cur.empty())
        out.push_back(cur);
    return out;
}

std::set<std::string> asSet(const Strings &s) { return {s.begin(), s.end()}; }

void dumpShares()
{
    ylib_testing::ShareDb db(ZELKShareDBOpen());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(ZELKShareDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
}

// What the file service reads for the lists of one share.
struct SeenLists {
    Strings deny, read, write;
    std::set<std::string> valid;
};
SeenLists seenLists(const std::string &share)
{
    auto conf = testparm();
    auto &keys = conf[share];
    SeenLists s;
    s.deny = printedEntries(keys["invalid users"]);
    s.read = printedEntries(keys["read list"]);
    s.write = printedEntries(keys["write list"]);
    s.valid = asSet(printedEntries(keys["valid users"]));
    return s;
}

const char kHandWritten[] = "[global]\n"
                            "\tworkgroup=WORKGROUP\n"
                            "[team]\n"
                            "\tpath=/volume1/team\n"
                            "\tinvalid users=\"@sales team\"\n"
                            "\twrite list=@STAFF, @staff ,bob , alice\n"
                            "\tread list=nobody;\"ann lee\"\t@\"Sales Team\" \"Bob\",,\n"
                            "\tguest ok=no\n"
                            "\twriteable=no\n";

TEST(ShareLists, HandWrittenListsAreReadAsTheFileServiceReadsThemAndWrittenBackSo)
{
    writeAppliance(kHandWritten);
    {
        const auto team = getShare("team");
        ASSERT_NE(team, nullptr);
        // Stored spellings, repeats (in any case) once, nobody dropped.
        EXPECT_STREQ(team->szDenyList, "@sales team");
        EXPECT_STREQ(team->szWriteList, "@staff,bob,alice");
        EXPECT_STREQ(team->szReadList, "ann lee,@sales team,bob");
    }
    dumpShares();
    const std::string conf = readFile(ZELK_SMB_CONF);
    EXPECT_NE(conf.find("\tinvalid users=nobody,\"@sales team\",nobody\n"), std::string::npos)
        << conf;
    EXPECT_NE(conf.find("\tread list=nobody,\"ann lee\",\"@sales team\",bob,nobody\n"),
              std::string::npos)
        << conf;
    const SeenLists seen = seenLists("team");
    EXPECT_EQ(seen.deny, (Strings{"nobody", "@sales team", "nobody"}));
    EXPECT_EQ(seen.write, (Strings{"nobody", "@staff", "bob", "alice", "nobody"}));
    EXPECT_EQ(seen.read, (Strings{"nobody", "ann lee", "@sales team", "bob", "nobody"}));
    EXPECT_EQ(seen.valid,
              (std::set<std::string>{"nobody", "ann lee", "@sales team", "bob", "@staff", "alice"}));

    // Read again from what was written, the lists are the same.
    ylib_testing::shiftMtime(ZELK_SMB_CONF, 5);
    const auto again = getShare("team");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->szDenyList, "@sales team");
    EXPECT_STREQ(again->szWriteList, "@staff,bob,alice");
    EXPECT_STREQ(again->szReadList, "ann lee,@sales team,bob");
}

TEST(ShareLists, AListThatCannotBeCheckedKeepsItsNamesForTheNextDump)
{
    // A name that is no UTF-8 cannot even be upper-cased for its look-up:
    // the check of the whole list fails.
    const std::string unchecked = "bad\xFFname";
    writeAppliance("[team]\n"
                   "\tpath=/volume1/team\n"
                   "\tread list=nobody,\"ann lee\",bob,Bob," + unchecked + "\n"
                   "\twrite list=alice,ghost\n");
    SyslogCapture log;
    {
        const auto team = getShare("team");
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(std::string(team->szReadList), "ann lee,bob," + unchecked);
        // The other lists are checked as ever.
        EXPECT_STREQ(team->szWriteList, "alice");
    }
    EXPECT_TRUE(logLineHas(log, {"ZELKUserGetValidUserList2 error. sz[2]=[nobody,"}));
    dumpShares();
    EXPECT_EQ(seenLists("team").read, (Strings{"nobody", "ann lee", "bob", unchecked, "nobody"}));
}

struct UserFree {
    void operator()(ZELKUSER *u) const { ZELKUserFree(u); }
};
struct MResultFree {
    void operator()(YLIBMRESULT *r) const { YLIBCMResultFree(r); }
};
struct GroupFree {
    void operator()(ZELKGROUP *g) const { ZELKGroupFree(g); }
};

TEST(ShareLists, RenamedUsersAndGroupsWithBlanksReachTheFileServiceWhole)
{
    writeAppliance(kHandWritten);
    ASSERT_NE(getShare("team"), nullptr);

    // The user batch renames "ann lee"...
    PZELKUSER raw = nullptr;
    ASSERT_EQ(ZELKUserAlloc(&raw, "Ann Marie Lee", kHash, kAuto,
                            kAuto, nullptr, nullptr, nullptr, -1, 0, nullptr),
              0);
    const std::unique_ptr<ZELKUSER, UserFree> user(raw);
    const char *oldNames[] = {"ann lee"};
    PZELKUSER records[] = {user.get()};
    std::unique_ptr<YLIBMRESULT, MResultFree> res(YLIBCMResultAlloc());
    PYLIBMRESULT pres = res.release();
    SyslogCapture log;
    const int batch = ZELKUserSetMulti(oldNames, records, 1, &pres);
    res.reset(pres);
    std::string logged;
    for (const auto &l : log.lines())
        logged += l + "\n";
    ASSERT_EQ(batch, 0) << std::hex << YLIBCErrorGetCode() << "\n" << logged;
    // ... and the group "sales team" becomes "Sales Team West".
    const char *members[] = {"alice", nullptr};
    PZELKGROUP g = nullptr;
    ASSERT_EQ(ZELKGroupAlloc2(&g, "Sales Team West", 65536, members), 0);
    const std::unique_ptr<ZELKGROUP, GroupFree> group(g);
    ASSERT_EQ(ZELKGroupSet("sales team", group.get()), 0) << std::hex << YLIBCErrorGetCode();

    const SeenLists seen = seenLists("team");
    EXPECT_EQ(seen.deny, (Strings{"nobody", "@Sales Team West", "nobody"}));
    EXPECT_EQ(seen.write, (Strings{"nobody", "@staff", "bob", "alice", "nobody"}));
    EXPECT_EQ(seen.read, (Strings{"nobody", "Ann Marie Lee", "@Sales Team West", "bob", "nobody"}));
    EXPECT_EQ(seen.valid, (std::set<std::string>{"nobody", "Ann Marie Lee", "@Sales Team West",
                                                 "bob", "@staff", "alice"}));
    // The next build from the file keeps the renamed entries.
    ylib_testing::shiftMtime(ZELK_SMB_CONF, 5);
    const auto team = getShare("team");
    ASSERT_NE(team, nullptr);
    EXPECT_STREQ(team->szDenyList, "@Sales Team West");
    EXPECT_STREQ(team->szReadList, "Ann Marie Lee,@Sales Team West,bob");
}

}  // namespace
