// Creating and changing shared folders: the database, the Samba
// configuration as Samba's own parser reads it, the folders on the volumes,
// the data moves and the settings that follow a share.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shares/internal/pending_change.h"
#include "shares/internal/share_set_batch.h"
#include "testing/preload/devices_control.h"
#include "testing/support/compare/event_log.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/ecryptfs_tools.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_afputil.h"
#include "zelk_log.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

struct ThreeVolumeAppliance {
    ShareVolumes volumes{{{.number = 1, .raidLevel = 5}, {.number = 2}, {.number = 3}}};
    explicit ThreeVolumeAppliance(const std::string &info = "")
    {
        standinNoPause();
        writeShareAccounts({"alice"});
        writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n"
                     "[video]\n\tpath=/volume1/video\n\tcomment=Films\n");
        makeDir("/volume1/video", 0777);
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n" + info);
        volumes.makeReadOnly(3);
    }
    static void standinNoPause() { writeFile(ZELK_STANDIN_NO_PAUSE, ""); }
};

TEST(ShareSet, CreationMakesTheFolderAndRefusesWhatItCannotHold)
{
    ThreeVolumeAppliance fx;
    // A plain file where the folder goes is replaced by the folder.
    writeFile("/volume1/music", "not a folder");
    ASSERT_EQ(setShare(nullptr, {.name = "music", .comment = "Songs", .path = "/volume1/music"}), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_TRUE(isFolder("/volume1/music"));
    EXPECT_EQ(modeOf("/volume1/music"), 0777u);
    Share music = getShare("music");
    ASSERT_TRUE(music);
    EXPECT_STREQ(music->szComment, "Songs");
    EXPECT_NE(music->flags & ZELKSHARE_FLAG_MEDIAINDEX, 0u);  // implied by the name

    // An encrypted share gets its lower folder; the RAID 5 array of its
    // volume has "writebio" turned off.
    EXPECT_EQ(ShareVolumes::writeBio(1), "1\n");
    ASSERT_EQ(setShare(nullptr, {.name = "vault", .path = "/volume1/vault", .flags = 3}), 0);
    EXPECT_EQ(modeOf("/volume1/@vault@"), 0777u);
    EXPECT_EQ(ShareVolumes::writeBio(1), "0\n");

    struct Bad {
        const char *what;
        ShareSpec spec;
        int code;
    };
    const Bad bad[] = {
        {"name taken in another case", {.name = "VIDEO", .path = "/volume2/v"}, 0x1300},
        {"bad name", {.name = "a/b", .path = "/volume2/ab"}, 0x1200},
        {"dot dot name", {.name = "..", .path = "/volume2/x"}, 0x1200},
        {"path leaving the volume", {.name = "etc", .path = "/volume1/../etc"}, 0x0D00},
        {"path not below a volume", {.name = "etc", .path = "/etc"}, 0x0D00},
        {"read-only volume", {.name = "ro", .path = "/volume3/ro"}, 0x8400},
        {"volume not mounted", {.name = "gone", .path = "/volume9/gone"}, 0x0600},
    };
    const std::string conf = readFile(ZELK_SMB_CONF);
    const std::map<std::string, std::string> paths{
        {"music", "/volume1/music"}, {"vault", "/volume1/vault"}, {"video", "/volume1/video"}};
    EXPECT_EQ(sambaPaths(), paths);
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(setShare(nullptr, b.spec), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), b.code);
        EXPECT_EQ(sambaPaths(), paths);
    }
    EXPECT_EQ(readFile(ZELK_SMB_CONF), conf);
    EXPECT_NE(access("/etc/etc", F_OK), 0);
    EXPECT_EQ(ZELKShareSet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(setShare("nosuch", {.name = "nosuch", .path = "/volume1/nosuch"}), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1400);
    EXPECT_EQ(sambaPaths(), paths);
}

