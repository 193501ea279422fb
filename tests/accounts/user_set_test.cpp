// The user batch: creates, modifies and renames users in one database open
// with the plug-ins around it, carries renames into homes, preference
// folders, share and group lists, the FTP chroot list, the VPN privilege
// file and the network-backup secrets, and never loses an account or moves
// a folder it did not rename.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/pending_rename.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/standins/user_batch.h"
#include "testing/support/sweeps/account_sweep.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "ylib_cipher.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_mresult.h"
#include "zelk_group.h"
#include "zelk_netbkp.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// As a uid this asks the batch to choose: a create takes the next free one, and a modify or rename
// keeps the user's present one, except for uid 1022, which has a test of its own below.
constexpr uint32_t kAuto = 0xFFFFFFFFu;
// Serves both as the hash stored for the test accounts and as the default password of record().
// Handing the stored hash back is how a caller leaves a password alone.
const char kHash[] = "$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/";
const std::string kHomes = "/var/services/homes";

struct Account {
    std::string name;
    uint32_t uid;
    std::string hash = kHash;
};

// The member is spelled "Bob" in one group and "bob" in another, so a rename that compared names
// with case would miss one of them.
const char kMemberGroups[] = "administrators:x:101:admin\n"
                             "users:x:100:\n"
                             "staff:x:65536:Bob,alice\n"
                             "sys:x:500:bob\n";

// The base accounts plus these users, "/etc/group", homes switched on.
void writeAppliance(const std::vector<Account> &users, int currentUid = 1029,
                    const std::string &groups = kMemberGroups)
{
    auto files = baseAccountFiles();
    // The first line of the base file is replaced by one that carries the wanted current uid, from
    // which the search for a free uid starts. Everything after the first newline is kept.
    files.userConf = "#$_@UID__INDEX@_$" + std::to_string(currentUid) + "$\n" +
                     files.userConf.substr(files.userConf.find('\n') + 1);
    const std::string xs(32, 'X');
    for (const auto &u : users) {
        const std::string uid = std::to_string(u.uid);
        // The shell is /bin/sh here, while records made by record() name none and are stored with
        // /bin/csh. A /bin/csh in a later check therefore shows that the batch wrote the line.
        files.passwd += u.name + ":x:" + uid + ":100::" + kHomes + "/" + u.name + ":/bin/sh\n";
        files.shadow += u.name + ":" + u.hash + ":20000:0:99999:7:::\n";
        files.userConf += u.name + ":0:\n";
        files.smbpasswd += u.name + ":" + uid + ":" + xs + ":" + xs + ":[U          ]:LCT-5F5E1000:\n";
    }
    // A fresh appliance: no database tables from an earlier case.
    if (run({"sh", "-c", "rm -f /tmp/.db.*"}).status != 0)
        throw FixtureError("cannot remove the database tables");
    writeAccountFiles(files);
    writeFile("/etc/zelkinfo.conf", "codepage=\"utf8\"\nuserHomeEnable=\"yes\"\n");
    writeFile("/etc/group", std::string("#$_@GID__INDEX@_$65536$\n") + groups);
    writeFile("/etc/group_desc", "");
    // Only the parent folder is made. Users written here have no home until a test puts a file in
    // one, so a home found for a new user was made by the batch.
    makeDir(kHomes);
}

// The defaults describe a change of nothing but the name: stored hash, automatic uid and gid, no
// expiry. Null strings leave full name, home, shell and mail to the library. The returned User
// owns the record.
User record(const std::string &name, const char *password = kHash, uint32_t uid = kAuto,
            int32_t expire = -1)
{
    PZELKUSER u = nullptr;
    EXPECT_EQ(ZELKUserAlloc(&u, name.c_str(), password, uid, kAuto, nullptr, nullptr, nullptr,
                            expire, 0, nullptr),
              0);
    return User(u);
}

struct MResultFree {
    void operator()(YLIBMRESULT *r) const { YLIBCMResultFree(r); }
};

// One batch: old names (nullptr for a create) and records.
struct Batch {
    int result = 0;
    // The library's error code as it stood right after the call, kept here because later library
    // calls may overwrite it.
    int code = 0;
    std::vector<int> items;
    // Separate from the item results: a step around the items can fail while the items all report
    // 0. A missing result object counts as false.
    bool pluginOk = true;
};
Batch runBatch(const std::vector<const char *> &oldNames, const std::vector<User> &users)
{
    // Only borrowed pointers go to the batch, and "users" keeps the ownership. The batch writes
    // into the records, so a caller can read the uid that was chosen from its own User afterwards.
    std::vector<PZELKUSER> raw;
    for (const auto &u : users)
        raw.push_back(u.get());
    PYLIBMRESULT res = YLIBCMResultAlloc();
    Batch b;
    // The count comes from the records alone, so the list of old names must be at least as long.
    // Entry i of one belongs to entry i of the other.
    b.result = ZELKUserSetMulti(oldNames.data(), raw.data(), static_cast<int>(raw.size()), &res);
    b.code = YLIBCErrorGetCode();
    // The owner takes the pointer only after the call, because the call receives its address and
    // may replace it. Taking it earlier could free the wrong block.
    std::unique_ptr<YLIBMRESULT, MResultFree> owner(res);
    for (unsigned i = 0; res != nullptr && i < res->nItems; ++i)
        b.items.push_back(res->coreError[i]);
    b.pluginOk = res != nullptr && YLIBCMResultPluginSuccess(res) == 1;
    return b;
}

struct stat statOf(const std::string &path)
{
    // lstat reports a link as a link instead of following it, which the test of homes behind links
    // depends on. After a failure the returned structure is all zero, so later comparisons fail
    // too instead of reading garbage.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The line of a ":"-file that begins with the name, "" when none.
std::string lineOf(const std::string &text, const std::string &name)
{
    // The ":" is part of the comparison, so "bob" does not match the line of "bobby". Case counts,
    // so after a rename from "bob" to "Bob" the two spellings can be told apart.
    for (const auto &l : linesOf(text))
        if (l.compare(0, name.size() + 1, name + ":") == 0)
            return l;
    return "";
}

// Counts the times a file of the folder is replaced: every writer of these
// files renames a temporary file over it.
class WriteCounter {
public:
    // The descriptor does not block, so count() can read until nothing is left instead of hanging.
    // The counter must exist before the batch runs, since events are queued only from the watch
    // on.
    explicit WriteCounter(const std::string &dir) : fd_(inotify_init1(IN_NONBLOCK))
    {
        // The folder is watched, not the file: a replaced file is a new inode, and a watch on the
        // old one would miss later replacements. IN_MOVED_TO reports the target name of a rename.
        inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
    }
    ~WriteCounter() { close(fd_); }
    // Counting empties the queue, events of other files included. A second call sees only what
    // happened since the first, so two names cannot be counted from one run by calling this twice.
    int count(const std::string &name) const
    {
        // The buffer is read as event structures and needs their alignment.
        alignas(struct inotify_event) char buf[8192];
        int n = 0;
        for (;;) {
            const ssize_t got = read(fd_, buf, sizeof buf);
            if (got <= 0)
                return n;
            for (char *p = buf; p < buf + got;) {
                auto *ev = reinterpret_cast<struct inotify_event *>(p);
                if (ev->len > 0 && name == ev->name)
                    ++n;
                // Events vary in length: the header is followed by "len" bytes of padded name.
                // Stepping by the header size alone would land inside the name.
                p += sizeof(struct inotify_event) + ev->len;
            }
        }
    }

private:
    int fd_;
};

// bob stands only in the write list and carol only in the read list, beside a group entry. A
// rename of bob must change one list and leave the other as it is.
const char kSmbConfNamingUsers[] = "[global]\n"
                                   "\tworkgroup=WORKGROUP\n"
                                   "[music]\n"
                                   "\tpath=/volume1/music\n"
                                   "\twrite list=alice,bob\n"
                                   "\tread list=@staff,carol\n"
                                   "\tguest ok=yes\n"
                                   "\twriteable=no\n";

// The world of a rename of bob: a home and a preference folder with a file
// each, the VPN privilege bob=1, the chroot entry Bob, bob in a share's
// write list and Bob in the group staff.
void writeRenameWorld(const std::vector<Account> &extra = {})
{
    std::vector<Account> users = {{"alice", 1026}, {"bob", 1027}, {"carol", 1028}};
    users.insert(users.end(), extra.begin(), extra.end());
    writeAppliance(users);
    writeFile(kHomes + "/bob/notes.txt", "bob's\n");
    writeFile("/usr/zelk/etc/preference/bob/prefs", "p\n");
    // bob is the one with the privilege, so a rename that dropped the line and added a new one
    // with the default 0 would show.
    writeFile("/usr/zelk/etc/packages/VPNTrellis/privilege", "alice=0\nbob=1\n");
    writeFile("/usr/zelk/etc/packages/VPNTrellis/zelkvpn.conf", "privilege_enable=yes\n");
    // The entry is spelled "Bob" although the account is "bob": the list has to be matched without
    // regard to case.
    writeFile("/usr/zelk/etc/ftpchroot.conf", "Bob\ncarol\n");
    writeFile("/usr/zelk/etc/smb.conf", kSmbConfNamingUsers);
    writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"yes\"\n");
}

