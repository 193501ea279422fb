// Tables built from a text file (the share database from the Samba
// configuration, the user and group databases from the account files)
// against a source written again in the second of the build: the stored
// time has whole seconds only, so what else the file system tells apart
// must decide.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

const char kConf[] = "[global]\n"
                     "\tworkgroup=WORKGROUP\n"
                     "[video]\n"
                     "\tpath=/volume1/video\n";

void appliance()
{
    writeShareAccounts({"alice", "bob", "eve"}, {{"users", {}}, {"staff", {"bob"}}});
    writeSmbConf(kConf);
    // The group tables are built from the files, as on a board.
    writeFile("/etc/group_desc", "", 0644);
    ASSERT_EQ(run({"sh", "-c", "rm -f /tmp/.db.group.*"}).status, 0);
}

// The file's text with `from` replaced by `to`, written in place (same
// file) or as a new file renamed over it, then given back the exact
// modification time it had: only the other times, the size or the inode
// can tell the two apart.
void rewriteKeepingTime(const std::string &path, const std::string &from, const std::string &to,
                        bool inPlace)
{
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string text = readFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << path;
    text.replace(at, from.size(), to);
    if (inPlace) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    } else {
        writeFile(path + ".new", text, before.st_mode & 07777);
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string sharePath()
{
    PZELKSHARE s = nullptr;
    if (ZELKShareGet("video", &s) != 0)
        return "(none)";
    std::string path = s->szPath;
    ZELKShareFree(s);
    return path;
}

std::string userMail()
{
    PZELKUSER u = nullptr;
    if (ZELKUserGetLocal("bob", &u) != 0)
        return "(none)";
    std::string mail = u->szMail != nullptr ? u->szMail : "";
    ZELKUserFree(u);
    return mail;
}

std::string groupMembers()
{
    PZELKGROUP g = nullptr;
    if (ZELKGroupGet("staff", &g) != 0)
        return "(none)";
    std::string members;
    for (char **m = g->ppszMember; m != nullptr && *m != nullptr; ++m)
        members += std::string(*m) + ";";
    ZELKGroupFree(g);
    return members;
}

TEST(DerivedTables, ASourceWrittenInTheSecondOfTheBuildIsReadAgain)
{
    struct Case {
        const char *table;
        const char *source;
        std::string (*read)();
        // Mostly a change of the same size: only the change time, or the
        // inode of a replacement, differs.
        std::string from, to, before, after;
    };
    const Case cases[] = {
        {"share database", ZELK_SMB_CONF, sharePath, "/volume1/video", "/volume2/video",
         "/volume1/video", "/volume2/video"},
        {"user database", "/etc/zelkuser.conf", userMail, "bob:0:\n", "bob:0:b\n", "", "b"},
        {"group database", "/etc/group", groupMembers, ":bob\n", ":eve\n", "bob;", "eve;"},
    };
    for (const Case &c : cases) {
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(std::string(c.table) + (inPlace ? ", written in place" : ", replaced"));
            appliance();
            EXPECT_EQ(c.read(), c.before);
            rewriteKeepingTime(c.source, c.from, c.to, inPlace);
            EXPECT_EQ(c.read(), c.after);
            // Read again with nothing changed: the same answer.
            EXPECT_EQ(c.read(), c.after);
        }
    }
}

}  // namespace
