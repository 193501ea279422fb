// What the Samba configuration tells the account code about the domain.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utime.h>

#include "testing/support/root/fixture.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

// Each row writes both settings files anew and then asks for the name, the two flags and the ADS
// answer, so rows do not lean on one another. The fourth row shows that the answers are separate:
// security = ads without a realm makes the query fail with -1, yet BlWINIIsADS still gives 1.
TEST(DomainSettings, TheSecurityModeChoosesRealmOrWorkgroup)
{
    const struct {
        const char *conf;
        const char *runsamba;
        int result;
        const char *name;
        int domain;
        int samba;
        int ads;
    } cases[] = {
        {"[global]\nsecurity = ads\nrealm = CORP.EXAMPLE\nworkgroup = CORP\n", "yes", 0,
         "CORP.EXAMPLE", 1, 1, 1},
        {"[global]\nsecurity = domain\nworkgroup = CORP\n", "YES", 0, "CORP", 1, 1, 0},
        {"[global]\nsecurity = user\nworkgroup = HOME\n", "no", 0, "HOME", 0, 0, 0},
        {"[global]\nsecurity = ads\nworkgroup = CORP\n", "yes", -1, "", 0, 0, 1},
        {"[global]\nworkgroup = CORP\n", "yes", -1, "", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conf);
        writeFile("/usr/zelk/etc/smb.conf", c.conf);
        writeFile("/etc/zelkinfo.conf", std::string("runsamba=") + c.runsamba + "\n");
        // Eight bytes hold seven characters and the closing zero, so CORP.EXAMPLE comes back as
        // CORP.EX while the result stays 0.
        char buf[8] = {};
        int domain = 0;
        int samba = 0;
        EXPECT_EQ(WINIQuery1(buf, sizeof buf, &domain, &samba), c.result);
        // Cut to the buffer.
        EXPECT_EQ(std::string(buf), std::string(c.name).substr(0, 7));
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(samba, c.samba);
        EXPECT_EQ(BlWINIIsADS(), c.ads);
    }
    char wg[64];
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nworkgroup = CORP\n");
    EXPECT_EQ(ZELKWinWorkgroupGet(wg, sizeof wg), 0);
    EXPECT_STREQ(wg, "CORP");
    writeFile("/usr/zelk/etc/smb.conf", "[global]\n");
    EXPECT_EQ(ZELKWinWorkgroupGet(wg, sizeof wg), -1);
}

TEST(DomainSettings, AListIsFreshForFiveMinutesAfterItsLastChange)
{
    const time_t now = time(nullptr);
    const struct {
        long age;  // seconds before now; negative: in the future
        // Zero stands for fresh and 1 for stale, the reverse of what the name suggests. A change
        // time in the future and a missing file both count as stale.
        int fresh;
    } cases[] = {{0, 0}, {290, 0}, {400, 1}, {-100, 1}};
    // The ages 290 and 400 stand well clear of the 300-second limit, so a slow run does not tip a
    // row over.
    for (const auto &c : cases) {
        writeFile("/tmp/list", "x\n");
        struct utimbuf t {now - c.age, now - c.age};
        utime("/tmp/list", &t);
        EXPECT_EQ(BlWINIFileIsFresh("/tmp/list"), c.fresh) << c.age;
    }
    EXPECT_EQ(BlWINIFileIsFresh("/tmp/missing"), 1);
}

}  // namespace