// The value of a key of the Samba configuration without the "nobody"
// entries the writer puts around every user list.
std::string smbKey(const std::string &key)
{
    for (const auto &l : linesOf(readFile("/usr/zelk/etc/smb.conf"))) {
        const size_t eq = l.find('=');
        // The key must begin before the "=", so a value that happens to contain the text does not
        // count. The first such line wins, which is enough as the test file names each list in one
        // share only.
        if (eq != std::string::npos && l.find(key) != std::string::npos && l.find(key) < eq)
        {
            // For example "nobody,alice,Robert,nobody" becomes "alice,Robert". Each end is
            // stripped once and only with its comma, so a list that is just "nobody" stays.
            std::string v = l.substr(eq + 1);
            if (v.rfind("nobody,", 0) == 0)
                v.erase(0, 7);
            if (v.size() >= 7 && v.compare(v.size() - 7, 7, ",nobody") == 0)
                v.erase(v.size() - 7);
            return v;
        }
    }
    // Kept distinct from an empty value, so a lost key is not mistaken for an emptied list.
    return "<none>";
}

std::string groupMembers(const std::string &group)
{
    const std::string line = lineOf(readFile("/etc/group"), group);
    // For a group that is not there the line is empty, rfind gives npos, and npos + 1 is 0, so the
    // result is "" just as for a group without members.
    return line.substr(line.rfind(':') + 1);
}

TEST(UserSet, CreateTakesTheNextFreeUidMakesTheHomeAndShowsThePluginsBeforeAndAfter)
{
    // The current uid is 1030 and the two after it are taken, so the search has to step over 1031
    // and 1032 and end at 1033.
    writeAppliance({{"ann", 1031}, {"ben", 1032}}, 1030);
    writeFile("/usr/zelk/etc/packages/VPNTrellis/privilege", "ann=1\n");
    writeFile("/usr/zelk/etc/packages/VPNTrellis/zelkvpn.conf", "privilege_enable=no\n");
    ylib_testing::installDumpPlugins();
    ylib_testing::installSlowPlugin();
    ylib_testing::QlamdStandin qlamd;
    auto radiusd = ylib_testing::radiusdStandin();

    auto dave = record("dave", "secret");
    std::vector<User> users;
    users.push_back(std::move(dave));
    const auto r = runBatch({nullptr}, users);
    ASSERT_EQ(r.result, 0) << std::hex << r.code;
    EXPECT_EQ(r.items, std::vector<int>{0});
    // The chosen uid is written back into the caller's record.
    EXPECT_EQ(users[0]->uid, 1033u);

    EXPECT_EQ(lineOf(readFile("/etc/passwd"), "dave"),
              "dave:x:1033:100::/var/services/homes/dave:/bin/csh");
    // The system's own tools read the result as well: pwck checks that passwd and shadow agree
    // without changing them, and getent goes through the C library's lookup.
    const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
    EXPECT_EQ(run({"getent", "passwd", "dave"}).out,
              "dave:x:1033:100::/var/services/homes/dave:/bin/csh\n");
    const auto home = statOf(kHomes + "/dave");
    EXPECT_TRUE(S_ISDIR(home.st_mode));
    EXPECT_EQ(home.st_mode & 07777, 0755u);
    EXPECT_EQ(home.st_uid, 1033u);
    EXPECT_EQ(home.st_gid, 100u);
    // With VPN privileges switched off a new user is listed without one.
    EXPECT_EQ(readFile("/usr/zelk/etc/packages/VPNTrellis/privilege"), "ann=1\ndave=0\n");
    {
        // The database is opened afresh, so this is the stored counter: a create moves the current
        // uid on to the one it handed out.
        PZELKUSERDB db = ZELKUserDBOpen();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(storedInt32(db->pPWDUID, "#CURRENT_UID", 12), 1033);
        ZELKUserDBClose(db);
    }

    auto pre = ylib_testing::pluginEnv("1.0", "pre");
    auto post = ylib_testing::pluginEnv("1.0", "post");
    // Before the change the plug-in sees the request: the uid is still 4294967295, the automatic
    // value, and the item's result is 0x2A00, which is replaced once the item is done. A create
    // has no original name, so that variable is absent rather than empty.
    EXPECT_EQ(pre["NITEMS"], "1");
    EXPECT_EQ(pre["USER_NAME_1"], "dave");
    EXPECT_EQ(pre["UID_1"], "4294967295");
    EXPECT_EQ(pre["USER_OP_RESULT_1"], "0x2A00");
    EXPECT_EQ(pre["RESULT"], "0");
    EXPECT_EQ(pre.count("ORIGIN_USER_NAME_1"), 0u);
    EXPECT_EQ(post["UID_1"], "1033");
    EXPECT_EQ(post["USER_OP_RESULT_1"], "0x0000");
    EXPECT_EQ(post["EXPIRE_STATE_1"], "unchanged");
    EXPECT_EQ(post["USER_EXPIRE_1"], "-1");
    EXPECT_EQ(post["RESULT"], "0");
    EXPECT_TRUE(ylib_testing::pluginEnv("1.1", "pre").empty());
    EXPECT_TRUE(ylib_testing::pluginEnv("1.1", "post").empty());
    // The script past its limit was started and did not hold the batch.
    EXPECT_TRUE(exists("/tmp/user_set-slow.pre"));
    EXPECT_TRUE(exists("/tmp/user_set-slow.post"));

    // The signal may arrive after the batch returns, so the test waits for it first and then
    // checks that there was exactly one.
    ASSERT_TRUE(qlamd.waitFor(47));
    EXPECT_EQ(qlamd.signals(), (std::vector<int>{47}));
    ASSERT_EQ(radiusd.calls().size(), 1u);
    EXPECT_EQ(radiusd.calls()[0].args, std::vector<std::string>{"reload"});
}

TEST(UserSet, RenameCarriesTheUserIntoHomePreferencesListsChrootAndVpn)
{
    writeRenameWorld();
    ylib_testing::installDumpPlugins();
    // Made after the world is written, so the test's own writes are not counted, and before the
    // batch, whose writes are.
    WriteCounter writes("/usr/zelk/etc");
    std::vector<User> users;
    users.push_back(record("Robert"));
    const auto r = runBatch({"bob"}, users);
    ASSERT_EQ(r.result, 0) << std::hex << r.code;

    // The uid stays 1027 because the record asked for an automatic one. The home path in the line
    // follows the name.
    EXPECT_EQ(lineOf(readFile("/etc/passwd"), "Robert"),
              "Robert:x:1027:100::/var/services/homes/Robert:/bin/csh");
    EXPECT_EQ(lineOf(readFile("/etc/passwd"), "bob"), "");
    EXPECT_EQ(readFile(kHomes + "/Robert/notes.txt"), "bob's\n");
    EXPECT_FALSE(exists(kHomes + "/bob"));
    EXPECT_EQ(readFile("/usr/zelk/etc/preference/Robert/prefs"), "p\n");
    EXPECT_FALSE(exists("/usr/zelk/etc/preference/bob"));
    EXPECT_EQ(readFile("/usr/zelk/etc/packages/VPNTrellis/privilege"), "alice=0\nRobert=1\n");
    // The chroot list drops the old entry and appends the new name at the end, while the Samba and
    // group lists below replace it in its place.
    EXPECT_EQ(readFile("/usr/zelk/etc/ftpchroot.conf"), "carol\nRobert\n");
    EXPECT_EQ(smbKey("write list"), "alice,Robert");
    EXPECT_EQ(smbKey("read list"), "@staff,carol");
    // The whole batch replaces the Samba configuration once.
    EXPECT_EQ(writes.count("smb.conf"), 1);
    EXPECT_EQ(groupMembers("staff"), "Robert,alice");
    EXPECT_EQ(groupMembers("sys"), "Robert");
    auto post = ylib_testing::pluginEnv("1.0", "post");
    EXPECT_EQ(post["ORIGIN_USER_NAME_1"], "bob");
    EXPECT_EQ(post["USER_NAME_1"], "Robert");
    EXPECT_EQ(post["UID_1"], "1027");
    EXPECT_EQ(post["EXPIRE_STATE_1"], "unchanged");
}

