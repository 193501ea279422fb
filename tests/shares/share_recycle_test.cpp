// Recycle-bin switches of the shared folders and the upgrade of the old
// global switch into them.
#include <gtest/gtest.h>

#include <string>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/bdb_io.h"
#include "shares/internal/share_set_batch.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

const char *const kRecycleSmbConf =
    "[global]\n\tworkgroup=WORKGROUP\n"
    "[music]\n\tpath=/volume1/music\n\tcomment=Songs\n\twrite list=alice\n"
    "[video]\n\tpath=/volume1/video\n\tenable recycle bin=yes\n";

// The two recycle-bin bits of a share's flags.
uint32_t RecycleBitsOf(const char *name)
{
    PZELKSHARE s = nullptr;
    if (ZELKShareGet(name, &s) != 0) {
        ZELKShareFree(s);
        return 0xFFFFFFFFu;
    }
    Share owned(s);
    return owned->flags & (ZELKSHARE_FLAG_RECYCLE | ZELKSHARE_FLAG_RECYCLE_ADMIN);
}

std::string Key(const char *key)
{
    char value[64] = "";
    if (YLIBCFileGetKeyValue("/etc/zelkinfo.conf", key, value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

void Fixture(const std::string &info)
{
    writeShareAccounts({"alice"});
    writeSmbConf(kRecycleSmbConf);
    writeFile("/etc/zelkinfo.conf", info, 0644);
}

TEST(ShareRecycle, SwitchesFlagsOfSharesAndTheHomeKey)
{
    const ShareVolumes volumes;
    Fixture("hostname=\"box\"\n");
    // The personal-folder share only has its key; no record changes.
    const std::string confBefore = readFile(ZELK_SMB_CONF);
    EXPECT_EQ(ZELKShareRecycleStatusSet("HoMe", 1), 0);
    EXPECT_EQ(Key("enable_homeshare_recyclebin"), "yes");
    EXPECT_EQ(ZELKShareRecycleStatusSet("home", 0), 0);
    EXPECT_EQ(Key("enable_homeshare_recyclebin"), "no");
    EXPECT_EQ(readFile(ZELK_SMB_CONF), confBefore);
    EXPECT_EQ(ZELKShareRecycleAdminOnlySet("home", 1), 0);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), confBefore);

    // A share: the flag goes into its record and its Samba section; all
    // else it had stays.
    EXPECT_EQ(ZELKShareRecycleStatusSet("MUSIC", 1), 0);
    EXPECT_EQ(RecycleBitsOf("music"), ZELKSHARE_FLAG_RECYCLE);
    EXPECT_EQ(ZELKShareRecycleAdminOnlySet("music", 1), 0);
    EXPECT_EQ(RecycleBitsOf("music"), ZELKSHARE_FLAG_RECYCLE | ZELKSHARE_FLAG_RECYCLE_ADMIN);
    const std::string conf = readFile(ZELK_SMB_CONF);
    const auto music = conf.find("[music]");
    ASSERT_NE(music, std::string::npos) << conf;
    const std::string section = conf.substr(music, conf.find('[', music + 1) - music);
    EXPECT_NE(section.find("enable recycle bin=yes"), std::string::npos) << section;
    EXPECT_NE(section.find("recycle bin admin only=yes"), std::string::npos) << section;
    EXPECT_NE(section.find("comment=\"Songs\""), std::string::npos) << section;
    EXPECT_NE(section.find("write list=nobody,alice,nobody"), std::string::npos) << section;
    EXPECT_EQ(ZELKShareRecycleStatusSet("video", 0), 0);
    EXPECT_EQ(RecycleBitsOf("video"), 0u);

    // The admin-only switch stores nothing when the flag already is as
    // asked: the configuration is not even written again.
    shiftMtime(ZELK_SMB_CONF, -100);
    const time_t before = mtimeOf(ZELK_SMB_CONF);
    EXPECT_EQ(ZELKShareRecycleAdminOnlySet("music", 1), 0);
    EXPECT_EQ(mtimeOf(ZELK_SMB_CONF), before);

    struct Bad {
        const char *name;
        int code;
    };
    for (const Bad &b : {Bad{nullptr, 0x0D00}, Bad{"nosuch", 0x1400}}) {
        SCOPED_TRACE(b.name ? b.name : "NULL");
        EXPECT_EQ(ZELKShareRecycleStatusSet(b.name, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), b.code);
        EXPECT_EQ(ZELKShareRecycleAdminOnlySet(b.name, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), b.code);
    }
}

TEST(ShareRecycle, UpgradeMovesTheOldSwitchIntoEveryShare)
{
    const ShareVolumes volumes;
    struct Case {
        const char *name;
        std::string old;  // the old switch's line, "" none
        bool storeFails;
        int result;
        std::string homeKey, oldKeyAfter;
        uint32_t musicFlags;
    };
    const Case cases[] = {
        {"switch on", "cifs_recycle_bin_enabled=\"yes\"\n", false, 0, "yes", "<absent>",
         ZELKSHARE_FLAG_RECYCLE},
        {"switch off", "cifs_recycle_bin_enabled=\"no\"\n", false, 0, "<absent>", "<absent>", 0},
        {"no switch", "", false, 0, "<absent>", "<absent>", 0},
        // The share cannot be stored: the key stays for the next try.
        {"store fails", "cifs_recycle_bin_enabled=\"YES\"\n", true, -1, "yes", "YES", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture("hostname=\"box\"\n" + c.old);
        ASSERT_EQ(RecycleBitsOf("music"), 0u);  // the database is built before the fault
        if (c.storeFails) makeDir(ZELK_SMB_CONF_TMP, 0755);
        EXPECT_EQ(ZELKShareRecycleBinConfUpgrade(), c.result);
        rmdir(ZELK_SMB_CONF_TMP);
        EXPECT_EQ(Key("enable_homeshare_recyclebin"), c.homeKey);
        EXPECT_EQ(Key("cifs_recycle_bin_enabled"), c.oldKeyAfter);
        EXPECT_EQ(Key("hostname"), "box");
        EXPECT_EQ(RecycleBitsOf("music"), c.musicFlags);
        EXPECT_EQ(RecycleBitsOf("video"), ZELKSHARE_FLAG_RECYCLE);
        std::remove(ZELK_SHARE_DB_PATH);
    }
}

// The text of one section of a configuration file, "" when it has none.
std::string SectionText(const char *file, const std::string &name)
{
    const std::string text = readFile(file);
    const auto at = text.find("[" + name + "]");
    if (at == std::string::npos) return "";
    const auto next = text.find("\n[", at);
    return text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
}

// The share has its recycle bin in its record and in its Samba section.
void ExpectRecycleOn(const char *name)
{
    EXPECT_EQ(RecycleBitsOf(name), ZELKSHARE_FLAG_RECYCLE);
    EXPECT_NE(SectionText(ZELK_SMB_CONF, name).find("enable recycle bin=yes"), std::string::npos)
        << readFile(ZELK_SMB_CONF);
}

// The upgrade writes the Samba configuration and the share map once, after
// the shares: what was stored must reach both, also when a later share
// stops the upgrade.
TEST(ShareRecycle, UpgradeWritesTheConfigurationAndTheMapOfEveryStoredShare)
{
    ShareVolumes volumes({{.number = 1}, {.number = 2}});
    volumes.makeReadOnly(2);
    ylib_testing::addBiosDevice();
    ylib_testing::setBiosShareMap(1);  // a board that keeps every share in the map
    writeShareAccounts({"alice"});
    writeFile("/etc/zelkinfo.conf", "cifs_recycle_bin_enabled=\"yes\"\n", 0644);
    writeSmbConf(std::string(kRecycleSmbConf) + "[zeta]\n\tpath=/volume2/zeta\n");
    ASSERT_EQ(RecycleBitsOf("music"), 0u);

    // The last share lies on a volume that went read-only: it cannot be
    // stored, and the key stays for the next start.
    EXPECT_EQ(ZELKShareRecycleBinConfUpgrade(), -1);
    EXPECT_EQ(Key("cifs_recycle_bin_enabled"), "yes");
    for (const char *name : {"music", "video"}) {
        SCOPED_TRACE(name);
        ExpectRecycleOn(name);
        EXPECT_NE(SectionText(ZELK_SHARE_MAP_FILE, name).find("enable recycle bin=yes"),
                  std::string::npos)
            << readFile(ZELK_SHARE_MAP_FILE);
    }
    EXPECT_NE(SectionText(ZELK_SMB_CONF, "zeta").find("enable recycle bin=no"), std::string::npos)
        << readFile(ZELK_SMB_CONF);
}

// The upgrade holds the share database through its batch: killed before
// its end, with the library's pages of the changes so far written out,
// it leaves no database that says more than the configuration, and the
// next start makes every change again.
TEST(ShareRecycle, AnUpgradeKilledPartWayLeavesTheDatabaseToTheConfiguration)
{
    const ShareVolumes volumes;
    Fixture("cifs_recycle_bin_enabled=\"yes\"\n");
    ASSERT_EQ(RecycleBitsOf("music"), 0u);
    const std::string conf = readFile(ZELK_SMB_CONF);
    const int end = inChild([] {
        zelk::share::set::ShareSetBatch batch;
        if (ZELKShareRecycleStatusSet("music", 1) != 0) return 1;
        // What the library may write of its cache at any time.
        PZELKSHAREDB db = ZELKShareDBOpen();
        if (db == nullptr || ylib::bdb::write_out(db->pBdb) != 0) return 2;
        ZELKShareDBClose(db);
        _exit(0);  // killed: the batch never ends
    });
    ASSERT_EQ(end, 0);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), conf);
    EXPECT_EQ(RecycleBitsOf("music"), 0u) << "the database says what the configuration does";
    EXPECT_EQ(RecycleBitsOf("video"), ZELKSHARE_FLAG_RECYCLE);

    EXPECT_EQ(ZELKShareRecycleBinConfUpgrade(), 0);
    for (const char *name : {"music", "video"}) {
        SCOPED_TRACE(name);
        ExpectRecycleOn(name);
    }
}

// Plug-in scripts of the share changes may ask for the shares themselves:
// the upgrade lets them have the lock, and still changes every share.
TEST(ShareRecycle, UpgradePluginScriptsFindTheSharesFree)
{
    const ShareVolumes volumes;
    Fixture("cifs_recycle_bin_enabled=\"yes\"\n");
    makeDir("/usr/libexec/share_set", 0755);
    writeFile("/usr/libexec/share_set/ask",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
              "if flock -n /tmp/lock/lock_smb true; then echo \"$1 $SHARE_NAME free\"; "
              "else echo \"$1 $SHARE_NAME held\"; fi >> /tmp/plugin.log\n",
              0755);
    EXPECT_EQ(ZELKShareRecycleBinConfUpgrade(), 0);
    EXPECT_EQ(readFile("/tmp/plugin.log"),
              "--pre music free\n--post music free\n--pre video free\n--post video free\n");
    for (const char *name : {"music", "video"}) {
        SCOPED_TRACE(name);
        ExpectRecycleOn(name);
    }
}

}  // namespace
