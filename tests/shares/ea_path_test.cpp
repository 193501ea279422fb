// Side-file paths: the "@eaDir" folder and its side files, the shortening of
// long names, the "._" companions, hidden system folders and FAT names, and
// the making of side folders with the ACL tool's call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/side_data.h"
#include "ylib_error.h"
#include "zelk_ea.h"

namespace {

using namespace ylib_testing;

// Turns a failure into text holding the error code in decimal, so one string comparison covers
// both outcomes and a failed case prints its reason; 0xC300 would read "error 49920".
std::string Path(int mode, const std::string &path, const char *suffix)
{
    char out[4096];
    if (EAPath(mode, path.c_str(), suffix, out, sizeof out) != 0)
        return "error " + std::to_string(YLIBCErrorGetCode());
    return out;
}

TEST(EaPath, SidePathsOfFilesAndFolders)
{
    // Mode 1 names a file beside the others in "@eaDir", joined with "@"; mode 0 names a file
    // inside the entry's own folder. A trailing slash is dropped first, so a share's side data
    // lies in the "@eaDir" of its parent, and a bare name gives a relative path.
    const struct {
        int mode;
        std::string path;
        const char *suffix;
        std::string expected;
    } cases[] = {
        {1, "/volume1/photo/a.jpg", "ZelkEAStream", "/volume1/photo/@eaDir/a.jpg@ZelkEAStream"},
        {0, "/volume1/photo/a.jpg", "ZelkEAStream", "/volume1/photo/@eaDir/a.jpg/ZelkEAStream"},
        {0, "/volume1/share/", "S", "/volume1/@eaDir/share/S"},
        {1, "/volume1/share/", "S", "/volume1/@eaDir/share@S"},
        {0, "a.txt", "S", "@eaDir/a.txt/S"},
        {1, "a.txt", "S", "@eaDir/a.txt@S"},
        {1, "/v/d/two  blanks ", "S", "/v/d/@eaDir/two  blanks @S"},
        {1, "/v/d/caf\xc3\xa9.txt", "S", "/v/d/@eaDir/caf\xc3\xa9.txt@S"},
        {0, "/v/d/-rf", "S", "/v/d/@eaDir/-rf/S"},
        {1, "/v/d/-rf", "S", "/v/d/@eaDir/-rf@S"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Path(c.mode, c.path, c.suffix), c.expected) << c.mode << " " << c.path;

    char out[4096];
    ASSERT_EQ(EADirPath(0, "/volume1/photo/a.jpg", out, sizeof out), 0);
    EXPECT_STREQ(out, "/volume1/photo/@eaDir/a.jpg");
    // In mode 1 the answer is the shared "@eaDir"; in mode 0, above, it is the entry's own folder
    // within it.
    ASSERT_EQ(EADirPath(1, "/volume1/photo/a.jpg", out, sizeof out), 0);
    EXPECT_STREQ(out, "/volume1/photo/@eaDir");
    ASSERT_EQ(EAADPath("/v/d/x", out, sizeof out), 0);
    EXPECT_STREQ(out, "/v/d/._x");
    ASSERT_EQ(EAADPath("x", out, sizeof out), 0);
    EXPECT_STREQ(out, "._x");
}

TEST(EaPath, PathsThatDoNotFitAreRefusedWithTheirReasons)
{
    char small[16], out[4096];
    // The path has 4093 bytes and would fit, but "@eaDir/" inserted before the name makes it 4100,
    // over the 4095 limit. Mode 1 refuses it too, although its answer is just the folder.
    const std::string deep = "/v/" + std::string(4090, 'd');
    // The last case sits on the edge: "/v/@eaDir/abcdefg" has 17 characters and needs 18 bytes
    // with its NUL.
    const struct {
        const char *what;
        std::function<int()> call;
        int code, error;
    } cases[] = {
        {"no path", [&] { return EADirPath(0, nullptr, out, sizeof out); }, 0x0D00, ENOENT},
        {"an empty path", [&] { return EADirPath(0, "", out, sizeof out); }, 0x0D00, ENOENT},
        {"a folder path past the buffer",
         [&] { return EADirPath(0, "/volume1/abcdefgh", small, sizeof small); }, 0xC300,
         ENAMETOOLONG},
        {"a folder path past 4095", [&] { return EADirPath(1, deep.c_str(), out, sizeof out); },
         0xC300, ENAMETOOLONG},
        {"a side path past the buffer",
         [&] { return EAPath(1, "/v/abc", "ZelkEAStream", small, sizeof small); }, 0xC300,
         ENAMETOOLONG},
        {"a side path whose text just fits but not its NUL",
         [&] { return EADirPath(0, "/v/abcdefg", out, 17); }, 0xC300, ENAMETOOLONG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both error values are cleared so that those of the previous case cannot satisfy the
        // checks.
        YLIBCErrorSetCode(0);
        errno = 0;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        EXPECT_EQ(errno, c.error);
    }
    YLIBCErrorSetCode(0);
    EXPECT_EQ(EAPath(0, nullptr, "S", out, sizeof out), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    // "._" and a name of 253 bytes still make a name of 255.
    EXPECT_EQ(EAADPath(("/v/" + std::string(253, 'n')).c_str(), out, sizeof out), 0);
    YLIBCErrorSetCode(0);
    // The 4096-byte buffer has ample room here; what is exceeded is the 255-byte limit on a single
    // name, as 2 + 254 = 256.
    EXPECT_EQ(EAADPath(("/v/" + std::string(254, 'n')).c_str(), out, sizeof out), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xC300);
}

// The shortening table as the format lists it, and the index worked out
// here from the bytes 242 to the end (counted from 1).
const std::string kTable = std::string("1234567890") + "abcdefghijklmnopqrstuvwxyz" +
                           "-_=+';[]{}~`.!@#$%^&*() ";

// For 300 blanks the sum covers 59 bytes of 32, which is 1888; 1888 % 60 is 28, and entry 28 of
// the table is 's'.
char Mark(const std::string &name)
{
    unsigned sum = 0;
    // Starts at index 241, the 242nd byte. The unsigned cast matters for bytes such as 0xe9, which
    // would count as negative where char is signed.
    for (size_t i = 241; i < name.size(); ++i)
        sum += static_cast<unsigned char>(name[i]);
    return kTable[sum % 60];
}

// A name of n bytes of varied letters and non-ASCII bytes, so the sums of
// different tails differ.
std::string Name(size_t n, const std::string &tail = "")
{
    // The body has no full stop, so the tail alone decides whether an ending is kept. The result
    // has exactly n bytes as long as the tail is no longer than that.
    std::string name;
    for (size_t i = 0; name.size() + tail.size() < n; ++i)
        name += i % 7 == 3 ? '\xe9' : static_cast<char>('a' + (i * 5) % 26);
    return name + tail;
}

TEST(EaPath, LongNamesAreShortenedTo242Bytes)
{
    // Mark() takes its remainder by 60, so a table of another size would make the expectations
    // below meaningless.
    ASSERT_EQ(kTable.size(), 60u);
    const std::string n300 = Name(300, ".txt"), bare = Name(300, ".abcdefg"),
                      tar = Name(300, ".tar.gz"), n243 = Name(243);
    // A shortened name is a prefix, one mark and the kept ending, always 242 bytes: 237 + 1 + 4
    // for ".txt", 238 + 1 + 3 for ".gz", 241 + 1 with no ending kept. The mark is summed over the
    // original name's tail, ending included.
    const struct {
        const char *what;
        std::string name, expected;
    } cases[] = {
        {"242 bytes are kept", Name(242), Name(242)},
        {"243 bytes", n243, n243.substr(0, 241) + Mark(n243)},
        {"300 bytes ending .txt", n300, n300.substr(0, 237) + Mark(n300) + ".txt"},
        {"300 bytes with the last full stop seven from the end", bare,
         bare.substr(0, 241) + Mark(bare)},
        {"300 bytes ending .tar.gz keep .gz", tar, tar.substr(0, 238) + Mark(tar) + ".gz"},
        {"300 blanks", std::string(300, ' '), std::string(241, ' ') + kTable[(59 * 32) % 60]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "/volume1/share/" + c.name;
        // EAShortenName works in place, so it gets a writable copy with its own NUL.
        std::vector<char> buf(path.begin(), path.end());
        buf.push_back('\0');
        EAShortenName(buf.data());
        EXPECT_EQ(std::string(buf.data()), "/volume1/share/" + c.expected);
        // Checks the table itself: short names keep their length and longer ones come to 242.
        EXPECT_EQ(c.expected.size(), std::min<size_t>(c.name.size(), 242));
        // Only mode 1 shortens; mode 0 keeps the name as the folder's.
        EXPECT_EQ(Path(1, path, "S"), "/volume1/share/@eaDir/" + c.expected + "@S");
        EXPECT_EQ(Path(0, path, "S"), "/volume1/share/@eaDir/" + c.name + "/S");
    }
}

TEST(EaPath, HiddenFoldersAndCompanionNames)
{
    // The whole last component must match, whatever the case of its letters: "@TMP" is hidden and
    // "@eaDir2" is not. A trailing slash is ignored.
    const struct {
        const char *arg;
        int hidden;
    } cases[] = {
        {"/volume1/share/@EADIR", 1}, {"@eaDir", 1}, {"@TMP", 1},
        {".ZelkoranWorkingDirectory", 1}, {"/volume1/@tmp/", 1}, {"@eaDir2", 0},
        {"eaDir", 0}, {".hidden", 0}, {"/volume1/share", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EAIsHiddenDir(c.arg), c.hidden) << c.arg;
        // EAIsHiddenDirName is given bare names here, so entries starting with a slash are left to
        // the path version.
        if (c.arg[0] != '/') {
            EXPECT_EQ(EAIsHiddenDirName(c.arg), c.hidden) << c.arg;
        }
    }
    EXPECT_EQ(EAIsHiddenDir(nullptr), -1);
    EXPECT_EQ(EAIsHiddenDirName(nullptr), -1);
    YLIBCErrorSetCode(0);
    // The root has no last component to judge, which is an error and not a plain "not hidden".
    EXPECT_EQ(EAIsHiddenDir("/"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x9A00);

    PYLIBSZLIST list = YLIBCSzListAlloc(64); // small: the pushes grow it
    // The list goes in by address because growing it may move it; the caller's pointer has to
    // follow, and it is the one freed below.
    ASSERT_EQ(EAHiddenDirList(&list), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nItem, 3);
    EXPECT_STREQ(YLIBCSzListGet(list, 0), "@eaDir");
    EXPECT_STREQ(YLIBCSzListGet(list, 1), "@tmp");
    EXPECT_STREQ(YLIBCSzListGet(list, 2), ".ZelkoranWorkingDirectory");
    YLIBCSzListFree(list);
    EXPECT_EQ(EAHiddenDirList(nullptr), -1);

    EXPECT_EQ(BlEAIsADName("._x"), 1);
    EXPECT_EQ(BlEAIsADName("_.x"), 0);
    // Null is answered with 0 here, where the hidden-folder checks return -1.
    EXPECT_EQ(BlEAIsADName(nullptr), 0);

    // The length is given because the magic starts with a NUL byte.
    const std::string magic("\x00\x05\x16\x07rest", 8);
    writeFile("/v/._x", magic);
    writeFile("/v/._z", magic);
    writeFile("/v/z", "main");
    writeFile("/v/._plain", "text, not AppleDouble");
    writeFile("/v/plain", "main");
    writeFile("/v/._", magic);
    // A companion passes with 0 when it has the magic and its main file exists, as "._z" does.
    // "._x" has no "x" beside it (-4), "y" is no companion name (-2), "._plain" lacks the magic
    // despite its main file (-3), and "._" has no name after the prefix (-4).
    const struct {
        const char *path;
        int result;
    } checks[] = {
        {"/v/._x", -4}, {"/v/y", -2}, {"/v/._z", 0}, {"/v/._plain", -3}, {"/v/._missing", -3},
        {"/v/._", -4},
    };
    for (const auto &c : checks)
        EXPECT_EQ(EACheckADFile(c.path), c.result) << c.path;
    EXPECT_EQ(EACheckADFile(""), -1);
}

TEST(EaPath, FatReservedCharactersOfTheLastComponentBecomeHyphens)
{
    // Each reserved byte becomes one hyphen, so the length stays the same. The colon in the folder
    // "a:b" remains, since folders above the last component are left alone, as are blanks and
    // non-ASCII bytes.
    const struct {
        const char *path, *expected;
    } cases[] = {
        {"/volumeUSB1/usbshare/a:b?.txt", "/volumeUSB1/usbshare/a-b-.txt"},
        {"/volumeUSB1/a:b/c\"d*e<f>g|h\\i\rj\nk", "/volumeUSB1/a:b/c-d-e-f-g-h-i-j-k"},
        {"/volumeUSB1/caf\xc3\xa9 1.txt", "/volumeUSB1/caf\xc3\xa9 1.txt"},
        {"/top:level", "/top-level"},
    };
    char out[4096];
    for (const auto &c : cases) {
        ASSERT_EQ(ZELKStrReplaceFatReservedChar(c.path, out, sizeof out), 0) << c.path;
        EXPECT_STREQ(out, c.expected);
    }
    // A relative path, the root and an empty string are refused as bad parameters.
    for (const char *refused : {"relative/a:b", "/", ""}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKStrReplaceFatReservedChar(refused, out, sizeof out), -1) << refused;
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
    char small[8];
    EXPECT_EQ(ZELKStrReplaceFatReservedChar("/volume1/abc", small, sizeof small), -1);
}

TEST(EaPath, SideFoldersAreMadeOpenToAllWithTheAclOnANewParent)
{
    ylib_testing::AclTool acl;
    // Under this mask a plain mkdir with 0777 would give 0755, so the 0777 checks below show that
    // the mode does not depend on the caller's umask.
    umask(022);
    makeDir("/volume1/share", 0755);
    const std::string folder = "/volume1/share/@eaDir/a.jpg";
    // With 1 as the first argument the missing parent "@eaDir" is made as well; with 0, used
    // further down, the parent has to exist.
    ASSERT_EQ(EAMkdir(1, folder.c_str()), 0);
    EXPECT_EQ(targetModeOf("/volume1/share/@eaDir"), 0777u);
    EXPECT_EQ(targetModeOf(folder), 0777u);
    using Calls = std::vector<std::vector<std::string>>;
    // One call, for the new "@eaDir"; the file's folder inside it gets none of its own.
    EXPECT_EQ(acl.calls(), (Calls{{"-set-eadir-acl", "/volume1/share/@eaDir"}}));

    // A second file's folder under the existing parent: no ACL call.
    ASSERT_EQ(EAMkdir(1, "/volume1/share/@eaDir/b.jpg"), 0);
    EXPECT_EQ(acl.calls().size(), 1u);
    // An existing folder keeps its mode and gets no call.
    makeDir("/volume1/share/@eaDir/kept", 0700);
    ASSERT_EQ(EAMkdir(0, "/volume1/share/@eaDir/kept"), 0);
    EXPECT_EQ(targetModeOf("/volume1/share/@eaDir/kept"), 0700u);
    EXPECT_EQ(acl.calls().size(), 1u);
    // Made without its parent, a new "@eaDir" gets the ACL itself; names
    // with a newline or a leading "-" reach the tool whole.
    for (const std::string name : {"line\nbreak", "-rf", "two  blanks"}) {
        makeDir("/volume1/" + name, 0755);
        ASSERT_EQ(EAMkdir(0, ("/volume1/" + name + "/@eaDir").c_str()), 0) << name;
        EXPECT_EQ(acl.calls().back(),
                  (std::vector<std::string>{"-set-eadir-acl", "/volume1/" + name + "/@eaDir"}));
    }
    // A path of 4000 bytes as well.
    std::string deep = "/volume1";
    // Components stay at 200 bytes or less, below the limit for one name. From 8 bytes the loop
    // ends at 3981, one over its bound because of the last slash, and "/x/@eaDir" brings the path
    // to 3990.
    while (deep.size() < 3980)
        deep += "/" + std::string(std::min<size_t>(200, 3980 - deep.size()), 'd');
    makeDir(deep + "/x", 0755);
    const std::string deepEaDir = deep + "/x/@eaDir";
    ASSERT_GE(deepEaDir.size(), 3985u);
    ASSERT_EQ(EAMkdir(1, (deepEaDir + "/f").c_str()), 0);
    EXPECT_EQ(targetModeOf(deepEaDir), 0777u);
    EXPECT_EQ(acl.calls().back(), (std::vector<std::string>{"-set-eadir-acl", deepEaDir}));

    YLIBCErrorSetCode(0);
    // Without a slash there is no parent to make.
    EXPECT_EQ(EAMkdir(1, "no-slash"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(EAMkdir(0, "/volume1/missing/parent/@eaDir"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x3C00);
}

TEST(EaPath, AConnectedUserMakesSideFoldersAsRoot)
{
    ylib_testing::AclTool acl;
    makeDir("/volume1/share", 0755);
    // The share was made before this switch with mode 0755, which gives group and others no write
    // permission.
    ASSERT_EQ(seteuid(otherUid()), 0);
    const int result = EAMkdir(1, "/volume1/share/@eaDir/f");
    // Results are stored and root is taken back before anything is checked, so a failed
    // expectation cannot leave later tests running as the other user.
    const uid_t after = geteuid();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(result, 0);
    // The call must also hand the caller's effective user back, not stay root.
    EXPECT_EQ(after, otherUid());
    struct stat st {};
    ASSERT_EQ(stat("/volume1/share/@eaDir/f", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

} // namespace