// With no share database built yet, a batch builds one before its change
// only when a name changes beyond its case: a rename by case alone, and a
// modify that keeps the name, leave the build to the next reader of the
// shares, and the lists still name every user.
TEST(UserSet, ShareListsKeepTheUsersOfABatchThatRenamesNobodyBeyondCase)
{
    struct Case {
        const char *what;
        const char *newName;
        uint32_t uid;
        std::string writeList;
    };
    const Case cases[] = {
        {"a new uid", "bob", 1040, "alice,bob"},
        {"a rename by case", "Bob", kAuto, "alice,Bob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilding the world also removes the database tables, so both cases start without a
        // share database.
        writeRenameWorld();
        std::vector<User> users;
        users.push_back(record(c.newName, kHash, c.uid));
        const auto r = runBatch({"bob"}, users);
        ASSERT_EQ(r.result, 0) << std::hex << r.code;
        EXPECT_EQ(smbKey("write list"), c.writeList);
        // This is the next reader of the shares. It must find the list that the file holds,
        // without the "nobody" entries.
        PZELKSHARE music = nullptr;
        ASSERT_EQ(ZELKShareGet("music", &music), 0);
        EXPECT_STREQ(music->szWriteList, c.writeList.c_str());
        ZELKShareFree(music);
    }
}

TEST(UserSet, RenameReachesTheMemberListsOfSystemGroupsToo)
{
    // Groups of each kind the group database keeps: below 100, the
    // administrators, "users", gid 102, a system gid the listings hide, and
    // a normal group.
    const std::string groups = "root:x:0:\n"
                               "wheel:x:10:alice,bob\n"
                               "users:x:100:bob\n"
                               "administrators:x:101:admin,BOB\n"
                               "printers:x:102:bob\n"
                               "sys:x:500:bob\n"
                               "staff:x:65536:Bob,alice\n";
    writeAppliance({{"alice", 1026}, {"bob", 1027}}, 1029, groups);
    std::vector<User> users;
    users.push_back(record("Robert"));
    const auto r = runBatch({"bob"}, users);
    ASSERT_EQ(r.result, 0) << std::hex << r.code;
    const std::string group = readFile("/etc/group");
    // Only the index line is cut off. The rest is compared as a whole, so a changed order, a lost
    // group or a second entry would show as well.
    EXPECT_EQ(group.substr(group.find('\n') + 1), "root:x:0:\n"
                                                  "wheel:x:10:alice,Robert\n"
                                                  "users:x:100:Robert\n"
                                                  "administrators:x:101:admin,Robert\n"
                                                  "printers:x:102:Robert\n"
                                                  "sys:x:500:Robert\n"
                                                  "staff:x:65536:Robert,alice\n");
    // grpck cannot read the index line; the rest is a group file it accepts.
    writeFile("/tmp/group.check", group.substr(group.find('\n') + 1));
    const auto grpck = run({"grpck", "-qr", "/tmp/group.check"});
    EXPECT_EQ(grpck.status, 0) << grpck.out << grpck.err;
    EXPECT_EQ(run({"getent", "group", "wheel"}).out, "wheel:x:10:alice,Robert\n");

    // A new user of the old name belongs to none of those groups.
    std::vector<User> again;
    // The old name is free again after the rename. Had any member list kept it, this new user
    // would silently gain that membership.
    again.push_back(record("bob", "pw"));
    ASSERT_EQ(runBatch({nullptr}, again).result, 0);
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    // "users" is left out because new users get gid 100, so the new bob does belong there.
    for (const char *g : {"wheel", "administrators", "printers", "sys", "staff"}) {
        SCOPED_TRACE(g);
        YLIBCSzListClear(list);
        ASSERT_EQ(ZELKGroupListMember(g, &list), 0) << std::hex << YLIBCErrorGetCode();
        // The comparison ignores case, because member lists match names that way and a leftover
        // "BOB" would count as the new user.
        for (int i = 0; i < list->nItem; ++i)
            EXPECT_STRCASENE(list->item[i], "bob");
    }
    YLIBCSzListFree(list);
}

TEST(UserSet, RenameVariantsMoveExactlyWhatWasRenamed)
{
    struct Case {
        const char *what;
        std::vector<const char *> oldNames;
        std::vector<std::string> newNames;
        std::vector<int> items;
        std::string home;       // where bob's home is afterwards
        std::string writeList;  // the share's write list afterwards
        std::string staff;      // the group's members afterwards
    };
    // Items work in order, and a later old name may be one that an earlier item made. In "twice",
    // bob becomes Carl and then Dan. In the swap, bob goes to Tmp, carol to bob and Tmp to carol,
    // so bob's files end under "carol" and carol's list entry becomes "bob".
    const std::vector<Case> cases = {
        {"a change of case", {"bob"}, {"Bob"}, {0}, "Bob", "alice,Bob", "Bob,alice"},
        {"the caller's spelling of the old name", {"BOB"}, {"bob"}, {0}, "bob", "alice,bob",
         "Bob,alice"},
        {"onto an existing user", {"bob"}, {"alice"}, {ZELK_ERR_USER_EXISTS}, "bob", "alice,bob",
         "Bob,alice"},
        {"twice in one batch", {"bob", "Carl"}, {"Carl", "Dan"}, {0, 0}, "Dan", "alice,Dan",
         "Dan,alice"},
        {"a swap through a free name", {"bob", "carol", "Tmp"}, {"Tmp", "bob", "carol"},
         {0, 0, 0}, "carol", "alice,carol", "carol,alice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeRenameWorld();
        std::vector<User> users;
        for (const auto &n : c.newNames)
            users.push_back(record(n));
        const auto before = readFile("/usr/zelk/etc/smb.conf");
        const auto r = runBatch(c.oldNames, users);
        EXPECT_EQ(r.items, c.items);
        // The batch succeeds only when all its items are 0.
        EXPECT_EQ(r.result, c.items == std::vector<int>(c.items.size(), 0) ? 0 : -1);
        // The content identifies the folder: in the swap a home called "bob" exists too, but the
        // file with this text must be in the one bob ended in.
        EXPECT_EQ(readFile(kHomes + "/" + c.home + "/notes.txt"), "bob's\n");
        EXPECT_EQ(readFile("/usr/zelk/etc/preference/" + c.home + "/prefs"), "p\n");
        EXPECT_EQ(smbKey("write list"), c.writeList);
        EXPECT_EQ(groupMembers("staff"), c.staff);
        // A refused rename must leave the lists untouched, not just equal in meaning, so the Samba
        // file is compared byte for byte.
        if (c.items[0] != 0) {
            EXPECT_EQ(r.code, c.items[0]);
            EXPECT_EQ(readFile("/usr/zelk/etc/smb.conf"), before);
            EXPECT_EQ(readFile("/usr/zelk/etc/packages/VPNTrellis/privilege"), "alice=0\nbob=1\n");
        }
    }
}

TEST(UserSet, NetworkBackupSecretsAreMadeOnlyFromPasswordsTheCallerGave)
{
    // The blocks build on one another: the first turns bob into "rsync", the third renames that
    // user again, and both rely on the secrets file the earlier blocks left.
    writeRenameWorld();
    writeFile("/etc/rsyncd.secrets", "root:kept\n", 0640, 0, 25);
    writeFile("/etc/rsyncd.conf", "auth users = root\nsecrets file = /etc/rsyncd.secrets\n");
    {
        SCOPED_TRACE("renamed to rsync with the stored hash handed back");
        std::vector<User> users;
        users.push_back(record("rsync"));
        ASSERT_EQ(runBatch({"bob"}, users).result, 0);
        // Commas are put around both the list and the name, so only a whole entry matches, also at
        // the ends of the list.
        EXPECT_NE(("," + groupMembers("smmsp") + ",").find(",rsync,"), std::string::npos)
            << readFile("/etc/group");
        // No secret is made of the hash: the secrets stay as they were.
        EXPECT_EQ(readFile("/etc/rsyncd.secrets"), "root:kept\n");
    }
    {
        SCOPED_TRACE("a new password of admin");
        std::vector<User> users;
        users.push_back(record("admin", "s3cret"));
        ASSERT_EQ(runBatch({"admin"}, users).result, 0);
        char hashed[64] = {};
        // admin's secret is kept under the name "root". Its line holds the hashed password, a "|"
        // and the password encrypted in a form that can be decrypted, and the test takes it apart
        // in that order.
        ASSERT_GT(ZELKNetBkpCryptPass("s3cret", hashed, sizeof hashed), 0);
        const std::string line = lineOf(readFile("/etc/rsyncd.secrets"), "root");
        const std::string prefix = std::string("root:") + hashed + "|";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        char plain[64] = {};
        ASSERT_NE(YLIBCryptSzDecrypt(line.substr(prefix.size()).c_str(), plain, sizeof plain),
                  nullptr);
        EXPECT_STREQ(plain, "s3cret");
    }
    {
        SCOPED_TRACE("a backup user renamed whose secret cannot be read");
        const auto before = readFile("/etc/rsyncd.secrets");
        std::vector<User> users;
        // The first block wrote no secret for "rsync", so there is none to carry over to the new
        // spelling.
        users.push_back(record("Rsync"));
        ASSERT_EQ(runBatch({"rsync"}, users).result, 0);
        // Only the name follows; no empty secret takes the place of one
        // that could not be read.
        EXPECT_EQ(readFile("/etc/rsyncd.secrets"), before);
        EXPECT_NE(("," + groupMembers("smmsp") + ",").find(",Rsync,"), std::string::npos)
            << readFile("/etc/group");
    }
    {
        SCOPED_TRACE("the service off");
        writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"no\"\n");
        const auto before = readFile("/etc/rsyncd.secrets");
        std::vector<User> users;
        // A new password is given, as in the second block. Only the switch in the configuration
        // differs, so it alone keeps the secrets from being rewritten.
        users.push_back(record("admin", "other"));
        ASSERT_EQ(runBatch({"admin"}, users).result, 0);
        EXPECT_EQ(readFile("/etc/rsyncd.secrets"), before);
    }
}

const char kPendingRecord[] = "/usr/zelk/etc/user_set/pending_rename";

TEST(UserSet, ARenameKilledAfterTheDumpIsFinishedByTheNextBatch)
{
    writeRenameWorld();
    // Without the fault library the added fault would do nothing and the child would simply finish
    // its rename.
    ASSERT_TRUE(ylib_testing::loaded());
    // The first step after the dump moves the preference folder.
    ylib_testing::addFault({.call = "rename", .device = "/usr/zelk/etc/preference/bob", .error = -9});
    const int status = inChild([] {
        std::vector<User> users;
        users.push_back(record("Robert"));
        runBatch({"bob"}, users);
        return 0;
    });
    // The fault must be gone before the next batch, which moves the same folder and would be
    // killed in the test's own process.
    ylib_testing::clearFaults();
    ASSERT_EQ(status, 128 + 9);
    // Killed with the account files written and nothing else moved.
    EXPECT_NE(lineOf(readFile("/etc/passwd"), "Robert"), "");
    EXPECT_TRUE(exists(kHomes + "/bob/notes.txt"));
    EXPECT_TRUE(exists("/usr/zelk/etc/preference/bob/prefs"));
    // One line per rename: uid, old name, new name. The uid lets a later batch check that the
    // account it finds under the new name is the renamed one.
    EXPECT_EQ(readFile(kPendingRecord), "#pending user renames\n1027:bob:Robert\n");
    EXPECT_EQ(statOf(kPendingRecord).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(kPendingRecord).st_uid, 0u);
    EXPECT_EQ(statOf("/usr/zelk/etc/user_set").st_mode & 07777, 0700u);

    // Any later change of users finishes the rename first.
    std::vector<User> users;
    // The batch names neither bob nor Robert, so whatever moves below was driven by the record
    // alone.
    users.push_back(record("carl", "pw"));
    const auto r = runBatch({nullptr}, users);
    ASSERT_EQ(r.result, 0) << std::hex << r.code;
    EXPECT_EQ(readFile(kHomes + "/Robert/notes.txt"), "bob's\n");
    EXPECT_FALSE(exists(kHomes + "/bob"));
    EXPECT_EQ(readFile("/usr/zelk/etc/preference/Robert/prefs"), "p\n");
    EXPECT_FALSE(exists("/usr/zelk/etc/preference/bob"));
    EXPECT_EQ(smbKey("write list"), "alice,Robert");
    EXPECT_EQ(groupMembers("staff"), "Robert,alice");
    EXPECT_EQ(readFile("/usr/zelk/etc/ftpchroot.conf"), "carol\nRobert\n");
    EXPECT_EQ(readFile("/usr/zelk/etc/packages/VPNTrellis/privilege"), "alice=0\nRobert=1\n");
    EXPECT_TRUE(exists(kHomes + "/carl"));
    EXPECT_FALSE(exists(kPendingRecord));
}

// What a finished rename of bob to Robert leaves in every file and folder
// the batch keeps a user in; "" when all of it holds, else what does not.
std::string notCarried()
{
    std::string out;
    // Failures are gathered rather than stopping at the first, so one run shows everything that
    // was left behind.
    const auto expect = [&out](bool holds, const std::string &what) {
        if (!holds) out += what + "\n";
    };
    // Both halves matter: the new name must be there and the old one gone. A file written twice
    // could hold both.
    for (const char *file : {"/etc/passwd", "/etc/shadow", "/usr/zelk/etc/private/smbpasswd"})
        expect(!lineOf(readFile(file), "Robert").empty() && lineOf(readFile(file), "bob").empty(),
               file);
    // These two files may be missing. When there, they are searched for "bob" anywhere in the
    // text, not only at the start of a line.
    for (const char *file : {"/etc/zelkuser.conf", "/etc/zelkappprivilege.conf"})
        expect(!exists(file) || readFile(file).find("bob") == std::string::npos, file);
    expect(exists(kHomes + "/Robert/notes.txt") && !exists(kHomes + "/bob"), "the home");
    expect(exists("/usr/zelk/etc/preference/Robert/prefs") &&
               !exists("/usr/zelk/etc/preference/bob"),
           "the preferences");
    expect(readFile("/usr/zelk/etc/packages/VPNTrellis/privilege") == "alice=0\nRobert=1\n",
           "the VPN privileges");
    expect(readFile("/usr/zelk/etc/ftpchroot.conf") == "carol\nRobert\n", "the FTP chroot list");
    expect(smbKey("write list") == "alice,Robert", "the Samba configuration");
    expect(groupMembers("staff") == "Robert,alice", "the group file");
    expect(!exists(kPendingRecord), "the pending record removed");
    return out;
}

// A dump that fails at the rename of one of its files has renamed those
// before it: the batch fails, its record stays, and the retry finishes the
// dump and every step after it from the record.
TEST(UserSet, ARenameWhoseDumpFailsAtOneOfItsRenamesIsFinishedByTheRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    for (const char *temp : {"/usr/zelk/etc/private/smbpasswd.tmp", "/etc/shadow.tmp",
                             "/etc/passwd.tmp", "/etc/zelkuser.conf.tmp"}) {
        SCOPED_TRACE(temp);
        // The record and folders of the previous round must go first, or this round's batch would
        // begin by finishing the old rename.
        run({"rm", "-rf", "/usr/zelk/etc/user_set", "/usr/zelk/etc/preference", kHomes});
        writeRenameWorld();
        ylib_testing::addFault({.call = "rename", .device = temp, .error = EIO});
        std::vector<User> users;
        users.push_back(record("Robert"));
        const auto failed = runBatch({"bob"}, users);
        // Read before the faults are cleared. A fault that never fired would turn the round into
        // an ordinary rename that proves nothing.
        const bool fired = !ylib_testing::failures().empty();
        ylib_testing::clearFaults();
        ASSERT_TRUE(fired);
        EXPECT_EQ(failed.result, -1);
        EXPECT_NE(failed.code, 0);
        EXPECT_TRUE(exists(kPendingRecord));
        std::vector<User> again;
        again.push_back(record("Robert"));
        // The result is left unchecked on purpose: depending on which file failed, the accounts
        // may already hold Robert, so the retry may find no bob to rename. Only the state it
        // leaves counts.
        runBatch({"bob"}, again);
        EXPECT_EQ(notCarried(), "");
    }
}

// A creation whose dump fails at its last rename has the new users in the
// other account files: it fails, keeps its homes record, and the next
// batch makes their homes.
TEST(UserSet, ACreationWhoseDumpFailsAtItsLastRenameHasItsHomesMadeByTheNextBatch)
{
    ASSERT_TRUE(ylib_testing::loaded());
    writeAppliance({{"alice", 1026}});
    // This file is the last to be renamed, so the others already name both users when the dump
    // fails.
    ylib_testing::addFault({.call = "rename", .device = "/etc/zelkuser.conf.tmp", .error = EIO});
    std::vector<User> users;
    users.push_back(record("carl", "pw"));
    users.push_back(record("dana", "pw"));
    const auto failed = runBatch({nullptr, nullptr}, users);
    const bool fired = !ylib_testing::failures().empty();
    ylib_testing::clearFaults();
    ASSERT_TRUE(fired);
    EXPECT_EQ(failed.result, -1);
    EXPECT_NE(failed.code, 0);
    // Both users are recorded, since neither got a home before the batch gave up.
    EXPECT_EQ(zelk::user::ReadPending(zelk::user::PendingKind::UserHomes).size(), 2u);

    std::vector<User> next;
    next.push_back(record("erin", "pw"));
    EXPECT_EQ(runBatch({nullptr}, next).result, 0);
    for (const char *name : {"carl", "dana", "erin"}) {
        SCOPED_TRACE(name);
        const auto home = statOf(kHomes + "/" + name);
        EXPECT_TRUE(S_ISDIR(home.st_mode));
        // The uid in the account line must be the owner of the folder. It is read from the folder,
        // so the check also holds for erin, whose uid depends on what the failed batch used up.
        EXPECT_EQ(lineOf(readFile("/etc/passwd"), name)
                      .rfind(std::string(name) + ":x:" + std::to_string(home.st_uid) + ":", 0),
                  0u);
    }
    EXPECT_TRUE(zelk::user::ReadPending(zelk::user::PendingKind::UserHomes).empty());
}

TEST(UserSet, ACreationKilledBeforeItsHomesIsFinishedByTheNextBatch)
{
    ASSERT_TRUE(ylib_testing::loaded());
    const char kHomesRecord[] = "/usr/zelk/etc/user_set/pending_homes";
    struct Case {
        const char *what;
        bool modify;  // the next batch: a modify of carl, else the same creation again
        std::vector<int> items;
    };
    // Repeating the creation is refused for both items because the users exist, yet their homes
    // must be there afterwards. A modify of carl alone must make dana's home too: the record is
    // finished whatever the batch asks for.
    const Case cases[] = {
        {"the same creation again", false, {0x1C00, 0x1C00}},
        {"a modify of one of them", true, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run({"rm", "-rf", "/usr/zelk/etc/user_set", kHomes});
        writeAppliance({{"alice", 1026}});
        // The last replacement of the account files: the users exist.
        ylib_testing::addFault({.call = "rename", .device = "/etc/zelkuser.conf.tmp", .error = -9});
        const int status = inChild([] {
            std::vector<User> users;
            users.push_back(record("carl", "pw"));
            users.push_back(record("dana", "pw"));
            runBatch({nullptr, nullptr}, users);
            return 0;
        });
        ylib_testing::clearFaults();
        ASSERT_EQ(status, 128 + 9);
        // The current uid is 1029, so the two users got 1030 and 1031, and the record below lists
        // the same pair.
        EXPECT_EQ(lineOf(readFile("/etc/passwd"), "carl"),
                  "carl:x:1030:100::/var/services/homes/carl:/bin/csh");
        EXPECT_FALSE(exists(kHomes + "/carl"));
        EXPECT_EQ(readFile(kHomesRecord), "#pending user homes\n1030:carl\n1031:dana\n");
        EXPECT_EQ(statOf(kHomesRecord).st_mode & 07777, 0600u);

        std::vector<User> users;
        users.push_back(record("carl", c.modify ? "other" : "pw"));
        if (!c.modify)
            users.push_back(record("dana", "pw"));
        const auto r = c.modify ? runBatch({"carl"}, users) : runBatch({nullptr, nullptr}, users);
        EXPECT_EQ(r.items, c.items);
        // The mode and ownership must match those of a home made in an unbroken run, with the uid
        // from the record and the gid of "users".
        for (const auto &[name, uid] : {std::pair{"carl", 1030u}, std::pair{"dana", 1031u}}) {
            SCOPED_TRACE(name);
            const auto home = statOf(kHomes + "/" + name);
            EXPECT_TRUE(S_ISDIR(home.st_mode));
            EXPECT_EQ(home.st_mode & 07777, 0755u);
            EXPECT_EQ(home.st_uid, uid);
            EXPECT_EQ(home.st_gid, 100u);
        }
        EXPECT_FALSE(exists(kHomesRecord));
        const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
        EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
        EXPECT_TRUE(noDumpTemporaries());
    }
}

TEST(UserSet, TemporariesOfAKilledDumpAreRemovedByTheNextChangeOfTheAccounts)
{
    struct Case {
        const char *what;
        // Each change reaches the account files through a different entry point, and all three
        // must clear the leftovers.
        std::function<bool()> change;
    };
    const Case cases[] = {
        {"a user batch",
         [] {
             std::vector<User> users;
             users.push_back(record("carl", "pw"));
             return runBatch({nullptr}, users).result == 0;
         }},
        {"a group change",
         [] {
             PZELKGROUP g = nullptr;
             const char *none[] = {nullptr};
             if (ZELKGroupAlloc2(&g, "dev", UINT32_MAX, none) != 0)
                 return false;
             const bool done = ZELKGroupSet(nullptr, g) == 0;
             ZELKGroupFree(g);
             return done;
         }},
        {"a privilege change",
         [] {
             PYLIBSZLIST list = YLIBCSzListAlloc(512);
             if (list == nullptr || YLIBCSzListPush(&list, "ZELK.FTP") < 0)
                 return false;
             const char *names[] = {"alice"};
             const bool done = ZELKUserPrivilegeSet(names, &list, 1) == 0;
             YLIBCSzListFree(list);
             return done;
         }},
    };
    // What dumps killed while writing leave (the first file of each rename
    // order is there, so no dump was among its renames).
    const std::vector<std::string> leftovers = {
        "/etc/zelkappprivilege.tmp", "/etc/passwd.tmp",     "/usr/zelk/etc/private/smbpasswd.tmp",
        "/etc/group_tmp",            "/etc/group_desc.tmp", "/usr/zelk/etc/smb.conf.tmp"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeAppliance({{"alice", 1026}});
        writeFile("/usr/zelk/etc/smb.conf", kSmbConfNamingUsers);
        const auto passwd = readFile("/etc/passwd");
        // All leftovers are planted for each change, including files that the change itself has no
        // reason to write, so the cleanup cannot be limited to the files being dumped.
        for (const auto &path : leftovers)
            writeFile(path, "half written\n", 0600);
        ASSERT_TRUE(c.change());
        for (const auto &path : leftovers)
            EXPECT_FALSE(exists(path)) << path;
        // A leftover must be deleted, not renamed into place as if its dump had been finished.
        EXPECT_EQ(readFile("/etc/passwd").find("half written"), std::string::npos);
        EXPECT_EQ(readFile("/etc/group").find("half written"), std::string::npos);
    }
}

TEST(UserSet, OnlyATrustedRecordOfARenameTheAccountsHoldMovesFolders)
{
    struct Case {
        const char *what;
        std::string text;
        mode_t mode;
        uid_t owner;
        mode_t folderMode;
        bool link;
        // Whether bob's home and preference folder end under Robert's name.
        bool moved;
        // A refused record is deleted as well, so it is not considered again by later batches.
        // Only the last case keeps it.
        bool recordGone;
    };
    const std::string renamed = "#pending user renames\n1027:bob:Robert\n";
    // Apart from the first, each case spoils one property: uid, name, heading, mode, owner, being
    // a plain file, or the folder's mode. With the folder open to others, the record is neither
    // followed nor removed.
    const std::vector<Case> cases = {
        {"a record of the rename", renamed, 0600, 0, 0700, false, true, true},
        {"another uid than the user has", "#pending user renames\n1028:bob:Robert\n", 0600, 0,
         0700, false, false, true},
        {"a name the accounts do not hold", "#pending user renames\n1027:bob:Bobby\n", 0600, 0,
         0700, false, false, true},
        {"no record's form", "1027:bob:Robert\n", 0600, 0, 0700, false, false, true},
        {"writable by others", renamed, 0666, 0, 0700, false, false, true},
        {"another user's", renamed, 0600, 65534, 0700, false, false, true},
        {"a link to a record", renamed, 0600, 0, 0700, true, false, true},
        {"a folder others may enter", renamed, 0600, 0, 0755, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The accounts hold the rename; the folders are those of bob.
        writeAppliance({{"alice", 1026}, {"Robert", 1027}, {"carol", 1028}});
        run({"rm", "-rf", "/usr/zelk/etc/user_set", kHomes + "/Robert", kHomes + "/bob",
             "/usr/zelk/etc/preference"});
        writeFile(kHomes + "/bob/notes.txt", "bob's\n");
        writeFile("/usr/zelk/etc/preference/bob/prefs", "p\n");
        makeDir("/usr/zelk/etc/user_set", c.folderMode);
        if (c.link) {
            // The target has the right text, mode and owner, so being reached through a link is
            // the only reason to refuse it.
            writeFile("/usr/zelk/etc/record", c.text, c.mode, c.owner);
            ASSERT_EQ(symlink("/usr/zelk/etc/record", kPendingRecord), 0);
        } else {
            writeFile(kPendingRecord, c.text, c.mode, c.owner);
        }
        std::vector<User> users;
        users.push_back(record("carl", "pw"));
        // A record that is not followed does not hold up the batch: carl is created in all cases.
        ASSERT_EQ(runBatch({nullptr}, users).result, 0);
        EXPECT_EQ(exists(kHomes + "/Robert/notes.txt"), c.moved);
        EXPECT_EQ(exists(kHomes + "/bob/notes.txt"), !c.moved);
        EXPECT_EQ(exists("/usr/zelk/etc/preference/Robert/prefs"), c.moved);
        EXPECT_EQ(exists(kPendingRecord), !c.recordGone);
    }
}

TEST(UserSet, ABackupUserWhoseAllowedUsersLineCannotBeChangedFailsItsItem)
{
    ylib_testing::skipPauses();
    writeRenameWorld();
    writeFile("/etc/rsyncd.secrets", "rsync:kept\n", 0640, 0, 25);
    const std::string conf = "[backup]\n  auth users = rsync\nsecrets file = /etc/rsyncd.secrets\n";
    {
        SCOPED_TRACE("an indented line is the allowed-users line");
        // The line keeps its indentation, and admin is added to it as "root", the name its secret
        // is stored under.
        writeFile("/etc/rsyncd.conf", conf);
        std::vector<User> users;
        users.push_back(record("admin", "s3cret"));
        const auto r = runBatch({"admin"}, users);
        ASSERT_EQ(r.result, 0) << std::hex << r.code;
        EXPECT_EQ(readFile("/etc/rsyncd.conf"),
                  "[backup]\n  auth users = rsync,root\nsecrets file = /etc/rsyncd.secrets\n");
        EXPECT_NE(lineOf(readFile("/etc/rsyncd.secrets"), "root"), "");
    }
    {
        SCOPED_TRACE("a configuration that cannot be replaced");
        writeFile("/etc/rsyncd.conf", conf);
        const auto secrets = readFile("/etc/rsyncd.secrets");
        const auto shadow = lineOf(readAccountFiles().shadow, "admin");
        // A file that is itself a mount point cannot be replaced by rename, so binding the file
        // onto itself makes just that step fail while reading still works.
        ASSERT_EQ(mount("/etc/rsyncd.conf", "/etc/rsyncd.conf", nullptr, MS_BIND, nullptr), 0);
        std::vector<User> users;
        users.push_back(record("admin", "other"));
        const auto r = runBatch({"admin"}, users);
        // Unmounted before the first check, so the mount does not outlive a failed assertion and
        // the file is compared in its normal place.
        umount("/etc/rsyncd.conf");
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.items, std::vector<int>{YLIB_ERR_RENAME});
        EXPECT_TRUE(r.pluginOk);
        // The account changed; no secret was written for it.
        EXPECT_NE(lineOf(readAccountFiles().shadow, "admin"), shadow);
        EXPECT_EQ(readFile("/etc/rsyncd.secrets"), secrets);
        EXPECT_EQ(readFile("/etc/rsyncd.conf"), conf);
    }
}

TEST(UserSet, HomeMountsAreRemovedOnlyInsideTheRenamedHome)
{
    writeRenameWorld();
    makeDir(kHomes + "/bob/iso");
    // "bobby" begins with the same letters as "bob", so the match must include the slash after the
    // name. The third mount lies outside the homes altogether.
    MountTableLines table("/dev/loop0 /var/services/homes/bob/iso iso9660 ro 0 0\n"
                          "/dev/loop1 /var/services/homes/bobby/iso iso9660 ro 0 0\n"
                          "/dev/loop2 /volume1/iso iso9660 ro 0 0\n");
    auto tool = zelkmountStandin();
    std::vector<User> users;
    users.push_back(record("Robert"));
    ASSERT_EQ(runBatch({"bob"}, users).result, 0);
    ASSERT_EQ(tool.calls().size(), 1u);
    EXPECT_EQ(tool.calls()[0].args,
              (std::vector<std::string>{"--remove", "/var/services/homes/bob/iso"}));
}

TEST(UserSet, ModifyListConfigReplacesWholeEntries)
{
    PYLIBSZHASH map = YLIBCSzHashAlloc(512);
    // The key is in capitals while the lists below use "bob" as well: lookups in this table ignore
    // case.
    ASSERT_GE(YLIBCSzHashSetValue(&map, "BOB", "Robert"), 0);
    struct Case {
        const char *in;
        int result;
        const char *out;
    };
    // When something is replaced, empty entries vanish and repeats stay, so the first case gives
    // "Robert" twice. When nothing is replaced, the text is returned as it was, empty entries
    // included. "@bob" is a group and stays.
    const Case cases[] = {
        {"alice,bob,@staff,,BOB", 1, "alice,Robert,@staff,Robert"},
        {"alice,,carol", 0, nullptr},
        {"", 0, nullptr},
        {"bob", 1, "Robert"},
        {",bob,", 1, "Robert"},
        {"@bob,bobby,xbob", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        char *out = nullptr;
        size_t cb = 0;
        EXPECT_EQ(ZELKUserModifyListConfig(c.in, &out, &cb, map), c.result);
        // Ownership depends on the result: 1 returns a new buffer for the caller to free, 0
        // returns the input pointer itself, which must not be freed here because it is a literal.
        if (c.result == 1) {
            EXPECT_STREQ(out, c.out);
            free(out);
        } else {
            EXPECT_EQ(out, c.in);  // the caller's own text
        }
    }
    char *out = nullptr;
    size_t cb = 0;
    EXPECT_EQ(ZELKUserModifyListConfig(nullptr, &out, &cb, map), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    YLIBCSzHashFree(map);
}

TEST(UserSet, NamesAreCheckedPerItem)
{
    writeAppliance({});
    const std::string cjk = [] {
        std::string s;
        // 64 characters of three bytes make 192 bytes and pass, while 65 plain letters do not: the
        // limit counts characters, not bytes.
        for (int i = 0; i < 64; ++i)
            s += "\xE5\x90\x8D";  // one CJK character
        return s;
    }();
    struct Case {
        std::string name;
        int code;
    };
    const std::vector<Case> cases = {
        {"-x", ZELK_ERR_BAD_NAME},  {"x ", ZELK_ERR_BAD_NAME},
        {" x", ZELK_ERR_BAD_NAME},  {"a/b", ZELK_ERR_BAD_NAME}, {"a:b", ZELK_ERR_BAD_NAME},
        {std::string(65, 'n'), ZELK_ERR_BAD_NAME},             {".", ZELK_ERR_BAD_NAME},
        {"..", ZELK_ERR_BAD_NAME},  {"a b", 0},                 {cjk, 0},
        {"\xC3\xBC", 0},
    };
    std::vector<User> users;
    std::vector<const char *> oldNames;
    std::vector<int> expected;
    for (const auto &c : cases) {
        users.push_back(record(c.name, "pw"));
        oldNames.push_back(nullptr);
        expected.push_back(c.code);
    }
    // All names go through one batch, so a refused name must cost only its own item and the good
    // ones after it must still be created.
    const auto r = runBatch(oldNames, users);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.items, expected);
    EXPECT_EQ(BlZELKUserIsValidName(""), 0);
    for (const auto &c : cases) {
        if (c.code != 0)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_NE(lineOf(readFile("/etc/passwd"), c.name), "");
        EXPECT_TRUE(S_ISDIR(statOf(kHomes + "/" + c.name).st_mode));
    }
    // Nothing beside the homes of the new users.
    EXPECT_EQ(run({"sh", "-c", "ls -A /var/services/homes | wc -l"}).out, "3\n");
}

TEST(UserSet, HomesAreNeverTakenOverThroughLinksNorNestedIntoExistingFolders)
{
    writeRenameWorld();
    makeDir("/volume1/elsewhere", 0700);
    // Making eve's home through this link would hand a folder outside the homes to her. Its owner
    // and mode are compared afterwards.
    ASSERT_EQ(symlink("/volume1/elsewhere", (kHomes + "/eve").c_str()), 0);
    writeFile(kHomes + "/Robert/old.txt", "someone else's\n");
    // An empty folder needs its own case: rename() replaces an empty directory without complaint,
    // so Sam's folder would be lost unless its existence is checked first. Robert's, which has a
    // file in it, would make rename() fail by itself.
    makeDir(kHomes + "/Sam");
    writeFile(kHomes + "/carol/c.txt", "carol's\n");
    writeFile("/usr/zelk/etc/preference/carol/prefs", "c\n");
    writeFile("/usr/zelk/etc/preference/Sam/other", "o\n");
    SyslogCapture log;
    std::vector<User> users;
    users.push_back(record("eve", "pw"));
    users.push_back(record("Robert"));
    users.push_back(record("Sam"));
    const auto r = runBatch({nullptr, "bob", "carol"}, users);
    // A home that cannot be taken over does not fail the item. The account is created or renamed,
    // the old folders stay, and for bob the log tells of it.
    EXPECT_EQ(r.items, (std::vector<int>{0, 0, 0}));
    const auto target = statOf("/volume1/elsewhere");
    EXPECT_EQ(target.st_uid, 0u);
    EXPECT_EQ(target.st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISLNK(statOf(kHomes + "/eve").st_mode));
    // Robert's and Sam's folders were there: bob's and carol's stay where
    // they are, and nothing is put inside the others.
    EXPECT_EQ(readFile(kHomes + "/bob/notes.txt"), "bob's\n");
    EXPECT_EQ(run({"ls", "-A", kHomes + "/Robert"}).out, "old.txt\n");
    EXPECT_EQ(run({"ls", "-A", kHomes + "/Sam"}).out, "");
    EXPECT_EQ(readFile(kHomes + "/carol/c.txt"), "carol's\n");
    EXPECT_EQ(run({"ls", "-A", "/usr/zelk/etc/preference/Sam"}).out, "other\n");
    EXPECT_EQ(readFile("/usr/zelk/etc/preference/carol/prefs"), "c\n");
    EXPECT_TRUE(logLineHas(log, {"cmd failed:", "/var/services/homes/bob"}));
}

TEST(UserSet, BatchRefusesToExpireEveryAdministratorBeforeAnyChange)
{
    writeAppliance({{"bob", 1027}});
    ylib_testing::installDumpPlugins();
    const auto before = readAccountFiles();
    std::vector<User> users;
    // Day 1 is long past, so admin would be expired at once. It is the only member of the
    // administrators, and no one could manage the system afterwards.
    users.push_back(record("admin", kHash, kAuto, 1));
    const auto r = runBatch({"admin"}, users);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.code, ZELK_ERR_NO_VALID_ADMIN);
    // The batch's code gives the reason, while the item only carries the general code of one that
    // was not carried out.
    EXPECT_EQ(r.items, std::vector<int>{ZELK_ERR_NSS});
    EXPECT_EQ(readAccountFiles().shadow, before.shadow);
    auto pre = ylib_testing::pluginEnv("1.0", "pre");
    auto post = ylib_testing::pluginEnv("1.0", "post");
    // The plug-ins run around the refusal: the one before sees nothing wrong yet, the one after
    // sees -1 and an item still at its starting value 0x2A00.
    EXPECT_EQ(pre["RESULT"], "0");
    EXPECT_EQ(post["RESULT"], "-1");
    EXPECT_EQ(post["USER_OP_RESULT_1"], "0x2A00");
}

TEST(UserSet, BatchChoreography)
{
    writeAppliance({{"bob", 1027}});
    ylib_testing::QlamdStandin qlamd;
    {
        SCOPED_TRACE("two items with one old name");
        std::vector<User> users;
        users.push_back(record("bob"));
        users.push_back(record("bob"));
        // Old names are compared without case. The first of the pair is carried out and the second
        // refused, rather than both.
        const auto r = runBatch({"bob", "BOB"}, users);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.items, (std::vector<int>{0, YLIB_ERR_BAD_PARAM}));
    }
    {
        SCOPED_TRACE("zero items");
        PYLIBMRESULT res = YLIBCMResultAlloc();
        // Missing arrays are an error even for zero items, while a count of 0 with arrays present
        // is a batch with nothing to do.
        EXPECT_EQ(ZELKUserSetMulti(nullptr, nullptr, 0, &res), -1);
        const char *none[1] = {nullptr};
        PZELKUSER noUser[1] = {nullptr};
        EXPECT_EQ(ZELKUserSetMulti(none, noUser, 0, &res), 0);
        YLIBCMResultFree(res);
    }
    ASSERT_TRUE(qlamd.waitFor(47));
    {
        SCOPED_TRACE("a caller holding pw shared");
        // The caller's own shared lock stands in the way of the exclusive one the batch needs.
        // Waiting could not help, because the holder is the one who would be waiting.
        ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_SH, 5), 0);
        std::vector<User> users;
        users.push_back(record("carl", "pw"));
        const auto start = std::chrono::steady_clock::now();
        const auto r = runBatch({nullptr}, users);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.code, YLIB_ERR_LOCK_TIMEOUT);
        EXPECT_EQ(r.items, std::vector<int>{ZELK_ERR_NSS});
        // Refused at once rather than after the 5-second wait.
        EXPECT_LT(took, std::chrono::seconds(4));
        ASSERT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
        EXPECT_EQ(lineOf(readFile("/etc/passwd"), "carl"), "");
    }
    // Every batch, the refused ones too, signalled once.
    for (int i = 0; i < 200 && qlamd.signals().size() < 4; ++i)
        usleep(10000);
    EXPECT_EQ(qlamd.signals(), (std::vector<int>{47, 47, 47, 47}));
}

