// The share map of external disks: which shares keep their section there,
// how a rename carries the media-index mark, disk identifiers, and records
// built back from the map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;
using Pairs = std::map<std::string, std::string>;

// Every pair of a section as the configuration reader sees it; empty for a
// missing section.
Pairs sectionOf(const char *file, const char *section)
{
    // Only a positive count fills the map, so a section without pairs and a missing one look alike
    // to a caller. The sorted map makes comparing two sections independent of the order of their
    // lines.
    PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
    Pairs out;
    if (YLIBCFileGetSection(file, section, &hash) > 0) {
        PYLIBSZLIST keys = YLIBCSzListAlloc(512);
        YLIBCSzHashEnumKey(hash, &keys);
        for (int i = 0; i < keys->nItem; ++i)
            out[keys->item[i]] = YLIBCSzHashGetValue(hash, keys->item[i]);
        YLIBCSzListFree(keys);
    }
    YLIBCSzHashFree(hash);
    return out;
}

// The share as stored now, after it went through the database and smb.conf.
Share storedShare(const char *name)
{
    PZELKSHARE s = nullptr;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and can't stand in
    // a function that returns one. After a failure the wrapper may hold null, so callers check it
    // before they use the record.
    EXPECT_EQ(ZELKShareGet(name, &s), 0) << name;
    return Share(s);
}

// The two shares differ in where they live: usbshare1 on an external volume, music on an internal
// one. The tests create the account alice first, since the map reader drops a listed name that has
// no account, as the last test shows.
const char kUsbShareSmbConf[] = "[global]\n"
                                "\tworkgroup=WORKGROUP\n"
                                "[usbshare1]\n"
                                "\tpath=/volumeUSB1/usbshare1\n"
                                "\tcomment=\"Camera\"\n"
                                "\tread list=alice\n"
                                "\tmediaindex=yes\n"
                                "[music]\n"
                                "\tpath=/volume1/music\n";

TEST(ShareMap, AShareOnAUsbDiskGetsItsSambaKeysAndItsName)
{
    writeShareAccounts({"alice"});
    writeSmbConf(kUsbShareSmbConf);
    Share usb = storedShare("usbshare1");
    ASSERT_NE(usb, nullptr);
    ASSERT_EQ(ZELKShareMapSet("usbshare1", usb.get(), nullptr), 0) << std::hex
                                                                    << YLIBCErrorGetCode();
    // The expected pairs are read from smb.conf with the same reader, so the map must carry path,
    // comment, read list and mediaindex unchanged and add two keys, six pairs in all. The
    // emptiness check keeps a failed read from shrinking the expectation to those two.
    Pairs want = sectionOf(ZELK_SMB_CONF, "usbshare1");
    ASSERT_FALSE(want.empty());
    want["display name"] = "usbshare1";
    want["indexed"] = "yes";
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "usbshare1"), want);
    const std::string map = readFile(ZELK_SHARE_MAP_FILE);
    // Checked on the raw text, since the parsed pairs don't show whether the keys are indented
    // with a tab.
    EXPECT_NE(map.find("[usbshare1]\n\t"), std::string::npos) << map;
    EXPECT_NE(map.find("\tpath=/volumeUSB1/usbshare1\n"), std::string::npos) << map;
    struct stat st {};
    ASSERT_EQ(stat(ZELK_SHARE_MAP_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // An ordinary name on an internal volume of a board with disks and
    // without the BIOS share-map flag stays out of the map.
    Share music = storedShare("music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(ZELKShareMapSet("music", music.get(), nullptr), 0);
    EXPECT_TRUE(sectionOf(ZELK_SHARE_MAP_FILE, "music").empty());
    // The whole file is compared, because the 0 returned above doesn't tell a share that was
    // skipped from one that was written.
    EXPECT_EQ(readFile(ZELK_SHARE_MAP_FILE), map);

    // A share that smb.conf does not hold fails.
    EXPECT_EQ(ZELKShareMapSet("nothing", nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
    EXPECT_EQ(ZELKShareMapSet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(ShareMap, ABoardWithTheBiosShareMapFlagKeepsEveryShareInTheMap)
{
    writeShareAccounts({"alice"});
    writeSmbConf(kUsbShareSmbConf);
    ylib_testing::addBiosDevice();
    // The share, its path and smb.conf are the same as in the test before, where the call wrote
    // nothing; the device and its flag make the difference.
    ylib_testing::setBiosShareMap(1);
    Share music = storedShare("music");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(ZELKShareMapSet("music", music.get(), nullptr), 0);
    const Pairs got = sectionOf(ZELK_SHARE_MAP_FILE, "music");
    EXPECT_EQ(got.at("path"), "/volume1/music");
    EXPECT_EQ(got.at("display name"), "music");
}

TEST(ShareMap, ARenameMovesTheSectionAndKeepsTheMediaIndexMark)
{
    writeShareAccounts({"alice"});
    // smb.conf already holds the share under its new name, not indexed.
    writeSmbConf("[photos-usb]\n\tpath=/volumeUSB1/usbshare1\n\tcomment=\"Camera\"\n");
    // Only the old section carries indexed=yes, as smb.conf has no mediaindex for the new name. A
    // mark found after the rename can thus only have been carried over.
    writeFile(ZELK_SHARE_MAP_FILE,
              "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tdisplay name=usbshare1\n"
              "\tindexed=yes\n[other]\n\tdisplay name=other\n",
              0644);
    Share renamed = storedShare("photos-usb");
    ASSERT_NE(renamed, nullptr);
    ASSERT_EQ(renamed->flags & ZELKSHARE_FLAG_MEDIAINDEX, 0u);
    // The first argument is the name the map still uses, while the new name comes from the record.
    // That the two differ makes this call a rename.
    ASSERT_EQ(ZELKShareMapSet("usbshare1", renamed.get(), nullptr), 0) << std::hex
                                                                        << YLIBCErrorGetCode();
    EXPECT_TRUE(sectionOf(ZELK_SHARE_MAP_FILE, "usbshare1").empty());
    const Pairs got = sectionOf(ZELK_SHARE_MAP_FILE, "photos-usb");
    EXPECT_EQ(got.at("display name"), "photos-usb");
    EXPECT_EQ(got.at("indexed"), "yes");
    EXPECT_EQ(got.at("comment"), "Camera");
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "other").at("display name"), "other");
}

TEST(ShareMap, ADiskIdentifierHoldsTheKeysAndTheNamePointsAtIt)
{
    writeShareAccounts({"alice"});
    writeSmbConf(kUsbShareSmbConf);
    Share usb = storedShare("usbshare1");
    ASSERT_NE(usb, nullptr);
    ASSERT_EQ(ZELKShareMapSet("usbshare1", usb.get(), "DISK-9"), 0);
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "DISK-9").at("display name"), "usbshare1");
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "usbshare1"), (Pairs{{"guid", "DISK-9"}}));

    // A later change without an identifier finds it through the name.
    ASSERT_EQ(ZELKShareMapSet("usbshare1", usb.get(), nullptr), 0);
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "DISK-9").at("path"), "/volumeUSB1/usbshare1");
    EXPECT_EQ(sectionOf(ZELK_SHARE_MAP_FILE, "usbshare1"), (Pairs{{"guid", "DISK-9"}}));

    PZELKSHARE got = nullptr;
    // The share exists in the database too: answer 2, the record all the same.
    EXPECT_EQ(ZELKShareMapGet("usbshare1", &got), 2);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_EXISTS);
    Share owner(got);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->szName, "usbshare1");
    EXPECT_STREQ(got->szPath, "/volumeUSB1/usbshare1");
    EXPECT_STREQ(got->szComment, "Camera");
    EXPECT_STREQ(got->szReadList, "alice");
}

