// User information straight from the name service: local files first, then
// the extrausers module standing in for the domain and directory services.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "ylib_error.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// withLongLine: a 9000-character passwd line before zed's.
void remoteUsers(bool withLongLine = false)
{
    // The length serves to overrun a look-up's buffer, and the position ahead of zed makes a
    // search for zed pass over this line.
    const std::string longDesc(9000, 'L');
    // The three users differ in their shadow data: carl has none, lucy has a minimum age of 1 day
    // and an expiry, and max has a minimum age of 0 and an empty expiry.
    useExtrausers(std::string("CORP\\carl:x:200001:200000:Carl:/home/carl:/bin/sh\n"
                              "lucy@corp:x:200002:200000:Lucy:/home/lucy:/bin/sh\n"
                              "max@corp:x:200003:200000:Max:/home/max:/bin/sh\n") +
                  (withLongLine ? "long@corp:x:200004:200000:" + longDesc + ":/home/long:/bin/sh\n"
                                : std::string()) +
                  "zed@corp:x:200005:200000:Zed:/home/zed:/bin/sh\n",
                  "lucy@corp:!:" + today() + ":1:99999:7::30000:\n"
                  "max@corp:!:" + today() + ":0:99999:7:::\n");
}

TEST(NameServiceUsers, ShadowEntriesGiveCannotChangeAndExpiry)
{
    remoteUsers();
    const struct {
        const char *name;
        int cannot;
        // Without a shadow entry the expiry is reported as 100000, while an entry with an empty
        // expiry field gives -1. Callers can therefore tell the two apart.
        long expire;
    } cases[] = {{"CORP\\carl", 0, 100000}, {"lucy@corp", 1, 30000}, {"max@corp", 0, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t uid = 0;
        uint32_t gid = 0;
        char home[16] = {};
        // No case expects -5, so a result that the call leaves unset shows up as a failure.
        int cannot = -5;
        long expire = -5;
        // 1 means found. A null pointer, with size 0 for a text, marks a result that is not
        // wanted.
        ASSERT_EQ(ZELKUserInfoGetFromNssByName(c.name, &uid, &gid, nullptr, 0, home, sizeof home,
                                               nullptr, 0, &cannot, &expire),
                  1);
        EXPECT_EQ(gid, 200000u);
        EXPECT_EQ(std::string(home).substr(0, 6), "/home/");
        EXPECT_EQ(cannot, c.cannot);
        EXPECT_EQ(expire, c.expire);

        // The uid just found leads back to the same user, so both directions must give the same
        // name, flag and expiry.
        char name[64] = {};
        // Reset, or the values of the look-up by name could pass for those of the look-up by uid.
        cannot = -5;
        expire = -5;
        ASSERT_EQ(ZELKUserInfoGetFromNssByUid(uid, name, sizeof name, nullptr, nullptr, 0, nullptr,
                                              0, nullptr, 0, &cannot, &expire),
                  1);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(cannot, c.cannot);
        EXPECT_EQ(expire, c.expire);
    }
    // Asking for the expiry alone fills nothing else.
    long expire = 0;
    EXPECT_EQ(ZELKUserInfoGetFromNssByName("lucy@corp", nullptr, nullptr, nullptr, 0, nullptr, 0,
                                           nullptr, 0, nullptr, &expire),
              1);
    EXPECT_EQ(expire, 30000);
}

TEST(NameServiceUsers, OnlyTheLookUpByNameGrowsItsBuffer)
{
    remoteUsers(true);
    // Seven characters and the closing null fit. The long description is cut to that length, and
    // the call still reports the user as found.
    char desc[8] = {};
    uint32_t uid = 0;
    EXPECT_EQ(ZELKUserInfoGetFromNssByName("long@corp", &uid, nullptr, desc, sizeof desc, nullptr,
                                           0, nullptr, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(uid, 200004u);
    EXPECT_STREQ(desc, "LLLLLLL");
    // The entry of zed is short, but the long line before it has to be read on the way.
    EXPECT_EQ(ZELKUserInfoGetFromNssByName("zed@corp", &uid, nullptr, nullptr, 0, nullptr, 0,
                                           nullptr, 0, nullptr, nullptr),
              1);
    EXPECT_EQ(uid, 200005u);
    char name[64] = {};
    // The same user cannot be reached by uid: the long line ahead of zed does not fit the buffer,
    // and the call fails with -1 instead of answering 0 for not found.
    EXPECT_EQ(ZELKUserInfoGetFromNssByUid(200005, name, sizeof name, nullptr, nullptr, 0, nullptr, 0,
                                          nullptr, 0, nullptr, nullptr),
              -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2A00);
}

TEST(NameServiceUsers, UnknownUsersAreNotFoundNotFailures)
{
    remoteUsers();
    char name[64] = {};
    // An unknown uid gives 0, whereas an unknown name below gives -1 with an error code. Callers
    // must not test the two results in the same way.
    EXPECT_EQ(ZELKUserInfoGetFromNssByUid(4000000, name, sizeof name, nullptr, nullptr, 0, nullptr,
                                          0, nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(ZELKUserInfoGetFromNssByName("nobody@nowhere", nullptr, nullptr, nullptr, 0, nullptr,
                                           0, nullptr, 0, nullptr, nullptr),
              -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1D00);
    // Carl exists but has no shadow line, which counts as not found and not as an error.
    EXPECT_EQ(ZELKUserInfoGetspnam("CORP\\carl", nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
              0);
    // A missing name gives the same -1 as an unknown one, so only the error code separates them.
    EXPECT_EQ(ZELKUserInfoGetFromNssByName(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                           nullptr, 0, nullptr, nullptr),
              -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

}  // namespace