TEST(UserSet, AFailedChrootListMakesTheBatchFailWithEveryItemDone)
{
    writeRenameWorld();
    writeFile("/tmp/chroot.pinned", "Bob\ncarol\n");
    // A different file is bound over the list, so it can be read but not replaced by rename.
    ASSERT_EQ(mount("/tmp/chroot.pinned", "/usr/zelk/etc/ftpchroot.conf", nullptr, MS_BIND,
                    nullptr),
              0);
    std::vector<User> users;
    users.push_back(record("Robert"));
    const auto r = runBatch({"bob"}, users);
    umount("/usr/zelk/etc/ftpchroot.conf");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.items, std::vector<int>{0});
    // The list is written for the batch as a whole, after the items, so its failure shows in the
    // plug-in flag and the overall result and not in an item. The rename itself stands.
    EXPECT_FALSE(r.pluginOk);
    EXPECT_NE(lineOf(readFile("/etc/passwd"), "Robert"), "");
}

TEST(UserSet, AnItemThatCannotBeStoredLeavesItsUserWholeInAllFiveFiles)
{
    // bob's stored hash is "!". A changed password takes its salt from the stored hash, and crypt
    // refuses this one, so his new password cannot be hashed.
    writeAppliance({{"alice", 1026}, {"bob", 1027, "!"}});
    const auto before = readAccountFiles();
    std::vector<User> users;
    users.push_back(record("alice", "new-alice"));
    users.push_back(record("bob", "new-bob"));
    const auto r = runBatch({"alice", "bob"}, users);
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0], 0);
    EXPECT_NE(r.items[1], 0);
    const auto now = readAccountFiles();
    // alice comes first and her change is kept: one item that fails does not undo the others.
    EXPECT_NE(lineOf(now.shadow, "alice"), lineOf(before.shadow, "alice"));
    // A half-stored user would have, say, a new Samba password beside an old shadow line, so bob's
    // line is compared in the files one by one.
    EXPECT_EQ(lineOf(now.passwd, "bob"), lineOf(before.passwd, "bob"));
    EXPECT_EQ(lineOf(now.shadow, "bob"), lineOf(before.shadow, "bob"));
    EXPECT_EQ(lineOf(now.userConf, "bob"), lineOf(before.userConf, "bob"));
    EXPECT_EQ(lineOf(now.smbpasswd, "bob"), lineOf(before.smbpasswd, "bob"));
    EXPECT_EQ(now.appPrivilege, before.appPrivilege);
}

