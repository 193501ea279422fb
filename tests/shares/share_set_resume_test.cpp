// A share rename killed at any of its file replacements and its folder
// rename: asked again it succeeds, and whatever share change comes next
// finishes it; the share, the Samba configuration, both export files and
// the settings naming the share end as after an unbroken rename.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <unistd.h>

#include "shares/internal/pending_change.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/nfs_tools.h"
#include "testing/support/standins/standin.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_error.h"
#include "zelk_nfs.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

int Rename() { return setShare("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"}); }

// Everything the rename and the change after it may touch, byte for byte
// (what Samba and exportfs read of them is checked once, on the unbroken
// run's files).
std::map<std::string, std::string> outcome()
{
    std::map<std::string, std::string> out;
    for (const char *file : {ZELK_SMB_CONF, "/etc/zelkinfo.conf", ZELK_NFS_EXPORTS, ZELK_NFS_EXPORTS_MAP,
                             "/volume1/papers/a letter.txt", "/volume1/papers/sub/\xc3\xa9t\xc3\xa9"})
        out[file] = exists(file) ? readFile(file) : "<none>";
    out["docs folder"] = exists("/volume1/docs") ? "there" : "gone";
    out["pending"] = exists(zelk::share::set::kPendingChangeFile) ? "left" : "none";
    out["temporaries"] = run({"sh", "-c", "ls -a /etc /usr/zelk/etc | grep -E '^(exports|exports_map|smb.conf|zelkinfo.conf)[.]'"}).out;
    return out;
}

TEST(ShareRenameKilled, TheRetryOrTheNextChangeEndsAsAnUnbrokenRename)
{
    ASSERT_TRUE(ylib_testing::loaded());
    std::map<std::string, std::string> expected, unchanged;
    {
        DocsAppliance fx;
        ASSERT_EQ(inChild(Rename), 0);
        ASSERT_EQ(inChild(changePublicComment), 0);
        expected = outcome();
        EXPECT_EQ(sambaPaths(), (std::map<std::string, std::string>{{"papers", "/volume1/papers"},
                                                                     {"public", "/volume1/public"}}));
        for (const char *file : {ZELK_NFS_EXPORTS, ZELK_NFS_EXPORTS_MAP}) {
            const ylib_testing::ExportfsResult r = ylib_testing::exportAll(file);
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.exported, (std::vector<std::pair<std::string, std::string>>{
                                      {"10.1.0.2", "/volume1/papers"}, {"10.1.0.1", "/volume1/papers"}}))
                << file;
        }
    }
    {
        DocsAppliance fx;
        ASSERT_EQ(inChild(changePublicComment), 0);
        unchanged = outcome();
    }
    const auto value = [&](const std::string &key) {
        const auto it = expected.find(key);
        return it == expected.end() ? std::string("<missing>") : it->second;
    };
    EXPECT_NE(value("/etc/zelkinfo.conf").find("defshare=\"papers\""), std::string::npos);
    unsigned kills = 0, finishedByTheNext = 0;
    for (bool retried : {true, false}) {
        bool finished = false;
        for (unsigned k = 1; !finished && k < 40; k = ylib_testing::nextKillPoint(k)) {
            SCOPED_TRACE((retried ? "retried, killed at rename " : "not retried, killed at rename ") +
                         std::to_string(k));
            DocsAppliance fx;
            ylib_testing::addFault({.call = "rename", .nth = k, .error = -SIGKILL});
            const int status = inChild(Rename);
            ylib_testing::clearFaults();
            if (status == 0) {
                finished = true;
                continue;
            }
            ASSERT_EQ(status, 128 + SIGKILL);
            ++kills;
            if (retried) {
                EXPECT_EQ(inChild(Rename), 0);
            }
            EXPECT_EQ(inChild(changePublicComment), 0);
            const auto got = outcome();
            if (retried) {
                EXPECT_EQ(got, expected);
            } else if (got != unchanged) {
                // Killed before it changed anything, the rename never was.
                EXPECT_EQ(got, expected);
                ++finishedByTheNext;
            }
        }
        EXPECT_TRUE(finished);
    }
    EXPECT_GE(kills, ylib_testing::killsOfThisBuild(12)) << "the rename never reached the files it is killed at";
    EXPECT_GE(finishedByTheNext, ylib_testing::killsOfThisBuild(5));
}