TEST(ShareSet, RenamesAndMovesCarryTheDataAndTheSettings)
{
    ThreeVolumeAppliance fx("defshare=\"video\"\nftpanonymousroot=\"VIDEO\"\n");
    writeFile("/volume1/video/a film.mkv", "frames");
    writeFile("/volume1/video/\xc3\xa9t\xc3\xa9.txt", "summer");

    // A change of case only is the same share.
    ASSERT_EQ(setShare("video", {.name = "Video", .comment = "Films", .path = "/volume1/video"}), 0);
    EXPECT_STREQ(getShare("video")->szName, "Video");
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"Video", "/volume1/video"}}));
    ASSERT_EQ(setShare(nullptr, {.name = "music", .path = "/volume1/music"}), 0);
    const std::string conf = readFile(ZELK_SMB_CONF);
    EXPECT_EQ(setShare("music", {.name = "video", .path = "/volume1/music"}), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1300);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), conf);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"Video", "/volume1/video"},
                                                                 {"music", "/volume1/music"}}));

    // Inside a volume the folder is renamed; the default share and the
    // anonymous FTP root follow the name.
    ASSERT_EQ(setShare("video", {.name = "films", .comment = "Films", .path = "/volume1/films"}), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(readFile("/volume1/films/a film.mkv"), "frames");
    EXPECT_NE(access("/volume1/video", F_OK), 0);
    EXPECT_EQ(infoOrAbsent("defshare"), "films");
    EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "films");
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"films", "/volume1/films"},
                                                                 {"music", "/volume1/music"}}));
    // Another share's change leaves them as they are.
    ASSERT_EQ(setShare("music", {.name = "music", .comment = "Songs", .path = "/volume1/music"}), 0);
    EXPECT_EQ(infoOrAbsent("defshare"), "films");

    // To another volume: copied, put in place, the old folder gone.
    ASSERT_EQ(setShare("films", {.name = "films", .path = "/volume2/films"}), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(readFile("/volume2/films/a film.mkv"), "frames");
    EXPECT_EQ(readFile("/volume2/films/\xc3\xa9t\xc3\xa9.txt"), "summer");
    EXPECT_EQ(modeOf("/volume2/films"), 0777u);
    EXPECT_NE(access("/volume1/films", F_OK), 0);
    EXPECT_EQ(getShare("films")->flags & ZELKSHARE_FLAG_FORBIDDEN, 0u);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"films", "/volume2/films"},
                                                                 {"music", "/volume1/music"}}));

    // Something mounted inside the share: it may not move, but its comment
    // may change.
    makeDir("/volume2/films/iso");
    ASSERT_EQ(mount("tmpfs", "/volume2/films/iso", "tmpfs", 0, "size=1m"), 0);
    const std::map<std::string, std::string> moved{{"films", "/volume2/films"},
                                                   {"music", "/volume1/music"}};
    EXPECT_EQ(setShare("films", {.name = "films", .path = "/volume1/films"}), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x9A00);
    EXPECT_EQ(sambaPaths(), moved);
    EXPECT_EQ(setShare("films", {.name = "films", .comment = "Movies", .path = "/volume2/films"}), 0);
    EXPECT_STREQ(getShare("films")->szComment, "Movies");
    EXPECT_EQ(sambaPaths(), moved);
    umount2("/volume2/films/iso", MNT_DETACH);
}