TEST(UserSet, FreeUidSearchWrapsWithinItsRange)
{
    struct Case {
        const char *what;
        int current;
        std::vector<uint32_t> taken;
        int result;
        uint32_t uid;
    };
    // In the last case 5119 and 5120 are taken, the search goes on at 1024, passes admin and
    // guest, and ends at 1026.
    const std::vector<Case> cases = {
        {"next after the current one", 1030, {1031, 1032}, 0, 1033},
        {"after 5120 the search restarts at 1024; admin and guest hold 1024 and 1025", 5120, {},
         0, 1026},
        {"the top of the range wraps", 5118, {5119, 5120}, 0, 1026},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Account> users;
        for (uint32_t uid : c.taken)
            users.push_back({"u" + std::to_string(uid), uid});
        writeAppliance(users, c.current);
        PZELKUSERDB db = ZELKUserDBOpen();
        ASSERT_NE(db, nullptr);
        uint32_t uid = 0;
        // Called directly on an open database, so only the search is tested and no user is stored.
        EXPECT_EQ(ZELKUserGetFreeUid(db, &uid), c.result);
        EXPECT_EQ(uid, c.uid);
        ZELKUserDBClose(db);
    }
}

TEST(UserSet, NoFreeUidWhenTheWholeRangeIsTaken)
{
    std::vector<Account> users;
    // These 4095 users, with admin at 1024 and guest at 1025, fill 1024 to 5120. Starting at 2000
    // makes the search go once round and stop instead of looping forever.
    for (uint32_t uid = 1026; uid <= 5120; ++uid)
        users.push_back({"u" + std::to_string(uid), uid, "!"});
    writeAppliance(users, 2000);
    PZELKUSERDB db = ZELKUserDBOpen();
    ASSERT_NE(db, nullptr);
    uint32_t uid = 0;
    EXPECT_EQ(ZELKUserGetFreeUid(db, &uid), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_NO_FREE_UID);
    ZELKUserDBClose(db);
}

