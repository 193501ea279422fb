// The lazy upgrade of the older firmware's side files: attributes into the
// stream, the resource fork with its Finder flags, named side files, and the
// companion written by a Mac taking the stream's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/side_data.h"
#include "testing/support/standins/standin.h"
#include "ylib_error.h"
#include "zelk_ea.h"

namespace {

using namespace ylib_testing;

// The main file the others belong to. Its older side files lie in a folder of the same name under
// @eaDir, the current ones beside that folder as name plus suffix, and the companion next to the
// main file with "._" in front.
const std::string kFile = "/volume1/share/x";
const std::string kEaDir = "/volume1/share/@eaDir";
const std::string kSide = kEaDir + "/x";
const std::string kXStream = kEaDir + "/x@ZelkEAStream";
const std::string kResource = kEaDir + "/x@ZelkResource";
const std::string kCompanion = "/volume1/share/._x";

void SetAccess(const std::string &path, time_t when)
{
    // Access and modification time get the same second, so a comparison comes out alike whichever
    // of the two is read. A link is stamped itself, not its target.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The attributes of a stream file, read through the stream's own reader.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string &path)
{
    // Stays empty when the file cannot be opened and also when the reader refuses it, so a test
    // expecting attributes fails either way.
    std::vector<std::pair<std::string, std::string>> out;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    const std::string bytes = readFile(path);
    if (PZELKEASTREAM s = ZELKEASOpen(fd, ZELK_EAS_LOCK_READ)) {
        // Entry offsets count from the start of the file and so index the whole text directly.
        for (int i = 0; i < s->header.numAttrs; ++i)
            out.emplace_back(s->entries[i].name,
                             bytes.substr(s->entries[i].offset, s->entries[i].length));
        ZELKEASClose(s);
    }
    close(fd);
    return out;
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Starts each test with a main file and an empty @eaDir of mode 0777, without side files or
// companion.
class EaUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(kFile, "content", 0644);
        makeDir(kEaDir, 0777);
    }
    // 403's calls, as path and value.
    static std::vector<std::string> HiddenCalls()
    {
        // Keeps the order and number of the trace, so comparing the whole list with one expected
        // call also shows that there was no second.
        std::vector<std::string> calls;
        for (const auto &t : ylib_testing::trace())
            if (t.call == "syscall" && t.request == 403)
                calls.push_back(t.detail);
        return calls;
    }
    ylib_testing::AclTool acl_;
};

// The length is given because the text starts with a NUL, where a plain literal would end.
const std::string kMagic("\x00\x05\x16\x07", 4);

TEST_F(EaUpgrade, LegacyAttributeFilesMoveIntoTheStream)
{
    writeFile(kSide + "/user.comment", "ten bytes!", 0644);
    writeFile(kSide + "/user.tag", "t", 0644);
    writeFile(kSide + "/ZELK:Resource", kMagic + "resource", 0644);
    // In these tests 0 means the upgrade was carried out, 1 that something current is already in
    // place, 2 that there is nothing to convert and -1 an error. The overlong name further down is
    // the exception: it has nothing to convert and still gives 0.
    ASSERT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), 0);
    Attrs got = Attributes(kXStream);
    // A folder is read in no fixed order, so the order of the entries is not part of the check.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Attrs{{"user.comment", "ten bytes!"}, {"user.tag", "t"}}));
    EXPECT_FALSE(exists(kSide + "/user.comment"));
    EXPECT_FALSE(exists(kSide + "/user.tag"));
    // The resource is the resource's business; the folder holds it still.
    EXPECT_EQ(readFile(kSide + "/ZELK:Resource"), kMagic + "resource");
    // The stream now exists: nothing more to do, nothing changed.
    const std::string stream = readFile(kXStream);
    writeFile(kSide + "/user.late", "late");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), 1);
    EXPECT_EQ(readFile(kXStream), stream);
    EXPECT_TRUE(exists(kSide + "/user.late"));
}