// Within a batch the settings that follow a share are read once, yet each
// change still sees what the one before wrote: a share renamed twice takes
// the default share and the anonymous FTP root along both times, and a
// setting another writer changed between two batches is read afresh: the
// Time Machine share, absent in the first and named in other case in the
// second, follows the second.
TEST(ShareSet, ABatchKeepsTheSettingsItReadButSeesItsOwnWrites)
{
    ThreeVolumeAppliance fx("defshare=\"video\"\nftpanonymousroot=\"video\"\n");
    {
        zelk::share::set::ShareSetBatch batch;
        ASSERT_EQ(setShare("video", {.name = "films", .path = "/volume1/films"}), 0)
            << std::hex << YLIBCErrorGetCode();
        ASSERT_EQ(setShare("films", {.name = "clips", .path = "/volume1/clips"}), 0)
            << std::hex << YLIBCErrorGetCode();
        ASSERT_EQ(batch.Finish(), 0);
    }
    EXPECT_EQ(infoOrAbsent("defshare"), "clips");
    EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "clips");
    EXPECT_EQ(infoOrAbsent("time_machine_share"), "<absent>");
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"clips", "/volume1/clips"}}));

    ASSERT_EQ(YLIBCFileSetKeyValue("/etc/zelkinfo.conf", "defshare", "other", "%s=\"%s\"\n"), 1);
    ASSERT_EQ(YLIBCFileSetKeyValue("/etc/zelkinfo.conf", "time_machine_share", "CLIPS",
                                   "%s=\"%s\"\n"),
              1);
    {
        zelk::share::set::ShareSetBatch batch;
        ASSERT_EQ(setShare("clips", {.name = "reels", .path = "/volume1/reels"}), 0)
            << std::hex << YLIBCErrorGetCode();
        ASSERT_EQ(batch.Finish(), 0);
    }
    EXPECT_EQ(infoOrAbsent("defshare"), "other");
    EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "reels");
    EXPECT_EQ(infoOrAbsent("time_machine_share"), "reels");
    EXPECT_EQ(infoOrAbsent("time_machine_share_map"), "reels");
}

// A batch of share changes ends as the same changes one by one, whatever
// else writes the settings between them: the files of both runs are the
// same.
TEST(ShareSet, ABatchEndsAsTheSameChangesOneByOne)
{
    const auto rename = [](const char *from, const char *to) {
        return [=] {
            EXPECT_EQ(setShare(from, {.name = to, .path = std::string("/volume1/") + to}), 0)
                << from << " -> " << to << std::hex << " 0x" << YLIBCErrorGetCode();
        };
    };
    const auto elsewhere = [](std::vector<std::string> keys, const char *value) {
        return [=] {
            for (const std::string &key : keys)
                ASSERT_EQ(YLIBCFileSetKeyValue(YLIB_INFO_CONF, key.c_str(), value, "%s=\"%s\"\n"), 1);
        };
    };
    struct Case {
        const char *what;
        std::string info;
        std::vector<std::function<void()>> steps;
        std::vector<std::string> oneByOne;  // lines of zelkinfo.conf one by one
    };
    const Case cases[] = {
        {"the Time Machine share renamed twice",
         "time_machine_share=\"video\"\ntime_machine_share_map=\"video\"\n",
         {rename("video", "films"), rename("films", "clips")},
         {"time_machine_share=\"clips\"", "time_machine_share_map=\"clips\""}},
        {"the Time Machine share renamed twice, the second time named in another case",
         "time_machine_share=\"video\"\ntime_machine_share_map=\"video\"\n",
         {rename("video", "films"), rename("FILMS", "clips")},
         {"time_machine_share=\"clips\"", "time_machine_share_map=\"clips\""}},
        {"the Time Machine setting moved to a renamed share, which is renamed again", "",
         {rename("video", "films"),
          [] { ASSERT_EQ(ZELKAFPTimeMachineSet(nullptr, "films"), 0); },
          rename("films", "clips")},
         {"time_machine_share=\"clips\"", "time_machine_share_map=\"clips\""}},
        {"settings another writer named a renamed share with, renamed again",
         "defshare=\"music\"\nftpanonymousroot=\"music\"\nusbcopyfolder=\"music\"\n",
         {rename("video", "films"),
          elsewhere({"defshare", "ftpanonymousroot", "usbcopyfolder"}, "films"),
          rename("films", "clips")},
         {"defshare=\"clips\"", "ftpanonymousroot=\"clips\"", "usbcopyfolder=\"clips\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](bool inBatch) {
            ThreeVolumeAppliance fx(c.info);
            writeFile("/etc.defaults/zelkinfo.conf",
                      readFile("/etc.defaults/zelkinfo.conf") + "usbcopy=\"yes\"\n");
            {
                std::optional<zelk::share::set::ShareSetBatch> batch;
                if (inBatch)
                    batch.emplace();
                for (const auto &step : c.steps)
                    step();
                if (batch) {
                    EXPECT_EQ(batch->Finish(), 0);
                }
            }
            return std::map<std::string, std::string>{{"zelkinfo", readFile(YLIB_INFO_CONF)},
                                                      {"smb.conf", readFile(ZELK_SMB_CONF)}};
        };
        const auto oneByOne = run(false);
        for (const std::string &line : c.oneByOne)
            EXPECT_NE(oneByOne.at("zelkinfo").find(line + "\n"), std::string::npos)
                << line << " in\n" << oneByOne.at("zelkinfo");
        EXPECT_EQ(run(true), oneByOne);
    }
}

TEST(ShareSet, TheDefaultShareIsWrittenWhenItWasAbsent)
{
    ThreeVolumeAppliance fx;
    ASSERT_EQ(setShare("video", {.name = "video", .comment = "x", .path = "/volume1/video"}), 0);
    EXPECT_EQ(infoOrAbsent("defshare"), "public");
    EXPECT_EQ(infoOrAbsent("hostname"), "box");
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"video", "/volume1/video"}}));
}

