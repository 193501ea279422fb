// Service records, the links under "/var/services" that lead to each
// service's data folder, and the installer of service description files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/services.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_service.h"

namespace {

using namespace ylib_testing;

// The string is built from the length readlink returns, because readlink writes no closing NUL. A
// failure of any kind, such as a missing name or a plain folder in the link's place, gives
// "(none)", so one string comparison tells both where a link leads and that no link stands. The
// target itself is not opened, so a dangling link reads like any other.
std::string linkOf(const std::string &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<std::size_t>(n));
}

// Plants one situation per service under the link folder, then compares the whole record with a
// row. The return value and the linked field agree at 1 or 0, except where something that is no
// link stands at the path: there the call returns -1 and linked is 0.
TEST(ServiceSetting, RecordsOfTheTableAndWhereTheirLinksLead)
{
    // With this one key set, download is supported, while web, photo and mysql are not. The rows
    // expect pgsql, homes and spool to be supported without a key.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "support_download=\"yes\"\n");
    makeDir("/volume1/@database/pgsql");
    makeDir("/volumeUSB1/usbshare1/@download");
    // The web link will lead to this regular file. Its value and volume are still reported, but
    // the result is 0 because the target is not a folder.
    writeFile("/volume1/web", "a file, not a folder");
    makeDir(ZELK_SERVICE_LINK_DIR);
    ASSERT_EQ(::symlink("/volume1/@database/pgsql", "/var/services/pgsql"), 0);
    ASSERT_EQ(::symlink("/volumeUSB1/usbshare1/@download", "/var/services/download"), 0);
    ASSERT_EQ(::symlink("/volume1/web", "/var/services/web"), 0);
    // This target resolves to a folder outside the volume, so it counts as linked while the volume
    // stays empty and the folder falls back to "photo".
    ASSERT_EQ(::symlink("/volume1/../etc", "/var/services/photo"), 0);
    makeDir("/var/services/printer"); // a folder where the link should be

    struct Row {
        int id;
        int result;
        const char *name, *linkPath, *enableKey, *value, *volume, *folder;
        int supported, linked, external, folderKind, tableFlag, volumeKinds;
    };
    const Row rows[] = {
        {ZELK_SERVICE_ID_PGSQL, 1, "pgsql", "/var/services/pgsql", "runpgsql",
         "/volume1/@database/pgsql", "/volume1", "@database/pgsql", 1, 1, 0, 2, 1, 1},
        {ZELK_SERVICE_ID_DOWNLOAD, 1, "download", "/var/services/download", "download_enabled",
         "/volumeUSB1/usbshare1/@download", "/volumeUSB1/usbshare1", "@download", 1, 1, 1, 0, 1,
         13},
        {ZELK_SERVICE_ID_WEB, 0, "web", "/var/services/web", "runweb", "/volume1/web", "/volume1",
         "web", 0, 0, 0, 1, 1, 1},
        // A target that leaves the volume names no volume.
        {ZELK_SERVICE_ID_PHOTO, 1, "photo", "/var/services/photo", "runphoto", "/volume1/../etc",
         "", "photo", 0, 1, 0, 1, 1, 1},
        {ZELK_SERVICE_ID_MYSQL, 0, "mysql", "/var/services/mysql", "runmysql", "", "",
         "@database/mysql", 0, 0, 0, 2, 1, 1},
        {ZELK_SERVICE_ID_HOMES, 0, "homes", "/var/services/homes", "userHomeEnable", "", "",
         "homes", 1, 0, 0, 1, 0, 1},
        // Something that is no link: the record is filled all the same.
        {ZELK_SERVICE_ID_SPOOL, -1, "spool", "/var/services/printer", "", "", "", "@spool", 1, 0,
         0, 0, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ZELKSERVICEINFO info;
        // Garbage in each byte shows a field the call forgot to fill. This holds for the failing
        // spool row too, whose record must be complete although the result is -1.
        std::memset(&info, 0x5a, sizeof info);
        // A marker code tells "left alone" from "set to 0". For pgsql the code ends at 0 because a
        // volume was parsed, for mysql it stays at the marker, and for spool it becomes
        // YLIB_ERR_GENERIC.
        YLIBCErrorSetCode(kUntouched);
        EXPECT_EQ(ZELKServiceSettingGet(r.id, &info), r.result);
        // Parsing a volume starts from a clear error state.
        EXPECT_EQ(YLIBCErrorGetCode(),
                  r.result < 0 ? YLIB_ERR_GENERIC : r.volume[0] != '\0' ? 0 : kUntouched);
        EXPECT_EQ(info.id, r.id);
        EXPECT_STREQ(info.szName, r.name);
        EXPECT_STREQ(info.szLinkPath, r.linkPath);
        EXPECT_STREQ(info.szEnableKey, r.enableKey);
        EXPECT_STREQ(info.szLinkValue, r.value);
        EXPECT_STREQ(info.szVolume, r.volume);
        EXPECT_STREQ(info.szFolder, r.folder);
        EXPECT_EQ(info.supported, r.supported);
        EXPECT_EQ(info.linked, r.linked);
        EXPECT_EQ(info.external, r.external);
        EXPECT_EQ(info.folderKind, r.folderKind);
        EXPECT_EQ(info.tableFlag, r.tableFlag);
        EXPECT_EQ(info.volumeKinds, r.volumeKinds);
        EXPECT_EQ(info.fsExclusion, 0);
    }
    ZELKSERVICEINFO info{};
    // Ids outside the table are a caller's error with a code of its own, unlike a known service
    // without a link, which gives 0.
    for (int id : {0, 12, -1}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceSettingGet(id, &info), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_EQ(ZELKServiceSettingGet(1, nullptr), -1);
}

TEST(ServiceSetting, ALinkIsReadWholeOrNotAtAll)
{
    makeDir(ZELK_SERVICE_LINK_DIR);
    // The target is 9 + 60 = 69 characters long, so with its NUL it cannot fit the 52 bytes below
    // but does fit the 128 bytes of the later buffer.
    const std::string longTarget = "/volume1/" + std::string(60, 'x');
    makeDir(longTarget);
    ASSERT_EQ(::symlink(longTarget.c_str(), "/var/services/video"), 0);
    char value[52], volume[52];
    YLIBCErrorSetCode(0);
    // A cut path could name a different folder, so a value that does not fit is an error. Both
    // outputs are emptied, even the volume, which would have fitted by itself.
    EXPECT_EQ(ZELKServiceVolumeGetByLink("/var/services/video", value, sizeof value, volume,
                                         sizeof volume),
              -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_STREQ(value, "");
    EXPECT_STREQ(volume, "");
    char big[128];
    EXPECT_EQ(ZELKServiceVolumeGetByLink("/var/services/video", big, sizeof big, volume,
                                         sizeof volume),
              1);
    EXPECT_EQ(big, longTarget);
    EXPECT_STREQ(volume, "/volume1");
    // /var/services itself a file: no link there.
    ::unlink("/var/services/video");
    ::rmdir(ZELK_SERVICE_LINK_DIR);
    writeFile(ZELK_SERVICE_LINK_DIR, "");
    // With a regular file as the parent, the lookup fails differently from a missing name, yet the
    // result must be the same 0 for "no link" and not -1.
    EXPECT_EQ(ZELKServiceVolumeGetByLink("/var/services/video", big, sizeof big, volume,
                                         sizeof volume),
              0);
    // The size is signed, so a negative one has to be refused before it could turn into a huge
    // unsigned length.
    for (int size : {0, -1}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceVolumeGetByLink("/var/services/video", big, size, volume, 8), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_EQ(ZELKServiceVolumeGetByLink("", big, 8, volume, 8), -1);
}

TEST(ServiceLink, SetReplacesWhateverStandsAndMakesTheFolder)
{
    struct Row {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*plant)();
    };
    const Row rows[] = {
        {"nothing", [] {}},
        {"a regular file", [] { writeFile(ZELK_SERVICE_LINK_DIR, "x"); }},
        {"a link to another folder",
         [] {
             // Here the link folder is itself a link. It has to be replaced by a real folder, or
             // the service link would be made inside /elsewhere. A failed ASSERT in this lambda
             // leaves just the lambda, and the loop goes on.
             makeDir("/elsewhere");
             ASSERT_EQ(::symlink("/elsewhere", ZELK_SERVICE_LINK_DIR), 0);
         }},
        {"an old link",
         [] {
             // Nothing creates /volume2/old in this test, so the old link dangles and replacing it
             // must not depend on its target.
             makeDir(ZELK_SERVICE_LINK_DIR);
             ASSERT_EQ(::symlink("/volume2/old", "/var/services/web"), 0);
         }},
        {"an empty folder", [] { makeDir("/var/services/web"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts without the link folder. Otherwise the folder and link made for the row
        // before would still stand, and the new plant would meet them.
        ylib_testing::removeTree(ZELK_SERVICE_LINK_DIR);
        row.plant();
        ASSERT_EQ(ZELKServiceLinkSet(ZELK_SERVICE_ID_WEB, "/volume1/web"), 0);
        struct stat st {};
        // With stat, a link to a folder would pass the S_ISDIR check below; lstat looks at the
        // name itself.
        ASSERT_EQ(::lstat(ZELK_SERVICE_LINK_DIR, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 022 picks the write bits of group and others: a mode of 0755 gives 0 here, 0775
        // would give 020.
        EXPECT_EQ(st.st_mode & 022, 0u); // nobody else can swap the links
        EXPECT_EQ(linkOf("/var/services/web"), "/volume1/web");
        EXPECT_NE(::access("/elsewhere/web", F_OK), 0);
    }
    // A folder more than one level below the volume is a valid target. The web link from the last
    // row is left standing, and the refusals below rely on it.
    EXPECT_EQ(ZELKServiceLinkSet(ZELK_SERVICE_ID_PGSQL, "/volume1/@database/pgsql"), 0);
    EXPECT_EQ(linkOf("/var/services/pgsql"), "/volume1/@database/pgsql");

    // Link values must be normalised paths below a volume: callers remove
    // and move data below the volume a link names. A control character would
    // make a link to a folder nobody sees.
    for (const char *target : {"/volume1/../etc", "/volume1//x", "/volume1/x/", "/volume1/./x",
                               "/volume1", "/volume/x", "/etc/web", "volume1/x", "",
                               "/volume1/web\n", "/volume1/we\rb", "/volume1/w\teb",
                               "/volume1/web\x1b", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(target != nullptr ? target : "(null)");
        YLIBCErrorSetCode(0);
        // Some of the refused targets look harmless: "/volume1" names no folder below the volume,
        // "/volume/x" has no volume number, and "/volume1/x/" differs from a valid path by its
        // last slash alone.
        EXPECT_EQ(ZELKServiceLinkSet(ZELK_SERVICE_ID_WEB, target), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        // The old link must survive a refusal, so the target has to be checked before anything is
        // removed.
        EXPECT_EQ(linkOf("/var/services/web"), "/volume1/web");
    }
    // The target is valid here, so the id alone causes the refusal.
    EXPECT_EQ(ZELKServiceLinkSet(0, "/volume1/web"), -1);
    EXPECT_EQ(ZELKServiceLinkSet(12, "/volume1/web"), -1);
}

TEST(ServiceLink, RemoveAndShareRenames)
{
    // Web and photo are supported and music is not, which decides below which names a share rename
    // acts on.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "supportweb=\"yes\"\nsupportphoto=\"yes\"\n");
    ASSERT_EQ(ZELKServiceLinkSet(ZELK_SERVICE_ID_WEB, "/volume1/web"), 0);
    // Setting a link directly works for a service that is not supported; the share update below
    // does look at support.
    ASSERT_EQ(ZELKServiceLinkSet(ZELK_SERVICE_ID_MUSIC, "/volume1/music"), 0);

    // web renamed to photo: web's link goes, photo's leads to the new path.
    EXPECT_EQ(ZELKServiceShareUpdate("Web", "photo", "/volume2/photo"), 0);
    // The old name was given as "Web", so share names match their service without regard to case.
    EXPECT_EQ(linkOf("/var/services/web"), "(none)");
    EXPECT_EQ(linkOf("/var/services/photo"), "/volume2/photo");
    // music is not supported here and docs is no service: nothing changes.
    EXPECT_EQ(ZELKServiceShareUpdate("music", "docs", "/volume2/docs"), 0);
    EXPECT_EQ(linkOf("/var/services/music"), "/volume1/music");
    // A bad new path is logged, not returned, and makes no link.
    EXPECT_EQ(ZELKServiceShareUpdate("docs", "web", "/volume2/../etc"), 0);
    // Web is supported, so a good path would have made this link; the path leaving its volume is
    // what prevents it.
    EXPECT_EQ(linkOf("/var/services/web"), "(none)");
    for (int i = 0; i < 3; ++i) {
        // Each pass turns one argument into null and leaves the other two usable. Pass 0, for
        // instance, calls with null, "b" and "/volume1/b".
        const char *args[3] = {"a", "b", "/volume1/b"};
        args[i] = nullptr;
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceShareUpdate(args[0], args[1], args[2]), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }

    EXPECT_EQ(ZELKServiceLinkRemove(ZELK_SERVICE_ID_MUSIC), 0);
    EXPECT_EQ(linkOf("/var/services/music"), "(none)");
    EXPECT_EQ(ZELKServiceLinkRemove(ZELK_SERVICE_ID_MUSIC), 0); // nothing there
    makeDir("/var/services/homes");
    writeFile("/var/services/homes/keep", "");
    EXPECT_EQ(ZELKServiceLinkRemove(ZELK_SERVICE_ID_HOMES), -1); // a folder is no link
    // The user's data in the folder must still be there, so a removal may take a link but must
    // never delete a tree.
    EXPECT_EQ(::access("/var/services/homes/keep", F_OK), 0);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKServiceLinkRemove(0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(ServiceFolderName, ByFolderKindAndNeverCut)
{
    struct Row {
        int kind;
        const char *name;
        // 0 means the name fitted, a positive number is the size needed including the NUL, and -1
        // is a bad argument.
        int result;
        const char *folder;
    };
    // The output buffer holds 16 bytes. "@database/mysql" has 15 characters and just fits with its
    // NUL, while "@database/pgsql12" has 17 and needs 18.
    const Row rows[] = {
        {ZELK_SERVICE_FOLDER_HIDDEN, "download", 0, "@download"},
        {ZELK_SERVICE_FOLDER_SHARE, "web", 0, "web"},
        {ZELK_SERVICE_FOLDER_DATABASE, "mysql", 0, "@database/mysql"},
        {ZELK_SERVICE_FOLDER_DATABASE, "pgsql12", 18, ""}, // "@database/pgsql12" and its NUL
        {ZELK_SERVICE_FOLDER_SHARE, "0123456789abcdef", 17, ""},
        {ZELK_SERVICE_FOLDER_SHARE, "0123456789abcde", 0, "0123456789abcde"},
        {3, "web", -1, "?"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ZELKSERVICEINFO info{};
        info.folderKind = r.kind;
        // The record is filled by hand, so kinds and names can be paired that no service has. The
        // 16-character name must fit szName whole for its row to report 17.
        std::snprintf(info.szName, sizeof info.szName, "%s", r.name);
        // The "?" tells an untouched buffer from an emptied one: the unknown kind 3 leaves it
        // alone, a name that is too long empties it.
        char out[16] = "?";
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceFolderNameGet(&info, out, sizeof out), r.result);
        EXPECT_STREQ(out, r.folder);
        if (r.result > 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NO_MEMORY);
        }
    }
    ZELKSERVICEINFO info{};
    char out[8];
    EXPECT_EQ(ZELKServiceFolderNameGet(nullptr, out, sizeof out), -1);
    EXPECT_EQ(ZELKServiceFolderNameGet(&info, out, 0), -1);
}

TEST(ServiceConf, InstallMakesTheFolderAndCopiesOverAnOldFile)
{
    // No folder for descriptions is made beforehand, so the first install has to create it.
    writeFile("/tmp/pkg/web.sc", "[web]\nport=80\n");
    ASSERT_EQ(ZELKServiceConfInstall("/tmp/pkg/web.sc", ZELK_SERVICE_CONF_PLACE_LOCAL), 0);
    EXPECT_EQ(readFile("/usr/local/etc/services.d/web.sc"), "[web]\nport=80\n");
    YLIBCErrorSetCode(0);
    // The verify step reports a file already standing under the same name as an error, yet the
    // install below must go on and replace it.
    EXPECT_EQ(ZELKServiceConfFileVerify("/tmp/pkg/web.sc", ZELK_SERVICE_CONF_DIR_LOCAL), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_EXISTS);
    writeFile("/tmp/pkg/web.sc", "[web]\nport=8080\n");
    EXPECT_EQ(ZELKServiceConfInstall("/tmp/pkg/web.sc", ZELK_SERVICE_CONF_PLACE_LOCAL), 0);
    EXPECT_EQ(readFile("/usr/local/etc/services.d/web.sc"), "[web]\nport=8080\n");
    // A name that reads like an option is still the file.
    writeFile("/-r", "dash\n");
    EXPECT_EQ(ZELKServiceConfInstall("/-r", ZELK_SERVICE_CONF_PLACE_SYSTEM), 0);
    EXPECT_EQ(readFile("/usr/zelk/etc/services.d/-r"), "dash\n");

    struct Row {
        const char *file;
        int place;
        int code;
    };
    // Each row breaks one thing: a missing source, a place that does not exist, a null path, or a
    // path whose last part is ".." or empty and so names no file.
    const Row rows[] = {
        {"/tmp/pkg/none.sc", ZELK_SERVICE_CONF_PLACE_LOCAL, YLIB_ERR_NOT_EXIST},
        {"/tmp/pkg/web.sc", 3, YLIB_ERR_BAD_PARAM},
        {"/tmp/pkg/web.sc", 0, YLIB_ERR_BAD_PARAM},
        {nullptr, ZELK_SERVICE_CONF_PLACE_LOCAL, YLIB_ERR_BAD_PARAM},
        {"/tmp/pkg/..", ZELK_SERVICE_CONF_PLACE_LOCAL, YLIB_ERR_BAD_PARAM},
        {"/tmp/pkg/", ZELK_SERVICE_CONF_PLACE_LOCAL, YLIB_ERR_BAD_PARAM},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file != nullptr ? r.file : "(null)");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceConfInstall(r.file, r.place), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), r.code);
    }
    // None of the refused calls may have put the file one level above services.d.
    EXPECT_NE(::access("/usr/local/etc/web.sc", F_OK), 0);

    // A copy that fails: the folder cannot hold files.
    writeFile("/tmp/pkg/db.sc", "x");
    // The install of "-r" made this folder, so it has to go before a regular file can take its
    // name.
    ylib_testing::removeTree(ZELK_SERVICE_CONF_DIR_SYSTEM);
    writeFile(ZELK_SERVICE_CONF_DIR_SYSTEM, "not a folder");
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKServiceConfInstall("/tmp/pkg/db.sc", ZELK_SERVICE_CONF_PLACE_SYSTEM), -1);
    // The call stops at making the folder, before any copying, hence the code for a failed mkdir.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_MKDIR);
}

} // namespace
