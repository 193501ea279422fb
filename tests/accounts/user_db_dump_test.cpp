// The account files the dump writes from a database of awkward users:
// three users of one uid, names with blanks and letters beyond ASCII, users
// with and without Samba and misc lines, an expired and a disabled account,
// records without a user (a shadow and a misc line of a user that has no
// passwd line) and domain users that only the name table holds. The files
// must come out byte for byte as data/user_db_dump/golden/ holds them, which
// is what the one-look-up-per-record walk of the uid table wrote for the same
// database, and the system's checker must accept them.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "testing/support/accounts.h"
#include "testing/support/fixture.h"
#include "testing/support/log_lines.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;
using namespace ylib_testing::accounts;

const std::string kData = std::string(YLIB_TEST_DATA_DIR) + "/user_db_dump";

struct DbDeleter {
    void operator()(ZELKUSERDB *db) const { ZELKUserDBClose(db); }
};
using Db = std::unique_ptr<ZELKUSERDB, DbDeleter>;

// The five files under their names in the data folders, and where they live.
struct FileName {
    const char *data;
    const char *target;
};
const FileName kFiles[] = {
    {"passwd", "/etc/passwd"},
    {"shadow", "/etc/shadow"},
    {"zelkuser.conf", "/etc/zelkuser.conf"},
    {"smbpasswd", "/usr/zelk/etc/private/smbpasswd"},
    {"zelkappprivilege.conf", "/etc/zelkappprivilege.conf"},
};

// The source files, joined to the domain CORP with its user list, so that
// the name table also holds users the files never get.
void writeSource()
{
    AccountFiles f;
    f.passwd = readFile(kData + "/source/passwd");
    f.shadow = readFile(kData + "/source/shadow");
    f.userConf = readFile(kData + "/source/zelkuser.conf");
    f.smbpasswd = readFile(kData + "/source/smbpasswd");
    f.appPrivilege = readFile(kData + "/source/zelkappprivilege.conf");
    writeAccountFiles(f);
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = domain\nworkgroup = CORP\n");
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    writeFile("/usr/zelk/etc/private/domain_user", readFile(kData + "/source/domain_user"));
}

// pwck refuses the name "John Smith" by its naming rule alone (the appliance
// allows blanks): without --badname that must be its only complaint, and
// with it the files must pass clean.
void expectCheckerAccepts()
{
    const auto strict = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(strict.out + strict.err, "invalid user name 'John Smith': use --badname to ignore\n"
                                       "pwck: no changes\n");
    const auto pwck = run({"pwck", "-qr", "--badname", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
    EXPECT_EQ(pwck.out + pwck.err, "");
}

TEST(UserDbDump, WritesByteForByteWhatTheLookUpWalkWroteAndPwckAcceptsIt)
{
    writeSource();
    Db db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();

    // As built, then with the middle one of the three users of uid 1030 gone
    // (its uid record removed from between the other two).
    struct Stage {
        const char *golden;
        const char *deleteKey;
    } stages[] = {{"built", nullptr}, {"without_anna", "ANNA"}};
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.golden);
        if (stage.deleteKey != nullptr) {
            ASSERT_EQ(ZELKUserDBDelete(db.get(), stage.deleteKey), 0)
                << std::hex << YLIBCErrorGetCode();
        }
        ASSERT_EQ(ZELKUserDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
        for (const auto &f : kFiles)
            EXPECT_EQ(readFile(f.target),
                      readFile(kData + "/golden/" + stage.golden + "/" + f.data))
                << f.target;
        EXPECT_TRUE(noDumpTemporaries());
        expectCheckerAccepts();
    }
}

TEST(UserDbDump, AUserWhosePasswdOrShadowRecordIsGoneFailsTheDumpAndChangesNoFile)
{
    struct Case {
        const char *name;
        PYLIBBDB ZELKUSERDB::*table;
        const char *log;
    } cases[] = {
        {"passwd record", &ZELKUSERDB::pPWDName, "YLIBCBdbGet(pUserDb->pPWDName) [BOB] failed"},
        {"shadow record", &ZELKUSERDB::pPWDShadow, "YLIBCBdbGet(pUserDb->pPWDShadow) [BOB] failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeSource();
        std::vector<std::string> before;
        for (const auto &f : kFiles)
            before.push_back(readFile(f.target));
        SyslogCapture log;
        Db db(ZELKUserDBOpen());
        ASSERT_NE(db, nullptr);
        // Bob's uid record stays: the walk reaches a user it cannot write.
        ASSERT_EQ(YLIBCBdbDelete(db.get()->*c.table, "BOB", 4), 0);
        EXPECT_EQ(ZELKUserDBDump(db.get()), -1);
        EXPECT_TRUE(logLineHas(log, {c.log}));
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(readFile(kFiles[i].target), before[i]) << kFiles[i].target;
        EXPECT_TRUE(noDumpTemporaries());
        db.reset();
        // The tables were marked: the next open goes back to the files, bob included.
        Db again(ZELKUserDBOpen());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(storedText(again.get()->*c.table, "BOB").rfind("bob:", 0), 0u);
    }
}

}  // namespace