TEST_F(EaUpgrade, TheNewerOfCompanionAndLegacyFilesBecomesTheStream)
{
    // A few header bytes and then plain text, with no attribute table. Finding it byte for byte as
    // the stream shows that a companion is taken over as it stands.
    const std::string mac = kMagic + std::string("\x00\x02\x00\x00", 4) + "Mac companion";
    const struct {
        const char *what;
        time_t companion, legacy;
        bool renamed;
    } cases[] = {
        {"companion newer", 2000000000, 1000000000, true},
        {"companion as recent", 1500000000, 1500000000, true},
        {"legacy newer", 1000000000, 2000000000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts over, because the stream left by the case before would make the next upgrade
        // return 1.
        removeTree(kEaDir);
        makeDir(kEaDir, 0777);
        writeFile(kCompanion, mac);
        writeFile(kSide + "/user.a", "legacy");
        // Stamped after both files are written, since writing sets the times itself.
        SetAccess(kCompanion, c.companion);
        SetAccess(kSide + "/user.a", c.legacy);
        ASSERT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), 0);
        // The source that loses is left alone: the legacy file in its folder, or the companion
        // beside the main file.
        if (c.renamed) {
            EXPECT_EQ(readFile(kXStream), mac);
            EXPECT_FALSE(exists(kCompanion));
            EXPECT_EQ(readFile(kSide + "/user.a"), "legacy");
        } else {
            EXPECT_EQ(Attributes(kXStream), (Attrs{{"user.a", "legacy"}}));
            EXPECT_EQ(readFile(kCompanion), mac);
            // Emptied, the side folder goes.
            EXPECT_FALSE(exists(kSide));
        }
    }
    // A companion without its main file, or not AppleDouble, is no source.
    removeTree(kEaDir);
    writeFile("/volume1/share/._gone", mac);
    writeFile("/volume1/share/._y", "plain text");
    writeFile("/volume1/share/y", "main");
    EXPECT_EQ(EAUpgrade("/volume1/share/gone", ZELK_EA_SUFFIX_STREAM), 2);
    EXPECT_EQ(EAUpgrade("/volume1/share/y", ZELK_EA_SUFFIX_STREAM), 2);
    EXPECT_TRUE(exists("/volume1/share/._gone"));
    EXPECT_TRUE(exists("/volume1/share/._y"));
}

TEST_F(EaUpgrade, NothingToConvertRemovesAnEmptySideFolder)
{
    makeDir(kSide, 0777);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), 2);
    EXPECT_FALSE(exists(kSide));
    // The side folder is gone by now, so these calls also cover a folder that is missing.
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_RESOURCE), 2);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "ZELK:Thumb"), 2);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "foo"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(EAUpgrade(nullptr, ZELK_EA_SUFFIX_STREAM), -1);
    // A name too long for a companion is nothing to do.
    const std::string longName = "/volume1/share/" + std::string(254, 'n');
    EXPECT_EQ(EAUpgrade(longName.c_str(), ZELK_EA_SUFFIX_STREAM), 0);
}

TEST_F(EaUpgrade, LinksInTheWorldWritableSideFolderAreNotFollowed)
{
    // Another user's folder of files, and links to it and to one of its files
    // where legacy attributes would be.
    writeFile("/srv/victim/user.a", "theirs");
    writeFile("/srv/victim/secret", "theirs");
    // With mode 0777 on @eaDir any user can put a link where the side folder is looked for. If it
    // were followed, user.a would move into the stream and vanish from its owner's folder.
    ASSERT_EQ(symlink("/srv/victim", kSide.c_str()), 0);
    // The link is no folder to remove: the upgrade fails and reads nothing.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x3900);
    EXPECT_FALSE(exists(kXStream));
    EXPECT_EQ(readFile("/srv/victim/user.a"), "theirs");
    // Now a real folder with one real file and one link, to try the files themselves.
    unlink(kSide.c_str());
    writeFile(kSide + "/user.real", "mine");
    ASSERT_EQ(symlink("/srv/victim/secret", (kSide + "/user.link").c_str()), 0);
    // A link among the files is passed over and does not fail the upgrade. It stays, and so the
    // folder stays.
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_STREAM), 0);
    EXPECT_EQ(Attributes(kXStream), (Attrs{{"user.real", "mine"}}));
    EXPECT_EQ(readFile("/srv/victim/secret"), "theirs");
    EXPECT_TRUE(exists(kSide + "/user.link"));
}