// Killed between the two export files: the next move brings each one to the
// new path from its own rules and removes the temporary file left behind.
TEST(ShareRenameKilled, EachExportFileIsMovedOnItsOwn)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    makeDir("/volume1/papers", 0777);
    ylib_testing::addFault({.call = "rename", .nth = 2, .error = -SIGKILL});
    EXPECT_EQ(inChild([] { return ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/docs", "/volume1/papers"); }),
              128 + SIGKILL);
    ylib_testing::clearFaults();
    const std::string moved =
        std::string("\n/volume1/papers\t10.1.0.2") + kDocsNfsOptions + "\t10.1.0.1" + kDocsNfsOptions;
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), moved);
    EXPECT_NE(readFile(ZELK_NFS_EXPORTS_MAP), moved);
    EXPECT_NE(run({"sh", "-c", "ls -a /etc | grep -E '^exports_map[.]'"}).out, "");

    ASSERT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/docs", "/volume1/papers"), 0);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), moved);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), moved);
    EXPECT_EQ(run({"sh", "-c", "ls -a /etc | grep -E '^exports(_map)?[.]'"}).out, "");
    for (const char *file : {ZELK_NFS_EXPORTS, ZELK_NFS_EXPORTS_MAP}) {
        SCOPED_TRACE(file);
        const ylib_testing::ExportfsResult r = ylib_testing::exportAll(file);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.exported, (std::vector<std::pair<std::string, std::string>>{
                                  {"10.1.0.2", "/volume1/papers"}, {"10.1.0.1", "/volume1/papers"}}));
    }
    // A path moved onto itself keeps its rules as they are.
    ASSERT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/papers", "/volume1/papers"), 0);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), moved);
}

// A record of a move between paths of which one is on no volume was not
// written by a change (the change refuses such a path before it records
// anything): the next change moves no folder on it, whether the
// configuration holds the record's share or still the old one, and the
// data stays whole where it is. Not stored, the record goes with the
// refused change; stored, it stays, as the export rules cannot follow a
// path on no volume.
TEST(ShareRenameKilled, ARecordOfAPathOnNoVolumeMovesNoFolder)
{
    ASSERT_TRUE(ylib_testing::loaded());
    struct Case {
        const char *what;
        bool stored;  // the configuration holds the record's share
    } cases[] = {{"stored", true}, {"not stored", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocsAppliance fx;
        const FileTree data = fileTree("/volume1/docs");
        ASSERT_EQ(data.size(), 3u);
        PZELKSHARE raw = nullptr;
        ASSERT_EQ(ZELKShareGet("docs", &raw), 0);
        zelk::share::set::PendingChange record;
        record.old = zelk::share::set::ShareFields::Of(*raw);
        ZELKShareFree(raw);
        record.next = record.old;
        record.next.path = "/srv/docs";
        ASSERT_EQ(zelk::share::set::WritePendingChange(record), 0);
        if (c.stored)
            writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[docs]\n\tpath=/srv/docs\n\tcomment=Texts\n"
                         "[public]\n\tpath=/volume1/public\n");

        EXPECT_EQ(changePublicComment(), 0);
        EXPECT_EQ(fileTree("/volume1/docs"), data);
        EXPECT_FALSE(exists("/srv/docs"));
        EXPECT_EQ(fileTree("/volume1/@tmp"), FileTree{});
        EXPECT_EQ(exists(zelk::share::set::kPendingChangeFile), c.stored);
        EXPECT_EQ(sambaPaths()["docs"], c.stored ? "/srv/docs" : "/volume1/docs");
    }
}

}  // namespace
