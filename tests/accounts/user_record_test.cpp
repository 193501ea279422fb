// The user record, the name and type rules, expiry days, the password
// hashing helpers and the stored-line readers.
#include <gtest/gtest.h>

#include <crypt.h>
#include <cstring>
#include <ctime>
#include <string>

#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

TEST(UserRecord, OneBlockHoldsEveryStringAndARefillNeverReadsItsOwnStrings)
{
    // The pointer starts null, so this first call creates the block. Strings given as null come
    // out as empty strings rather than null pointers, which lets readers of a record skip the null
    // check.
    PZELKUSER u = nullptr;
    ASSERT_EQ(ZELKUserAlloc(&u, "bob", nullptr, 1030, 100, nullptr, nullptr, nullptr, -1, 0,
                            nullptr),
              0);
    for (const char *s : {u->szPasswd, u->szFullName, u->szHomeDir, u->szShell, u->szMail})
        EXPECT_STREQ(s, "");
    EXPECT_EQ(u->privilege, 0);
    EXPECT_GE(u->capacity, static_cast<int32_t>(sizeof(ZELKUSER) + 4));

    const std::string longName(300, 'n');
    // The same pointer is filled a second time with a 300-character name. The call may move the
    // block, so "start" is taken only after it.
    ASSERT_EQ(ZELKUserAlloc(&u, longName.c_str(), "pw", 1, 2, "d", "/h", "/s", 5, 1, "m@x"), 0);
    EXPECT_EQ(u->szName, longName);
    EXPECT_STREQ(u->szHomeDir, "/h");
    EXPECT_EQ(u->expire, 5);
    // Every string lies inside the block.
    const char *start = reinterpret_cast<const char *>(u);
    for (const char *s : {u->szName, u->szPasswd, u->szFullName, u->szHomeDir, u->szShell, u->szMail})
        EXPECT_TRUE(s > start && s < start + u->capacity);

    // The home argument points into the block that is about to be rewritten. The call refuses it
    // with 0x0D00 and leaves the record as it was, so the long name can still be read and the
    // record still has to be freed.
    EXPECT_EQ(ZELKUserAlloc(&u, "bob", nullptr, 1, 2, nullptr, u->szHomeDir, nullptr, -1, 0,
                            nullptr),
              -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(u->szName, longName);
    EXPECT_EQ(ZELKUserAlloc(&u, "", nullptr, 1, 2, nullptr, nullptr, nullptr, -1, 0, nullptr), -1);
    ZELKUserFree(u);
    ZELKUserFree(nullptr);
}

TEST(UserRecord, TheNameGivesTheAccountType)
{
    // A backslash decides before an "@": "CORP\carl@x" holds both and gets type 2, the same as
    // "CORP\carl", while "carl@corp" gets 8 and a plain name 1.
    const struct {
        const char *name;
        int type;
    } cases[] = {{"CORP\\carl@x", 2}, {"CORP\\carl", 2}, {"carl@corp", 8}, {"carl", 1}};
    for (const auto &c : cases) {
        PZELKUSER u = nullptr;
        ASSERT_EQ(ZELKUserAlloc(&u, c.name, nullptr, 1, 1, nullptr, nullptr, nullptr, -1, 0,
                                nullptr),
                  0);
        EXPECT_EQ(u->type, c.type) << c.name;
        ZELKUserFree(u);
    }
}

TEST(UserNames, TheNameRuleRefusesWhatCannotBeAFileOrALine)
{
    // The limit is 64 characters. The two-byte letter after 64 times "a" makes a 65th and is
    // refused. Literals such as "\xC3\xBC" "ber" are split because a hex escape would otherwise
    // swallow the hex digits that follow it.
    const struct {
        std::string name;
        int valid;
    } cases[] = {
        {"alice", 1},          {"Al ice.B-c_9", 1},   {"\xC3\xBC" "ber", 1},
        {std::string(64, 'a'), 1}, {std::string(65, 'a'), 0},
        {std::string(64, 'a') + "\xC3\xBC", 0},
        {"", 0},               {".", 0},              {"..", 0},
        {"-alice", 0},         {" alice", 0},         {"alice ", 0},
        {"a:b", 0},            {"a\\b", 0},           {"a@b", 0},
        {"a/b", 0},            {"a\nb", 0},
        {"...", 1},            {".alice", 1},
        // Not UTF-8: a cut sequence, a lone continuation byte, an overlong
        // "/", a surrogate half.
        {"alic\xC3", 0},       {"\x80" "alice", 0},  {"a\xC0\xAF" "b", 0},
        {"a\xED\xA0\x80" "b", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlZELKUserIsValidName(c.name.c_str()), c.valid) << c.name;
    EXPECT_EQ(BlZELKUserIsValidName(nullptr), 0);
}

TEST(UserExpiry, ADayIsOverAtTheLocalMidnightThatEndsIt)
{
    // With the zone pinned to UTC, the local day number equals time divided by 86400, so the days
    // below can be computed without zone arithmetic.
    writeFile("/etc/TZ", "UTC\n");
    const long today = static_cast<long>(time(nullptr) / 86400);
    // -1 stands for no expiry. The expiry day itself still counts as valid: day D is over at (D +
    // 1) * 86400 seconds, so yesterday is expired and today is not.
    EXPECT_EQ(ZELKUserCheckExpired(-1), 0);
    EXPECT_EQ(ZELKUserCheckExpired(static_cast<int32_t>(today - 1)), 1);
    EXPECT_EQ(ZELKUserCheckExpired(static_cast<int32_t>(today)), 0);
    EXPECT_EQ(ZELKUserCheckExpired(static_cast<int32_t>(today + 1)), 0);
}

TEST(UserExpiry, ATimeZoneFileWithoutNewlineIsLoggedAndLeavesTheZone)
{
    writeFile("/etc/TZ", "UTC");
    SyslogCapture log;
    const long today = static_cast<long>(time(nullptr) / 86400);
    // The zone is not known here because the file was not taken. Two days back is over in any
    // zone, while yesterday might still be running west of UTC.
    EXPECT_EQ(ZELKUserCheckExpired(static_cast<int32_t>(today - 2)), 1);
    ASSERT_TRUE(log.waitFor("Failed to set environment variable: TZ"));
    int count = 0;
    for (const auto &l : log.lines())
        count += l.find("Failed to set environment variable: TZ") != std::string::npos;
    EXPECT_EQ(count, 1);
}

TEST(PasswordHashing, SaltsComeFromTheAlphabetAndAChangedPasswordKeepsItsSalt)
{
    // 0 to 9 give digits, 10 starts the capitals, 36 the small letters, and 62 and 63 are "." and
    // "/". 64 wraps to "0". -1 gives "1", not the "/" that masking with 63 would give.
    const struct {
        int n;
        char c;
    } salts[] = {{0, '0'}, {10, 'A'}, {36, 'a'}, {62, '.'}, {63, '/'}, {64, '0'}, {-1, '1'}};
    for (const auto &s : salts)
        EXPECT_EQ(USERISaltChar(s.n), s.c) << s.n;

    // The marker "$1$" need not lead the text, as "x$1$1234567890" shows, but it is not enough
    // alone: "$1$ab$" holds it and is not taken for a hash.
    const struct {
        const char *text;
        int md5;
    } forms[] = {{"$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/", 1}, {"$1$ab$", 0}, {"ab", 0},
                 {"x$1$1234567890", 1}, {"!", 0}};
    for (const auto &f : forms)
        EXPECT_EQ(BlZELKUserIsPasswdMD5Encrypt(f.text), f.md5) << f.text;

    const std::string plain = SzSDKIWrapMD5Encrypt("pw", "ab");
    EXPECT_EQ(plain, crypt("pw", "$1$ab"));
    // A whole stored hash may be passed as the salt. Its first 12 characters, "$1$" plus eight of
    // salt plus "$", are kept, so hashing the right password against it gives the stored text
    // back.
    const std::string stored = "$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/";
    const std::string changed = SzSDKIWrapMD5Encrypt("other", stored.c_str());
    EXPECT_EQ(changed.substr(0, 12), "$1$abcdefgh$");
    EXPECT_EQ(std::string(SzSDKIWrapMD5Encrypt("admin", stored.c_str())), stored);
    // New users get eight random salt characters each.
    const std::string a = SzSDKIWrapMD5Encrypt("pw", "");
    const std::string b = SzSDKIWrapMD5Encrypt("pw", "");
    // 34 is 3 for "$1$", 8 of salt, 1 for the closing "$" at index 11 and 22 of digest.
    EXPECT_EQ(a.size(), 34u);
    EXPECT_EQ(a[11], '$');
    EXPECT_NE(a.substr(0, 12), b.substr(0, 12));
    // A salt crypt() refuses is a failure, not a "*0" hash.
    EXPECT_EQ(SzSDKIWrapMD5Encrypt("pw", "!"), nullptr);
    EXPECT_EQ(SzSDKIWrapMD5Encrypt(nullptr, ""), nullptr);
}

TEST(StoredLines, PasswdAndShadowLinesUnpackFieldByField)
{
    // A null pointer and a size of 0 let the reader allocate the record. Later calls reuse both,
    // also after a refused line, and the caller releases the record with free().
    PZELKUSERPWD pwd = nullptr;
    size_t cb = 0;
    ASSERT_EQ(ZELKUserDBUnpack("CORP\\carl:x:-1:-1:a;,b::", &pwd, &cb), 0);
    EXPECT_STREQ(pwd->szName, "CORP\\carl");
    EXPECT_EQ(pwd->uid, 0xFFFFFFFFu);
    EXPECT_EQ(pwd->gid, 0xFFFFFFFFu);
    EXPECT_STREQ(pwd->szFullName, "a;,b");
    EXPECT_STREQ(pwd->szShell, "");
    // In order: six fields, eight fields, an empty name with a code of its own, and a uid too
    // large for 32 bits.
    const struct {
        const char *line;
        int code;
    } bad[] = {{"a:x:1:2:d:h", 0x4000}, {"a:x:1:2:d:h:s:t", 0x4000}, {":x:1:2:d:h:s", 0x1A00},
               {"a:x:99999999999:2:d:h:s", 0x4000}};
    for (const auto &b : bad) {
        EXPECT_EQ(ZELKUserDBUnpack(b.line, &pwd, &cb), -1) << b.line;
        EXPECT_EQ(YLIBCErrorGetCode(), b.code) << b.line;
    }
    free(pwd);

    PZELKUSERSHADOW sh = nullptr;
    cb = 0;
    // Nine fields are required. Empty inactive and expire fields read as -1, an empty flag as 0.
    // The line further down has only eight and is refused.
    ASSERT_EQ(ZELKUserDBShadowUnpack("bob:$1$x:20000:100000:99999:7:::", &sh, &cb), 0);
    EXPECT_EQ(sh->lastChange, 20000);
    EXPECT_EQ(sh->min, 100000);
    EXPECT_EQ(sh->inactive, -1);
    EXPECT_EQ(sh->expire, -1);
    EXPECT_EQ(sh->flag, 0);
    EXPECT_EQ(ZELKUserDBShadowUnpack("bob:$1$x:20000:0:99999:7::", &sh, &cb), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
    free(sh);

    PZELKUSER u = nullptr;
    ASSERT_EQ(ZELKUserAlloc(&u, "bob", nullptr, 1030, 0xFFFFFFFFu, "d", "/h", "/s", -1, 0, nullptr),
              0);
    char *line = nullptr;
    size_t cbLine = 0;
    // The count includes the terminating null: the line has 21 characters. The gid 0xFFFFFFFF is
    // written as -1, the form the reader above turns back into 0xFFFFFFFF.
    EXPECT_EQ(ZELKUserDBPack(u, &line, &cbLine), 22);
    EXPECT_STREQ(line, "bob:x:1030:-1:d:/h:/s");
    free(line);
    ZELKUserFree(u);
}

TEST(GuestAccount, TheGuestIsProtectedOnlyWhileSupported)
{
    for (const char *setting : {"yes", "no"}) {
        SCOPED_TRACE(setting);
        ylib_testing::writeAccountFiles(ylib_testing::baseAccountFiles());
        writeFile("/etc.defaults/zelkinfo.conf", std::string("guestsupport=\"") + setting + "\"\n");
        system("rm -f /tmp/.db.user.*");
        // The answer is kept per process: each setting in a process of its own.
        const int status = inChild([] {
            // The exit codes keep the outcomes apart: 0 deleted, 1 refused with 0xB800, 10 no
            // database, 11 any other error. The error code is read before the close, which could
            // change it.
            PZELKUSERDB db = ZELKUserDBOpen();
            if (db == nullptr)
                return 10;
            const int r = ZELKUserDBDelete(db, "GUEST");
            const int code = YLIBCErrorGetCode();
            ZELKUserDBClose(db);
            return r == 0 ? 0 : (code == 0xB800 ? 1 : 11);
        });
        EXPECT_EQ(status, std::string(setting) == "no" ? 0 : 1);
    }
}

}  // namespace
