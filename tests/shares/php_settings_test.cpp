// The web server's PHP files: one extension switched on or off in the
// extension list, and a folder added to or removed from open_basedir.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "zelk_service.h"

namespace {

using namespace ylib_testing;

// Checks two edits of PHP settings by writing a file, making one call and comparing the resulting
// text. The extension call rewrites the line naming an extension with or without a leading
// semicolon, and the new file must keep its mode and group. The open_basedir call edits one
// colon-separated value: adding puts a folder in front unless its text is already there, removing
// takes out whole items. Each table row starts from a freshly written file, so rows do not depend
// on each other.
const std::string kExt = ZELK_PHP_EXTENSION_INI;
const std::string kUser = ZELK_PHP_USER_SETTING_INI;

TEST(PhpSettings, ExtensionLineIsSwitched)
{
    struct Case {
        const char *name;
        std::string before;
        const char *ext;
        int on;
        std::string after;
    };
    const std::string other = "extension = gd.so\n";
    const Case cases[] = {
        {"commented out", other + ";extension = curl.so\n", "curl.so", 1,
         other + "extension = curl.so\n"},
        {"blanks around", "; extension=curl.so\n" + other, "curl.so", 1,
         "extension = curl.so\n" + other},
        {"already on", "extension = curl.so\n", "curl.so", 1, "extension = curl.so\n"},
        {"switched off", "extension = intl.so\n" + other, "intl.so", 0,
         ";extension = intl.so\n" + other},
        {"a comment naming it goes", "; curl.so needs libcurl\n;extension = curl.so\n",
         "curl.so", 1, "extension = curl.so\n"},
        {"no line: nothing added", other, "curl.so", 1, other},
    };
    // The line is found whatever the blanks around its equals sign and is written back in one
    // form. Two lines naming the extension end as one. With no such line the call still returns 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Group 33 is set on purpose: the list is replaced by a rename, and a new file that did
        // not take the group over would show below.
        writeFile(kExt, c.before, 0644, 0, 33);
        EXPECT_EQ(ZELKServicePHPExtensionSet(c.ext, c.on), 0);
        EXPECT_EQ(readFile(kExt), c.after);
        struct stat st {};
        ASSERT_EQ(stat(kExt.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "the web server still reads it";
        EXPECT_EQ(st.st_gid, 33u);
    }
    // A list that cannot be rewritten stays, and no temporary file is left.
    removeTree(kExt);
    // The list is missing here and a folder stands in its place next; both give -1.
    EXPECT_EQ(ZELKServicePHPExtensionSet("curl.so", 1), -1);
    makeDir(kExt);
    EXPECT_EQ(ZELKServicePHPExtensionSet("curl.so", 1), -1);
    EXPECT_EQ(run({"/bin/sh", "-c", "ls /usr/zelk/etc/php | grep -v '^extension.ini$'"}).out, "");
}

// The switched list survives a power cut: its folder is synced after the
// rename that put it in place.
TEST(PhpSettings, TheListsFolderIsSyncedAfterTheRename)
{
    writeFile(kExt, ";extension = curl.so\n", 0644, 0, 33);
    ylib_testing::clearTrace();
    // Switched on for this one call, so the trace holds its syncs and not those of the setup.
    ylib_testing::traceSyncs(true);
    EXPECT_EQ(ZELKServicePHPExtensionSet("curl.so", 1), 0);
    ylib_testing::traceSyncs(false);
    EXPECT_EQ(readFile(kExt), "extension = curl.so\n");
    EXPECT_TRUE(ylib_testing::folderSyncedAfterRename(ylib_testing::trace(), kExt));
}

TEST(PhpSettings, OpenBaseDirAddsTextAndRemovesWholeItems)
{
    struct Case {
        const char *before;  // nullptr: no key
        const char *folder;
        int add;
        const char *after;
    };
    const Case cases[] = {
        {"/var/services/web:/tmp ; note", "/etc.defaults", 1,
         "/etc.defaults:/var/services/web:/tmp"},
        {nullptr, "/etc.defaults", 1, "/etc.defaults"},
        {"", "/etc.defaults", 1, "/etc.defaults"},
        // The text test: a longer folder holding the name counts.
        {"/etc.defaults2:/a", "/etc.defaults", 1, "/etc.defaults2:/a"},
        {"/a:/tmp:/b", "/tmp", 0, "/a:/b"},
        {"/a:/tmp", "/tmp", 0, "/a"},
        {"/tmp:/a", "/tmp", 0, "/a"},
        {"/tmp", "/tmp", 0, ""},
        {"/a:/b", "/tmp", 0, "/a:/b"},
        {"/a:/tmp2:/b", "/tmp", 0, "/a:/tmp2:/b"},
        {"/a:/tmp ; note", "/tmp", 0, "/a ; note"},
        {nullptr, "/tmp", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(none)") + (c.add ? " + " : " - ") +
                     c.folder);
        writeFile(kUser, c.before ? std::string("open_basedir= ") + c.before + "\n"
                                  : std::string("display_errors= Off\n"));
        // A comment after the value is lost when a folder is added but stays when one is removed.
        // Removing from a file without the key writes the key with an empty value.
        EXPECT_EQ(ZELKServicePHPOpenBaseDirSet(c.folder, c.add), 0);
        const std::string got = readFile(kUser);
        // The newline is part of the searched text, so anything left over after the value makes
        // the match fail.
        const std::string line = std::string("open_basedir= ") + c.after + "\n";
        EXPECT_NE(got.find(line), std::string::npos) << got;
    }
    EXPECT_EQ(ZELKServicePHPOpenBaseDirSet(nullptr, 1), -1);
}

}  // namespace