// A version 2 resource with Finder information and AFP file information.
std::string Resource(uint16_t finderFlags, uint16_t afpAttributes, uint32_t version = 0x00020000)
{
    // The header takes 4 + 4 + 16 + 2 = 26 bytes and two descriptors of 12 bring it to 50, where
    // the Finder information starts. Its 32 bytes end at 82, where the 16 bytes of AFP information
    // follow, 98 in all.
    std::string out = kMagic;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((version >> shift) & 0xff);
    out += std::string(16, ' ') + std::string("\0\x02", 2);
    // {9, 50, 32} and {14, 82, 16}
    out += std::string("\0\0\0\x09\0\0\0\x32\0\0\0\x20", 12);
    out += std::string("\0\0\0\x0e\0\0\0\x52\0\0\0\x10", 12);
    std::string finder(32, '\0');
    // The flags are bytes 8 and 9 of the Finder information, at 58 in the file; the AFP attributes
    // are bytes 2 and 3 of their block, at 84. Both go high byte first.
    finder[8] = static_cast<char>(finderFlags >> 8);
    finder[9] = static_cast<char>(finderFlags & 0xff);
    std::string afp(16, '\0');
    afp[2] = static_cast<char>(afpAttributes >> 8);
    afp[3] = static_cast<char>(afpAttributes & 0xff);
    return out + finder + afp;
}

TEST_F(EaUpgrade, TheResourceMovesAndCarriesItsFlagsToTheFile)
{
    // A version 2 resource without write inhibit gives a file that has a write bit all three: 0640
    // | 0222 is 0662. Write inhibit clears them, so 0664 becomes 0444. For the hidden state one
    // sign is enough, from the AFP attributes, the Finder flags or the DOS attributes.
    const struct {
        const char *what;
        std::string resource;
        mode_t before;
        uint32_t dos;
        mode_t after;
        int hidden;
    } cases[] = {
        {"no flags", Resource(0, 0), 0640, 0, 0662, 20},
        {"write inhibit", Resource(0, 0x0020), 0664, 0, 0444, 20},
        {"invisible in the AFP attributes", Resource(0, 0x0001), 0644, 0, 0666, 17},
        {"invisible in the Finder flags", Resource(0x4000, 0), 0644, 0, 0666, 17},
        {"a file without write bits stays read-only", Resource(0, 0), 0444, 0, 0444, 20},
        {"hidden by its DOS attributes", Resource(0, 0), 0644, 4, 0666, 17},
        {"a version 1 resource applies nothing", Resource(0x4000, 0x0021, 0x00010000), 0640, 0,
         0640, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(kEaDir);
        writeFile(kFile, "content", c.before);
        ylib_testing::setDosAttributes(kFile, c.dos);
        writeFile(kSide + "/ZELK:Resource", c.resource);
        // Wipes what the preparation left, so that HiddenCalls reports the upgrade alone.
        ylib_testing::clearTrace();
        ASSERT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_RESOURCE), 0);
        EXPECT_EQ(readFile(kResource), c.resource);
        EXPECT_FALSE(exists(kSide));
        struct stat st {};
        ASSERT_EQ(stat(kFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        // 17 goes with DOS bit 4 set and 20 with it clear. The version 1 resource makes the call
        // too, with 20, because its flags are not applied.
        EXPECT_EQ(HiddenCalls(),
                  std::vector<std::string>{"path=" + kFile + " value=" + std::to_string(c.hidden)});
        EXPECT_EQ(ylib_testing::dosAttributes(kFile) & 4u, c.hidden == 17 ? 4u : 0u);
    }
    // Already in its current place: the legacy one stays.
    writeFile(kSide + "/ZELK:Resource", "legacy");
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_RESOURCE), 1);
    EXPECT_EQ(readFile(kSide + "/ZELK:Resource"), "legacy");
    // Another side file keeps the folder.
    unlink(kResource.c_str());
    writeFile(kSide + "/other", "x");
    // The result is 0 although "legacy" has just 6 bytes and yields no flags; the failed read
    // shows in the error code alone.
    EXPECT_EQ(EAUpgrade(kFile.c_str(), ZELK_EA_SUFFIX_RESOURCE), 0);
    EXPECT_TRUE(exists(kSide + "/other"));
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0A00); // "legacy" is too short for a header
}