TEST(ShareSet, EncryptingAShareMovesItsDataIntoTheMountedFolder)
{
    ThreeVolumeAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    writeFile("/volume1/video/a film.mkv", "frames");
    makeDir("/volume1/video/sub dir");
    writeFile("/volume1/video/sub dir/\xc3\xa9.txt", "summer");
    // The key is saved before the conversion, as the user typed it.
    ZELKSHAREENC save{};
    std::snprintf(save.szName, sizeof save.szName, "video");
    std::snprintf(save.szPassphrase, sizeof save.szPassphrase, "s3cret");
    save.keyAction = ZELK_SHARE_KEY_PLAIN;
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);

    // A name too long for enciphered names stops the change before anything
    // is touched.
    const std::string longName = "/volume1/video/" + std::string(144, 'n');
    writeFile(longName, "x");
    EXPECT_EQ(setShare("video", {.name = "video", .path = "/volume1/video", .flags = 2}), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xC300);
    EXPECT_EQ(getShare("video")->flags & 0xF, 0u);
    EXPECT_TRUE(tools.mount.calls().empty());
    const auto recs = ylib_testing::records(readFile(ZELK_LOG_SYS_FILE));
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().record.eventId, 0x11800D15u);
    EXPECT_EQ(recs.back().record.args[0], longName);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"video", "/volume1/video"}}));
    unlink(longName.c_str());

    ASSERT_EQ(setShare("video", {.name = "video", .path = "/volume1/video", .flags = 2}), 0)
        << std::hex << YLIBCErrorGetCode();
    Share video = getShare("video");
    EXPECT_EQ(video->flags & 0xF, 2u);
    // The stand-in mount binds the lower folder: the data is there now.
    EXPECT_EQ(readFile("/volume1/@video@/a film.mkv"), "frames");
    EXPECT_EQ(readFile("/volume1/@video@/sub dir/\xc3\xa9.txt"), "summer");
    const RunResult ls = run({"/bin/sh", "-c", "ls -d /volume1/video_bkp* 2>/dev/null"});
    EXPECT_EQ(ls.out, "");
    // Without automatic decryption the key is kept in the hashed form.
    struct stat st {};
    ASSERT_EQ(stat(ZELK_SHARE_ENC_KEY_DIR "/video", &st), 0);
    EXPECT_EQ(st.st_size, 64);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"video", "/volume1/video"}}));

    // Decrypting puts the plain data back at the share path and clears the
    // lower folder and the keys away.
    ASSERT_EQ(setShare("video", {.name = "video", .path = "/volume1/video", .flags = 0}), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(getShare("video")->flags & 0xF, 0u);
    EXPECT_EQ(readFile("/volume1/video/a film.mkv"), "frames");
    EXPECT_EQ(readFile("/volume1/video/sub dir/\xc3\xa9.txt"), "summer");
    EXPECT_NE(access("/volume1/@video@", F_OK), 0);
    EXPECT_NE(access(ZELK_SHARE_ENC_KEY_DIR "/video", F_OK), 0);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"video", "/volume1/video"}}));
}

