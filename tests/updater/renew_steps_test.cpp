// The migration steps that renew the old fixed uid 1022 and gid 102, build
// the application privileges from the user list and replace the old
// file-browser privilege.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "updt_steps.h"

namespace {

using namespace ylib_testing;

const char *const kGroupsWithAdministrators = "root:x:0:\n"
                            "smmsp:x:25:\n"
                            "users:x:100:\n"
                            "administrators:x:101:admin\n";

// The uid a line of the password file gives the name; -1 when no line.
long UidInFile(const std::string &name)
{
    const std::string text = readFile("/etc/passwd");
    const std::string head = name + ":x:";
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind(head, 0) == 0) return std::stol(line.substr(head.size()));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

long GidInFile(const std::string &name)
{
    const std::string text = readFile("/etc/group");
    const std::string head = name + ":x:";
    const size_t at = text.find("\n" + head);
    if (text.rfind(head, 0) == 0) return std::stol(text.substr(head.size()));
    return at == std::string::npos ? -1 : std::stol(text.substr(at + 1 + head.size()));
}

bool Holds(const std::string &path, const std::string &text)
{
    return readFile(path).find(text) != std::string::npos;
}

TEST(RenewSteps, OldFixedIdsAreRenewedAndOthersKept)
{
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1022:100::/tmp:/bin/sh\n"
                    "carol:x:1023:100::/tmp:/bin/sh\n"
                    "xbob:x:1030:100::/tmp:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\ncarol:!:20000:0:99999:7:::\n"
                    "xbob:!:20000:0:99999:7:::\n";
    files.smbpasswd += "bob:1022:X:X:[U ]:LCT-0:\n";
    writeAccountFiles(files);
    writeFile("/etc/group",
              std::string(kGroupsWithAdministrators) + "staff:x:102:bob\nteam:x:103:carol\n");
    writeFile("/etc/group_desc", "");
    EXPECT_EQ(inChild([] { return UpdateRenewUidGid(); }), 0);
    const long bob = UidInFile("bob");
    EXPECT_NE(bob, 1022);
    EXPECT_GE(bob, 1024);
    EXPECT_NE(bob, 1025);
    EXPECT_EQ(UidInFile("carol"), 1023);
    EXPECT_EQ(UidInFile("xbob"), 1030);
    EXPECT_TRUE(Holds("/usr/zelk/etc/private/smbpasswd", "bob:" + std::to_string(bob) + ":"));
    const long staff = GidInFile("staff");
    EXPECT_NE(staff, 102);
    EXPECT_GT(staff, 0);
    EXPECT_EQ(GidInFile("team"), 103);
    EXPECT_TRUE(Holds("/etc/group", "staff:x:" + std::to_string(staff) + ":bob\n"));

    // A second run finds nothing of the old ids and changes nothing.
    const auto accountsAfter = ylib_testing::readAccountFiles();
    const std::string groupAfter = readFile("/etc/group");
    EXPECT_EQ(inChild([] { return UpdateRenewUidGid(); }), 0);
    EXPECT_EQ(ylib_testing::readAccountFiles().passwd, accountsAfter.passwd);
    EXPECT_EQ(readFile("/etc/group"), groupAfter);
}

// A listed user whose ids cannot be read (the accounts module answers no
// uid for an id of all ones) loses its password line only when that line
// shows 1022, and its Samba and privilege lines only when no password line
// of its name is left; lines of other names that hold the name stay.
TEST(RenewSteps, WhatIsLeftOfAnUnreadableAccountGoesOnlyAsFarAsItsLinesShow)
{
    auto files = baseAccountFiles();
    files.passwd += "ghost:x:1022:4294967295::/tmp:/bin/sh\n"
                    "phantom:x:4294967295:100::/tmp:/bin/sh\n"
                    "xghost:x:1031:100::/tmp:/bin/sh\n";
    files.shadow += "ghost:!:20000:0:99999:7:::\nphantom:!:20000:0:99999:7:::\n"
                    "xghost:!:20000:0:99999:7:::\n";
    files.smbpasswd += "ghost:1022:X:X:[U ]:LCT-0:\n"
                       "phantom:1040:X:X:[U ]:LCT-0:\n"
                       "xghost:1031:X:X:[U ]:LCT-0:\n";
    files.appPrivilege = "GHOST:ZELK.FTP\nPHANTOM:ZELK.FTP\nXGHOST:ZELK.FTP\n";
    writeAccountFiles(files);
    writeFile("/etc/group", kGroupsWithAdministrators);
    EXPECT_EQ(inChild([] { return UPDTRenewUserUid(); }), 0);
    auto expected = files;
    expected.passwd = baseAccountFiles().passwd + "phantom:x:4294967295:100::/tmp:/bin/sh\n"
                                                  "xghost:x:1031:100::/tmp:/bin/sh\n";
    expected.smbpasswd = baseAccountFiles().smbpasswd + "phantom:1040:X:X:[U ]:LCT-0:\n"
                                                        "xghost:1031:X:X:[U ]:LCT-0:\n";
    expected.appPrivilege = "PHANTOM:ZELK.FTP\nXGHOST:ZELK.FTP\n";
    const auto got = ylib_testing::readAccountFiles();
    EXPECT_EQ(got.passwd, expected.passwd);
    EXPECT_EQ(got.smbpasswd, expected.smbpasswd);
    EXPECT_EQ(got.appPrivilege, expected.appPrivilege);
}

// Several old uids and an unreadable account in one walk: the ids of the
// users after each change of the walk (a new uid, a clean-up) are still
// theirs, and every renewed user gets a uid of its own.
TEST(RenewSteps, EveryOldUidOfAWalkIsRenewedAroundItsOwnChanges)
{
    auto files = baseAccountFiles();
    for (const char *line : {"bob:x:1022:100::/tmp:/bin/sh", "carol:x:1022:100::/tmp:/bin/sh",
                             "dave:x:1040:100::/tmp:/bin/sh", "eve:x:1022:100::/tmp:/bin/sh",
                             "frank:x:1022:4294967295::/tmp:/bin/sh",
                             "gary:x:1022:100::/tmp:/bin/sh"}) {
        const std::string name = std::string(line).substr(0, std::string(line).find(':'));
        files.passwd += std::string(line) + "\n";
        files.shadow += name + ":!:20000:0:99999:7:::\n";
    }
    writeAccountFiles(files);
    writeFile("/etc/group", kGroupsWithAdministrators);
    EXPECT_EQ(inChild([] { return UPDTRenewUserUid(); }), 0);
    std::set<long> uids;
    for (const char *name : {"bob", "carol", "eve", "gary"}) {
        SCOPED_TRACE(name);
        const long uid = UidInFile(name);
        EXPECT_GE(uid, 1024);
        EXPECT_NE(uid, 1025);
        EXPECT_NE(uid, 1040);
        EXPECT_TRUE(uids.insert(uid).second) << "uid " << uid << " given twice";
    }
    EXPECT_EQ(UidInFile("dave"), 1040);
    EXPECT_EQ(UidInFile("frank"), -1);
}

TEST(RenewSteps, PrivilegesAreBuiltFromTheUserList)
{
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1026:100::/tmp:/bin/sh\ncarol:x:1027:100::/tmp:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\ncarol:!:20000:0:99999:7:::\n";
    const std::string old = "BOB:ZELK.FTP\n";
    struct Case {
        const char *name;
        std::string userList;  // "<none>": no file
        bool ok;
        std::string privileges;
    };
    const Case cases[] = {
        {"users of the list",
         "# comment\nadmin:11:\nAdmin:11:\nGUEST:11:\nbob:11:b@x\ncarol:0:\n", true,
         "BOB:ZELK.FTP:ZELK.QVB.App.FileDeck3.Instance:ZELK.QVB.DownloadDeck.Application\n"
         "CAROL:ZELK.QVB.App.FileDeck3.Instance\n"},
        {"no user list", "<none>", false, old},
        // A line that cannot be read keeps the old privileges whole.
        {"line without a colon", "bob:11:\nbroken\n", false, old},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        files.appPrivilege = old;
        writeAccountFiles(files);
        if (c.userList == "<none>")
            unlink("/etc/zelkuser.conf");
        else
            writeFile("/etc/zelkuser.conf", c.userList);
        EXPECT_EQ(inChild([] { return UpdateZelkUserAppPrivilegeInit() == 0 ? 0 : 1; }),
                  c.ok ? 0 : 1);
        EXPECT_EQ(readFile("/etc/zelkappprivilege.conf"), c.privileges);
        if (!c.ok) continue;
        // Built once: a second run keeps what the first one and the
        // changes since stored.
        writeFile("/etc/zelkuser.conf", "bob:0:\ncarol:11:\n");
        EXPECT_EQ(inChild([] { return UpdateZelkUserAppPrivilegeInit(); }), 0);
        EXPECT_EQ(readFile("/etc/zelkappprivilege.conf"), c.privileges);
    }
}

TEST(RenewSteps, OldFileBrowserPrivilegeIsReplaced)
{
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1026:100::/tmp:/bin/sh\ncarol:x:1027:100::/tmp:/bin/sh\n"
                    "dave:x:1028:100::/tmp:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\ncarol:!:20000:0:99999:7:::\n"
                    "dave:!:20000:0:99999:7:::\n";
    files.appPrivilege = "# privileges\n"
                         "Admin:ZELK.FileDeck\n"
                         "bob:ZELK.FTP:ZELK.FileDeck\n"
                         "carol:ZELK.FTP\n"
                         "dave:ZELK.FileDeck:ZELK.QVB.App.FileDeck3.Instance\n";
    writeAccountFiles(files);
    EXPECT_EQ(inChild([] { return RemoveFileDeckPriv(); }), 0);
    // The accounts module writes the file anew from its table (names as it
    // keys them); Admin is skipped like admin and keeps its old privilege.
    const std::string got = readFile("/etc/zelkappprivilege.conf");
    EXPECT_EQ(got, "ADMIN:ZELK.FileDeck\n"
                   "BOB:ZELK.FTP:ZELK.QVB.App.FileDeck3.Instance\n"
                   "CAROL:ZELK.FTP\n"
                   "DAVE:ZELK.QVB.App.FileDeck3.Instance\n");

    // No list holds the old id any more: the file is not written again.
    struct stat before {}, after {};
    ASSERT_EQ(stat("/etc/zelkappprivilege.conf", &before), 0);
    writeFile("/etc/zelkappprivilege.conf", got, 0644);
    ASSERT_EQ(stat("/etc/zelkappprivilege.conf", &before), 0);
    EXPECT_EQ(inChild([] { return RemoveFileDeckPriv(); }), 0);
    ASSERT_EQ(stat("/etc/zelkappprivilege.conf", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    unlink("/etc/zelkappprivilege.conf");
    EXPECT_EQ(inChild([] { return RemoveFileDeckPriv() == -1 ? 0 : 1; }), 0);
}

}  // namespace
