// The account files the dump writes from a database of awkward users:
// three users of one uid, names with blanks and letters beyond ASCII, users
// with and without Samba and misc lines, an expired and a disabled account,
// records without a user (a shadow and a misc line of a user that has no
// passwd line) and domain users that only the name table holds. The files
// must come out byte for byte as data/user_db_dump/golden/ holds them, which
// is what the one-look-up-per-record walk of the uid table wrote for the same
// database (but for the users of one uid, who keep the order of their passwd
// lines), and the system's checker must accept them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/fixture.h"
#include "tests/accounts/many_users.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

const std::string kData = std::string(YLIB_TEST_DATA_DIR) + "/user_db_dump";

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
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();

    // As built, then with the middle one of the three users of uid 1030 gone
    // (its uid record removed from between the other two), then once more
    // by the same handle, whose last dump wrote its tables out.
    struct Stage {
        const char *golden;
        const char *deleteKey;
    } stages[] = {{"built", nullptr}, {"without_anna", "ANNA"}, {"without_anna", nullptr}};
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

// Many ordinary users, long privilege lists among them: each file keeps the
// size and the FNV-1a digest it had when the dump unscrambled every value
// whole. 100 000 users take half a minute on a busy machine, so that size
// runs with the benchmarks (YLIB_BENCH_SCALE=1), not in the suite.
TEST(UserDbDump, ManyUsersComeOutByteForByteAsBefore)
{
    struct Want {
        int users;
        struct {
            size_t size;
            uint64_t digest;
        } files[5];
    };
    const Want sizes[] = {
        {10000,
         {{671810, 10860098806689215798ULL},
          {628916, 13532527169952325452ULL},
          {211923, 15144542187308678352ULL},
          {864712, 122093138303150953ULL},
          {829496, 9524489199126436919ULL}}},
        {100000,
         {{7065810, 6233617753482342614ULL},
          {6388916, 5824866217428068336ULL},
          {2251923, 14378745067306655768ULL},
          {8786312, 759898231043017437ULL},
          {8736582, 16213233093911138687ULL}}},
    };
    const char *scale = std::getenv("YLIB_BENCH_SCALE");
    for (const Want &want : sizes) {
        if (want.users > 10000 && (scale == nullptr || std::string(scale) != "1"))
            continue;
        SCOPED_TRACE(want.users);
        writeAccountFiles(many_users::Make(want.users));
        // The tables keep the files' times in whole seconds: files written
        // in the second of the last size's dump would pass for the ones
        // that dump wrote, and the open would not rebuild from them.
        for (const auto &f : kFiles) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + want.users, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, f.target, times, 0), 0) << f.target;
        }
        UserDb db(ZELKUserDBOpen());
        ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
        // Dumped twice by the handle: after the build, and after the first
        // dump has stored the files' times in the tables.
        for (int dump = 1; dump <= 2; ++dump) {
            SCOPED_TRACE(dump);
            ASSERT_EQ(ZELKUserDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
            for (size_t i = 0; i < 5; ++i) {
                const std::string text = readFile(kFiles[i].target);
                uint64_t digest = 0xcbf29ce484222325ULL;
                for (unsigned char c : text)
                    digest = (digest ^ c) * 0x100000001b3ULL;
                EXPECT_EQ(text.size(), want.files[i].size) << kFiles[i].target;
                EXPECT_EQ(digest, want.files[i].digest) << kFiles[i].target;
            }
        }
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
        UserDb db(ZELKUserDBOpen());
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
        UserDb again(ZELKUserDBOpen());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(storedText(again.get()->*c.table, "BOB").rfind("bob:", 0), 0u);
    }
}

// The Samba password file's lines that are no account's entry (a comment,
// a line whose uid is no number, text without a field) are not in the
// database: every dump keeps them, once, after the entries. An entry is
// never kept that way: a removed user's hashes go with the user.
TEST(UserDbDump, SambaLinesThatAreNoEntryStayAndARemovedUsersEntryGoes)
{
    writeSource();
    const std::string smb = "/usr/zelk/etc/private/smbpasswd";
    const std::string extras = "# written by hand\ncarl:disabled:\nstray text\n";
    writeFile(smb, "# written by hand\n" + readFile(smb) + "\ncarl:disabled:\nstray text\n", 0600);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
    const std::pair<const char *, const char *> stages[] = {
        {"built", nullptr}, {"without_anna", "ANNA"}, {"without_anna", nullptr}};
    for (const auto &[golden, deleteKey] : stages) {
        SCOPED_TRACE(golden);
        if (deleteKey != nullptr) {
            ASSERT_EQ(ZELKUserDBDelete(db.get(), deleteKey), 0) << std::hex << YLIBCErrorGetCode();
        }
        ASSERT_EQ(ZELKUserDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
        EXPECT_EQ(readFile(smb), readFile(kData + "/golden/" + golden + "/smbpasswd") + extras);
    }
}

}  // namespace