TEST(UserSet, Uid1022ModifiedWithAutomaticUidMovesToAFreeUidLeavingTheCurrentOne)
{
    writeAppliance({{"svc", 1022}});
    std::vector<User> users;
    users.push_back(record("svc"));
    const auto r = runBatch({"svc"}, users);
    ASSERT_EQ(r.result, 0) << std::hex << r.code;
    // 1022 lies below the range that is searched, so the automatic value picks a new uid here
    // instead of keeping the old one. 1030 is the first free one after the current 1029.
    EXPECT_EQ(users[0]->uid, 1030u);
    EXPECT_EQ(lineOf(readFile("/etc/passwd"), "svc"),
              "svc:x:1030:100::/var/services/homes/svc:/bin/csh");
    PZELKUSERDB db = ZELKUserDBOpen();
    ASSERT_NE(db, nullptr);
    // Unlike a create, this move leaves the stored current uid where it was, so the next create
    // starts its search from 1029 and steps over 1030.
    EXPECT_EQ(storedInt32(db->pPWDUID, "#CURRENT_UID", 12), 1029);
    ZELKUserDBClose(db);
}

// ---- Kill sweeps: a batch killed at any of its points, the same batch
// again and one ordinary batch after it end as the unbroken run ----

// Sweeps the batch from the state the folders hold now.
void expectBatchSurvivesEveryKill(const std::function<int()> &batch, bool samba = false)
{
    const auto r = ylib_testing::runTimed(ylib_testing::sweepOf(batch, samba));
    EXPECT_EQ(r.differences, "");
    // A sweep that found no point to kill at would report no differences either, so at least one
    // is required.
    EXPECT_GT(r.points, 0u);
}