TEST(ShareSet, AFailingFollowUpStillPutsTheMovedDataWhereTheRecordSays)
{
    ThreeVolumeAppliance fx("ftpanonymousroot=\"video\"\n");
    writeFile("/volume1/video/a film.mkv", "frames");
    // The settings file cannot be replaced while a bind mount holds it, so
    // the anonymous FTP root cannot follow the change.
    ASSERT_EQ(mount("/etc/zelkinfo.conf", "/etc/zelkinfo.conf", nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(setShare("video", {.name = "video", .path = "/volume2/video"}), -1);
    umount2("/etc/zelkinfo.conf", MNT_DETACH);
    EXPECT_STREQ(getShare("video")->szPath, "/volume2/video");
    EXPECT_EQ(readFile("/volume2/video/a film.mkv"), "frames");
    EXPECT_NE(access("/volume1/video", F_OK), 0);
    EXPECT_NE(access("/volume2/@tmp/video", F_OK), 0);
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"video", "/volume2/video"}}));
}

// A "share_set" plug-in that records what it was told and then fails, so
// the change must keep its own outcome and error code.
void recordingShareSetPlugin()
{
    makeDir("/usr/libexec/share_set", 0755);
    writeFile("/usr/libexec/share_set/record",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
              "echo \"$1|${ORIGIN_SHARE_NAME-<unset>}|${ORIGIN_SHARE_PATH-<unset>}|"
              "${ORIGIN_SHARE_STATUS-<unset>}|$SHARE_NAME|$SHARE_PATH|$SHARE_STATUS|$RESULT\" "
              ">> /tmp/plugin.log\n"
              "exit 1\n",
              0755);
}

TEST(ShareSet, PluginsSeeTheOldAndTheNewShareAndTheResult)
{
    ThreeVolumeAppliance fx;
    recordingShareSetPlugin();
    struct Case {
        const char *what;
        const char *oldName;
        ShareSpec spec;
        int result;
        int code;  // after a failure
        std::string log;
    };
    const Case cases[] = {
        {"create", nullptr, {.name = "music", .path = "/volume1/music"}, 0, 0,
         "--pre|<unset>|<unset>|<unset>|music|/volume1/music|normal|0\n"
         "--post|<unset>|<unset>|<unset>|music|/volume1/music|normal|0\n"},
        {"rename", "video", {.name = "films", .path = "/volume1/films"}, 0, 0,
         "--pre|video|/volume1/video|normal|films|/volume1/films|normal|0\n"
         "--post|video|/volume1/video|normal|films|/volume1/films|normal|0\n"},
        // The name is taken: the plug-ins learn the failure, the caller
        // still sees the change's own error code.
        {"failing change", "films", {.name = "music", .path = "/volume2/music"}, -1, 0x1300,
         "--pre|films|/volume1/films|normal|music|/volume2/music|normal|0\n"
         "--post|films|/volume1/films|normal|music|/volume2/music|normal|-1\n"},
        // An encrypted share's status as the plug-ins read it.
        {"encrypted create", nullptr, {.name = "vault", .path = "/volume2/vault", .flags = 3}, 0, 0,
         "--pre|<unset>|<unset>|<unset>|vault|/volume2/vault|encrypt|0\n"
         "--post|<unset>|<unset>|<unset>|vault|/volume2/vault|encrypt|0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("/tmp/plugin.log", "");
        EXPECT_EQ(setShare(c.oldName, c.spec), c.result);
        if (c.result != 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
        EXPECT_EQ(readFile("/tmp/plugin.log"), c.log);
    }
    EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"films", "/volume1/films"},
                                                                 {"music", "/volume1/music"},
                                                                 {"vault", "/volume2/vault"}}));
}