TEST_F(EaUpgrade, NamedSideFilesTakeTheirCurrentNames)
{
    // Names that go wrong once they are pasted into a command line: a line break, a leading dash
    // that reads as an option, and two blanks that shrink to one.
    for (const std::string name : {"x", "line\nbreak", "-rf", "two  blanks"}) {
        SCOPED_TRACE(name);
        const std::string file = "/volume1/share/" + name;
        const std::string side = kEaDir + "/" + name;
        writeFile(file, "content");
        writeFile(side + "/ZELK:Thumb:S", "thumb");
        // The last colon alone becomes @: "ZELK:Thumb:S" turns into "ZELK:Thumb@S", and below
        // "ZELK:M" into "ZELK@M".
        ASSERT_EQ(EAUpgrade(file.c_str(), "ZELK:Thumb:S"), 0);
        EXPECT_EQ(readFile(side + "/ZELK:Thumb@S"), "thumb");
        EXPECT_FALSE(exists(side + "/ZELK:Thumb:S"));
        // With a current file in place, an old one that turns up later neither replaces it nor is
        // removed.
        writeFile(side + "/ZELK:Thumb:S", "again");
        EXPECT_EQ(EAUpgrade(file.c_str(), "ZELK:Thumb:S"), 1);
        EXPECT_EQ(readFile(side + "/ZELK:Thumb:S"), "again");
    }
    // Anything at the new name, a folder too, counts as current.
    writeFile(kSide + "/ZELK:M", "m");
    makeDir(kSide + "/ZELK@M", 0777);
    EXPECT_EQ(EAUpgrade(kFile.c_str(), "ZELK:M"), 1);
    EXPECT_EQ(readFile(kSide + "/ZELK:M"), "m");
}

TEST_F(EaUpgrade, ACompanionInAFolderWithoutSideDataGetsANewEaDirWithItsAcl)
{
    const std::string mac = kMagic + std::string("\x00\x02\x00\x00", 4) + "Mac companion";
    std::string deep = "/volume1";
    // Starts at 8 characters and grows by 201 a round, so 20 rounds give 4028. The stream's path
    // adds 22 and comes to 4050, close under the Linux limit of 4096.
    while (deep.size() < 3900)
        deep += "/" + std::string(200, 'd');
    const std::vector<std::string> folders = {"/volume1/line\nbreak", "/volume1/-rf", deep};
    for (const std::string &folder : folders) {
        SCOPED_TRACE(folder.substr(0, 40));
        writeFile(folder + "/f", "content");
        writeFile(folder + "/._f", mac);
        ASSERT_EQ(EAUpgrade((folder + "/f").c_str(), ZELK_EA_SUFFIX_STREAM), 0);
        EXPECT_EQ(readFile(folder + "/@eaDir/f@ZelkEAStream"), mac);
        ASSERT_FALSE(acl_.calls().empty());
        // acl_ gathers the calls of all folders in the loop, so the last one belongs to this
        // folder. The path has to arrive as one argument, line break included.
        EXPECT_EQ(acl_.calls().back(),
                  (std::vector<std::string>{"-set-eadir-acl", folder + "/@eaDir"}));
    }
}

TEST(EaReadDirName, SkipsTheDotEntries)
{
    writeFile("/volume1/d/a", "");
    // 255 bytes is the longest name Linux allows, so a name cut short on the way would show.
    writeFile("/volume1/d/" + std::string(255, 'b'), "");
    DIR *dir = opendir("/volume1/d");
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    // A null result ends the listing; the last check expects the same answer for a null folder.
    while (const char *name = EAReadDirName(dir))
        names.emplace_back(name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", std::string(255, 'b')}));
    EXPECT_EQ(EAReadDirName(nullptr), nullptr);
}

} // namespace
