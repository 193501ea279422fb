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