TEST(UserSetKillSweep, ATwoUserCreationKilledAnywhereEndsAsAnUnbrokenRun)
{
    writeAppliance({{"alice", 1026}});
    expectBatchSurvivesEveryKill([] {
        std::vector<User> users;
        users.push_back(record("carl", "pw"));
        users.push_back(record("dana", "pw"));
        return runBatch({nullptr, nullptr}, users).result == 0 ? 0 : 1;
    });
}

TEST(UserSetKillSweep, ARenameKilledAnywhereEndsAsAnUnbrokenRun)
{
    writeRenameWorld();
    // The world is written with network backup on. Switching it off leaves the rsync files out of
    // the sweep.
    writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"no\"\n");
    expectBatchSurvivesEveryKill([] {
        std::vector<User> users;
        users.push_back(record("Robert"));
        // The flag is set because a rename also rewrites the Samba configuration, which a creation
        // or a password change leaves alone.
        return runBatch({"bob"}, users).result == 0 ? 0 : 1;
    }, true);
}

// One write, sync or rename of the batch's own failing anywhere among the
// account files, the Samba configuration, the share cache, the group
// files, the VPN privileges and the home and preference folders: the
// batch fails with its error, or has renamed bob everywhere; the retry and
// the next batch end as an unbroken run.
TEST(UserSetFaultSweep, ARenameWithAnyOfItsWritesSyncsOrRenamesFailingFailsOrIsWhole)
{
    writeRenameWorld();
    writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"no\"\n");
    auto sweep = ylib_testing::sweepOf(
        [] {
            std::vector<User> users;
            users.push_back(record("Robert"));
            return ylib_testing::reported(runBatch({"bob"}, users).result == 0);
        },
        true);
    // The first, middle and last point of each kind: every point takes a
    // whole batch, its retry and the next batch.
    sweep.maxPoints = 3;
    const auto r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// A batch swept with one write, sync or rename of its own failing, at the