// The answers are 1 for a record built, 2 for one whose share already exists, 0 for no record and
// -1 for an error.
TEST(ShareMap, RecordsComeBackFromTheMap)
{
    writeShareAccounts({"alice"});
    writeSmbConf("[music]\n\tpath=/volume1/music\n");
    PZELKSHARE got = nullptr;
    EXPECT_EQ(ZELKShareMapGet("usbshare2", &got), 0);  // no map yet
    // For usbshare2 the guid leads to X, whose display name makes the record's name holiday, and
    // ghost drops out of the read list for want of an account. The section nameless has no display
    // name, so no record comes of it.
    writeFile(ZELK_SHARE_MAP_FILE,
              "[usbshare2]\n\tguid=X\n"
              "[X]\n\tdisplay name=holiday\n\tpath=/volumeUSB2/usbshare2\n\tread list=alice,ghost\n"
              "\tbrowseable=no\n"
              "[music]\n\tdisplay name=music\n\tpath=/volume1/music\n"
              "[nameless]\n\tpath=/volume1/x\n"
              "[loop1]\n\tguid=loop2\n[loop2]\n\tguid=loop1\n",
              0644);
    ASSERT_EQ(ZELKShareMapGet("usbshare2", &got), 1);
    {
        Share owner(got);
        EXPECT_STREQ(got->szName, "holiday");
        EXPECT_STREQ(got->szPath, "/volumeUSB2/usbshare2");
        EXPECT_STREQ(got->szReadList, "alice");
        EXPECT_EQ(got->browseable, 0);
    }
    // The record was freed with its owner above, so the pointer is cleared before reuse; further
    // down, the calls that answer 0 are checked to leave it null.
    got = nullptr;
    EXPECT_EQ(ZELKShareMapGet("music", &got), 2);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_EXISTS);
    ZELKShareFree(got);
    got = nullptr;
    EXPECT_EQ(ZELKShareMapGet("nameless", &got), 0);
    EXPECT_EQ(ZELKShareMapGet("absent", &got), 0);
    EXPECT_EQ(got, nullptr);
    // loop1 leads to loop2 and back, so following identifiers needs an end. This counts as an
    // error, unlike the plain 0 for an absent section.
    EXPECT_EQ(ZELKShareMapGet("loop1", &got), -1);
    EXPECT_EQ(ZELKShareMapGet("", &got), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKShareMapGet(nullptr, &got), -1);
    EXPECT_EQ(ZELKShareMapGet("music", nullptr), -1);
}

}  // namespace