TEST(ShareSet, AFailingCopyDestinationFollowUpStopsTheSettingsButNotTheData)
{
    struct Case {
        const char *what;
        const char *support, *key;
        const char *newPath;
        const char *logged;
    };
    const Case cases[] = {
        {"USB copy, another volume", "usbcopy", "usbcopyfolder", "/volume2/films", "USBCopy"},
        {"USB copy, same volume", "usbcopy", "usbcopyfolder", "/volume1/films", "USBCopy"},
        {"SD copy, another volume", "sdcopy", "sdcopyfolder", "/volume2/films", "SDCopy"},
        {"SD copy, same volume", "sdcopy", "sdcopyfolder", "/volume1/films", "SDCopy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(ZELK_SHARE_DB_PATH);
        ThreeVolumeAppliance fx(std::string(c.key) + "=\"video\"\ndefshare=\"video\"\nftpanonymousroot=\"video\"\n");
        writeFile("/etc.defaults/zelkinfo.conf",
                  readFile("/etc.defaults/zelkinfo.conf") + c.support + "=\"yes\"\n");
        writeFile("/volume1/video/a film.mkv", "frames");
        writeFile("/volume1/video/\xc3\xa9t\xc3\xa9.txt", "summer");
        // The settings file cannot be replaced while a bind mount holds it,
        // so the copy destination cannot follow the change.
        SyslogCapture log;
        ASSERT_EQ(mount("/etc/zelkinfo.conf", "/etc/zelkinfo.conf", nullptr, MS_BIND, nullptr), 0);
        EXPECT_EQ(setShare("video", {.name = "films", .path = c.newPath}), -1);
        umount2("/etc/zelkinfo.conf", MNT_DETACH);
        EXPECT_TRUE(log.waitFor(std::string("Failed to get ") + c.logged + " destination folder"));
        // The record and the data are at the new place; the settings after
        // the failed one still name the old share.
        Share films = getShare("films");
        ASSERT_TRUE(films);
        EXPECT_STREQ(films->szPath, c.newPath);
        EXPECT_EQ(films->flags & ZELKSHARE_FLAG_FORBIDDEN, 0u);
        EXPECT_FALSE(getShare("video"));
        EXPECT_EQ(readFile(std::string(c.newPath) + "/a film.mkv"), "frames");
        EXPECT_EQ(readFile(std::string(c.newPath) + "/\xc3\xa9t\xc3\xa9.txt"), "summer");
        EXPECT_NE(access("/volume1/video", F_OK), 0);
        EXPECT_NE(access("/volume2/@tmp/films", F_OK), 0);
        EXPECT_EQ(infoOrAbsent(c.key), "video");
        EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "video");
        EXPECT_EQ(infoOrAbsent("defshare"), "video");
        EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"films", c.newPath}}));
        // The change's record stays: asked again, the change finishes the
        // settings and drops it.
        EXPECT_EQ(access(zelk::share::set::kPendingChangeFile, F_OK), 0);
        EXPECT_EQ(setShare("video", {.name = "films", .path = c.newPath}), 0);
        EXPECT_EQ(infoOrAbsent(c.key), "films");
        EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "films");
        EXPECT_EQ(infoOrAbsent("defshare"), "films");
        EXPECT_NE(access(zelk::share::set::kPendingChangeFile, F_OK), 0);
    }
}

}  // namespace