// first and the last point of each kind: it fails with its error or is
// whole, and the retry and the next batch end as an unbroken run.
void expectBatchFailsOrIsWholeAtEveryFault(std::vector<const char *> names,
                                           std::function<std::vector<User>()> users)
{
    // The records are built anew for each run by calling "users". A batch writes the chosen uid
    // into its records, so reusing them would turn the second run into a different request.
    auto sweep = ylib_testing::sweepOf(
        [names, users] {
            const std::vector<User> batch = users();
            // Clears what an earlier call left, so a batch that fails without setting an error is
            // not credited with an old one.
            YLIBCErrorSetCode(0);
            return ylib_testing::reported(runBatch(names, batch).result == 0);
        },
        false);
    sweep.maxPoints = 2;
    const auto r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The account files, the homes and their record.
TEST(UserSetFaultSweep, ATwoUserCreationWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    writeAppliance({{"alice", 1026}});
    expectBatchFailsOrIsWholeAtEveryFault({nullptr, nullptr}, [] {
        std::vector<User> users;
        users.push_back(record("carl", "pw"));
        users.push_back(record("dana", "pw"));
        return users;
    });
}

// A password and a uid changed, a user created beside them.
TEST(UserSetFaultSweep, AModifyWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    writeRenameWorld();
    writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"no\"\n");
    expectBatchFailsOrIsWholeAtEveryFault({"alice", "carol"}, [] {
        std::vector<User> users;
        // Day 30000 falls in 2052, so alice gets an expiry without being expired. Both users keep
        // their uids, as the automatic value is given.
        users.push_back(record("alice", "new password", kAuto, 30000));
        users.push_back(record("carol", "pw"));
        return users;
    });
}

// A created user's home that cannot be made fails that user's item (the
// error state set) and keeps the homes record; the other homes are made
// still, and the next batch makes the one left and drops the record.
TEST(UserSet, ACreatedUsersHomeThatCannotBeMadeFailsItsItemAndTheNextBatchMakesIt)
{
    writeAppliance({{"alice", 1026}});
    ylib_testing::addFault({.call = "mkdir", .device = kHomes + "/carl", .error = EIO});
    std::vector<User> users;
    users.push_back(record("carl", "pw"));
    users.push_back(record("dana", "pw"));
    const auto r = runBatch({nullptr, nullptr}, users);
    // Makes sure the fault was reached. Otherwise the failure below could have another cause.
    EXPECT_GE(ylib_testing::faultCalls(0), 1u);
    ylib_testing::clearFaults();
    EXPECT_EQ(r.result, -1);
    // The failure stays with carl's item, and dana, who comes after, still gets her home.
    EXPECT_EQ(r.items, (std::vector<int>{YLIB_ERR_MKDIR, 0}));
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(exists(kHomes + "/carl"));
    EXPECT_TRUE(S_ISDIR(statOf(kHomes + "/dana").st_mode));
    // The record is kept whole, with dana in it although her home exists, so finishing it must
    // accept a home that is already there.
    EXPECT_EQ(zelk::user::ReadPending(zelk::user::PendingKind::UserHomes).size(), 2u);

    std::vector<User> next;
    next.push_back(record("erin", "pw"));
    EXPECT_EQ(runBatch({nullptr}, next).result, 0);
    // Checks that the late home belongs to the uid in carl's account line, not to root, who
    // created the folder.
    const auto home = statOf(kHomes + "/carl");
    EXPECT_TRUE(S_ISDIR(home.st_mode));
    EXPECT_EQ(lineOf(readFile("/etc/passwd"), "carl").rfind("carl:x:" + std::to_string(home.st_uid) + ":", 0),
              0u);
    EXPECT_TRUE(S_ISDIR(statOf(kHomes + "/erin").st_mode));
    EXPECT_TRUE(zelk::user::ReadPending(zelk::user::PendingKind::UserHomes).empty());
}

TEST(UserSetKillSweep, AModifyKilledAnywhereEndsAsAnUnbrokenRun)
{
    writeRenameWorld();
    writeFile("/etc.defaults/zelkinfo.conf", "netbkp=\"no\"\n");
    expectBatchSurvivesEveryKill([] {
        std::vector<User> users;
        // The expiry is set along with the password, so a kill can fall between changes that must
        // end up together in one user's shadow line.
        users.push_back(record("alice", "new password", kAuto, 30000));
        users.push_back(record("carol", "pw"));
        return runBatch({"alice", "carol"}, users).result == 0 ? 0 : 1;
    });
}

}  // namespace
