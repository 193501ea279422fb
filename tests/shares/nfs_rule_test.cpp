// NFS export rules: the exports line format, reading rules back through the
// exports library, rewriting both exports files together, and refusing
// clients and paths that would change the files' structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/layer_libs.h"
#include "testing/support/standins/nfs_tools.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_nfs.h"

namespace {

using namespace ylib_testing;

// Drives the rule calls against real files and compares the text left behind byte for byte. A test
// describes rules as Rule values, Rules links them into the record that ZELKNFSRuleSet takes, and
// rulesOf turns a record read back into Rule values, so both directions compare with ==. The
// fixture installs the exports library before each test, since reading and writing go through it.
// State lives in two files, the exports file and its map: a set rewrites both, a remove only the
// one named. A refused or failed call must leave both as they were.
struct Rule {
    std::string client;
    int writable = 1, squash = 0, sync = 1;
    bool operator==(const Rule &) const = default;
};

// A rules record as a caller builds it; the rules live as long as it does.
class Rules {
public:
    // Walks the rules from last to first and puts each in front of the list, so the chain ends in
    // the caller's order: for {new1, new2}, new2 is linked first and new1 then points to it. The
    // vector has its full size before the loop because the list holds addresses of its elements,
    // which later growth would move.
    Rules(const std::string &path, const std::vector<Rule> &rules) : rules_(rules.size())
    {
        std::snprintf(head_.szPath, sizeof head_.szPath, "%s", path.c_str());
        for (std::size_t i = rules.size(); i-- > 0;) {
            ZELKNFSRULE &r = rules_[i];
            std::snprintf(r.szClient, sizeof r.szClient, "%s", rules[i].client.c_str());
            r.writable = rules[i].writable;
            r.squash = rules[i].squash;
            r.sync = rules[i].sync;
            r.pNext = head_.pRule;
            head_.pRule = &r;
        }
    }
    const ZELKNFSRULES *get() const { return &head_; }

private:
    // Zeroed, so pRule starts as null: that null ends the chain, and a record without rules is an
    // empty list.
    ZELKNFSRULES head_{};
    // Holds the nodes that head_ points to. A copied object would still point into the source's
    // vector, so each Rules here is built in place and used there.
    std::vector<ZELKNFSRULE> rules_;
};

// Copies one path's rules out in list order. The status is 1 when the path has rules and 0 when it
// has none. A wrong status is recorded without stopping, so the caller still gets a vector to
// compare.
std::vector<Rule> rulesOf(const char *file, const char *path, int expected = 1)
{
    PZELKNFSRULES got = nullptr;
    EXPECT_EQ(ZELKNFSRuleGet(file, path, &got), expected);
    std::vector<Rule> rules;
    if (got == nullptr)
        return rules;
    EXPECT_STREQ(got->szPath, path);
    for (const ZELKNFSRULE *r = got->pRule; r != nullptr; r = r->pNext)
        rules.push_back({r->szClient, r->writable, r->squash, r->sync});
    // The clients were copied into strings above, so the result does not need the record any more.
    ZELKNFSRuleFree(got);
    return rules;
}



// What a Rule with its default members is written as: rw for writable, and no_root_squash with
// both anonymous ids 0 for squash 0.
const char kRw[] = "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";

// Two shares, one of them with a blank in its path, and a third path whose
// entries are not next to each other.
const std::string kExports = std::string("\n/volume1/Docs\thost1") + kRw + "\thost2" + kRw +
                             "\n/volume1/my\\040music\t10.0.0.0/8" + kRw +
                             "\n/volume1/docs\tlower" + kRw +
                             "\n/volume2/x\t*.lan(ro,async,no_wdelay,nohide,crossmnt,insecure,"
                             "root_squash,all_squash,subtree_check,noacl,fsid=7,"
                             "squash_uids=5,7-9,anonuid=1025,anongid=100)"
                             "\n/volume1/Docs\thost3" + kRw;

class NfsRules : public ::testing::Test {
protected:
    // Runs before each test, so a test that removes or swaps the library does not affect the next
    // one.
    void SetUp() override { ylib_testing::installLayerLib(ylib_testing::LayerLib::Exportent); }
};

// Any nonzero writable gives rw, as the row with 7 shows. Squash 1 gives root_squash with uid
// 1024, squash 2 the same with uid 1025, both with gid 100.
TEST_F(NfsRules, EachRuleIsWrittenWithItsOptionsInTheFixedOrder)
{
    struct Row {
        Rule rule;
        const char *options;
    };
    const Row rows[] = {
        {{"host", 1, 0, 1}, kRw},
        {{"host", 0, 0, 1}, "(ro,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)"},
        {{"host", 1, 1, 0},
         "(rw,async,no_wdelay,root_squash,insecure_locks,anonuid=1024,anongid=100)"},
        {{"host", 7, 2, 1}, "(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1025,anongid=100)"},
        // An unknown squash changes nothing of the zeroed entry.
        {{"host", 1, 9, 1}, kRw},
    };
    // Both files are removed at the start of a row, so its result is one line alone.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.options);
        ::unlink(ZELK_NFS_EXPORTS);
        ::unlink(ZELK_NFS_EXPORTS_MAP);
        // Four characters of this path get an octal form: blank 040, double quote 042, hash 043
        // and backslash 134. The two bytes of the UTF-8 letter stay as they are.
        const Rules rules("/volume1/a b\"#\\z\xc3\xa9", {row.rule});
        ASSERT_EQ(ZELKNFSRuleSet("/volume1/a b\"#\\z\xc3\xa9", rules.get()), 0);
        // An entry begins with its newline and has none at its end, so the file does not end in
        // one either.
        const std::string expected =
            std::string("\n/volume1/a\\040b\\042\\043\\134z\xc3\xa9\thost") + row.options;
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), expected);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), expected);
        // Neither file exists before the call, so this is the mode a new file gets.
        EXPECT_EQ(targetModeOf(ZELK_NFS_EXPORTS), 0600u);
        EXPECT_EQ(targetModeOf(ZELK_NFS_EXPORTS_MAP), 0600u);
    }
}

// Rules are collected from the whole file: host1 and host2 share a line, host3 stands at the end,
// and the list comes back as host3, host2, host1.
TEST_F(NfsRules, ReadingGivesTheExactPathsRulesLastFirst)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume1/Docs"),
              (std::vector<Rule>{{"host3"}, {"host2"}, {"host1"}}));
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume1/docs"), (std::vector<Rule>{{"lower"}}));
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume1/my music"),
              (std::vector<Rule>{{"10.0.0.0/8"}}));
    // ro gives writable 0, async gives sync 0, and the squash options with anonuid=1025 give 2.
    // Options without a field in the rule, such as nohide or fsid, are not reported.
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume2/x"), (std::vector<Rule>{{"*.lan", 0, 2, 0}}));
    // Reading respects case: Docs and docs are in the file, DOCS is not. No match is 0, not an
    // error.
    EXPECT_TRUE(rulesOf(ZELK_NFS_EXPORTS, "/volume1/DOCS", 0).empty());
    EXPECT_TRUE(rulesOf("/etc/none", "/volume1/Docs", 0).empty());
}

// Matching ignores case here, unlike in reading: setting /volume1/docs removes both lines of
// /volume1/Docs as well. Kept entries hold their order, and the new line goes to the end with its
// clients in the record's order.
TEST_F(NfsRules, SettingDropsThePathInAnyCaseAndKeepsEveryOtherEntry)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    const Rules rules("/volume1/docs", {{"new1"}, {"new2", 0, 1, 0}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), 0);
    // The *.lan entry must come back with options a rule has no field for, such as fsid=7 and
    // squash_uids=5,7-9. Converting kept entries to rules and back would lose them.
    const std::string expected =
        std::string("\n/volume1/my\\040music\t10.0.0.0/8") + kRw +
        "\n/volume2/x\t*.lan(ro,async,no_wdelay,nohide,crossmnt,insecure,root_squash,"
        "all_squash,subtree_check,noacl,fsid=7,squash_uids=5,7-9,anonuid=1025,anongid=100)"
        "\n/volume1/docs\tnew1" + kRw +
        "\tnew2(ro,async,no_wdelay,root_squash,insecure_locks,anonuid=1024,anongid=100)";
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), expected);
    // The map had no file: it gets the new line alone.
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), std::string("\n/volume1/docs\tnew1") + kRw +
                                                  "\tnew2(ro,async,no_wdelay,root_squash,"
                                                  "insecure_locks,anonuid=1024,anongid=100)");

    // Removing from one file leaves the other, and rules without a client
    // write no line (a line without clients would export to every host).
    ASSERT_EQ(ZELKNFSRuleRemove(ZELK_NFS_EXPORTS_MAP, "/volume1/DOCS"), 0);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), "");
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), expected);
    // An empty record still drops the path's old line, so setting no rules works as a removal.
    const Rules none("/volume1/my music", {});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/my music", none.get()), 0);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS).find("music"), std::string::npos);
}

// Reading gives host3, host2, host1, and the new line is written in that order. Reading it back,
// again last first, gives host1, host2, host3.
TEST_F(NfsRules, ChangingThePathMovesTheRulesInReverseOrder)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    ASSERT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/Docs", "/volume2/Papers"), 0);
    EXPECT_TRUE(rulesOf(ZELK_NFS_EXPORTS, "/volume1/Docs", 0).empty());
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume2/Papers"),
              (std::vector<Rule>{{"host1"}, {"host2"}, {"host3"}}));
    // The call names only the exports file, but the map, which had no file, gets the moved rules
    // too.
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS_MAP, "/volume2/Papers"),
              (std::vector<Rule>{{"host1"}, {"host2"}, {"host3"}}));
    // "lower" went with them: the rewrite drops the old path in any case.
    EXPECT_TRUE(rulesOf(ZELK_NFS_EXPORTS, "/volume1/docs", 0).empty());
    // A path without rules moves nothing and writes nothing.
    const std::string before = readFile(ZELK_NFS_EXPORTS);
    // The status is 0 here as well, so a caller cannot tell from it whether anything moved.
    ASSERT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume9/none", "/volume9/other"), 0);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), before);
}

// Each row has one bad part, a client or a path. A bracket, blank, tab, newline or comma in a
// client could be read as options or as further entries, so the whole call is refused.
TEST_F(NfsRules, ClientsAndPathsThatWouldChangeTheFilesAreRefused)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    writeFile(ZELK_NFS_EXPORTS_MAP, kExports);
    struct Row {
        const char *path;
        std::string client;
    };
    const Row rows[] = {
        {"/volume1/docs", "host(rw,no_root_squash)"},
        {"/volume1/docs", "host1 evil"},
        {"/volume1/docs", "host\n/etc\t*"},
        {"/volume1/docs", "host\t*"},
        {"/volume1/docs", ""},
        {"/volume1/docs", std::string(256, 'a')},
        {"/volume1/docs", "host,rw"},
        {"/share/docs", "host"},
        {"", "host"},
    };
    for (const Row &row : rows) {
        // The brackets matter: they make the right side a string first, since two plain character
        // pointers cannot be added.
        SCOPED_TRACE(row.path + (" " + row.client));
        // A good client stands in front of the row's one, so the whole list has to be checked
        // before a file is touched.
        const Rules rules("/volume1/docs", {{"good"}, {row.client}});
        // Cleared first, so the code read below was set by this call.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNFSRuleSet(row.path, rules.get()), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), kExports);
    }
    // The rules' own path must lie below a volume too.
    const Rules elsewhere("/etc", {{"host"}});
    EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", elsewhere.get()), -1);
    // Reading, removing and moving apply the same path check; for a move it covers the new path,
    // even though the old one has rules.
    for (const char *path : {"/share/docs", ""}) {
        PZELKNFSRULES got = nullptr;
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNFSRuleGet(ZELK_NFS_EXPORTS, path, &got), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(ZELKNFSRuleRemove(ZELK_NFS_EXPORTS, path), -1);
        EXPECT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/Docs", path), -1);
    }
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);

    // The longest client there may be, with every character allowed.
    const std::string longest =
        std::string("aZ09.*?:/@_-") + std::string(ZELK_NFS_CLIENT_MAX - 12, 'h');
    // The twelve listed characters and ZELK_NFS_CLIENT_MAX - 12 letters make exactly the maximum.
    // Reading the client back whole shows that nothing cut it on the way.
    const Rules ok("/volume1/docs", {{longest}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/docs", ok.get()), 0);
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS_MAP, "/volume1/docs"), (std::vector<Rule>{{longest}}));
}

// A path is judged by what it is on disk, not only by its text. Links stand at three levels:
// inside a share, as a share's folder and as a volume. They lead to /etc, where a real folder
// named private exists, so those refusals cannot come from a missing target.
TEST_F(NfsRules, OnlyAShareFolderOnAVolumeIsEverExported)
{
    makeDir("/volume1/docs");
    makeDir("/etc/private");
    ASSERT_EQ(::symlink("/etc", "/volume1/docs/out"), 0);
    ASSERT_EQ(::symlink("/etc", "/volume1/web"), 0);
    ASSERT_EQ(::symlink("/etc", "/volume3"), 0);
    writeFile("/volume1/file", "");
    // Gives both files known content to compare with, and gives /volume1/docs a rule, so the moves
    // below start from a path that has something to move.
    const Rules good("/volume1/docs", {{"127.0.0.1"}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/docs", good.get()), 0);
    const std::string exports = readFile(ZELK_NFS_EXPORTS);
    const std::string map = readFile(ZELK_NFS_EXPORTS_MAP);

    const char *const refused[] = {
        "/volume1/../etc",
        "/volume1/docs/../../etc",
        "/volume1/docs/out",     // a link a share's user put in it
        "/volume1/docs/out/private",
        "/volume1/docs/sub",     // inside a share, not its folder
        "/volume1/web",          // the share's folder is itself a link
        "/volume3/private",      // and so is the volume
        "/volume1/file",
        "/volume1",
        "/volume1/",
        "/etc",
        "/volumes/../etc",
        "/volume1/docs\n/etc",
        "/volume1/docs\r",
        "/volume1/do\tcs",
    };
    for (const char *path : refused) {
        SCOPED_TRACE(path);
        // The record carries the same path as the call, so the two agree and the path itself is
        // what gets refused.
        const Rules rules(path, {{"127.0.0.1"}});
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNFSRuleSet(path, rules.get()), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/docs", path), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), exports);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), map);
    }
    // What the NFS server makes of the file: the share, nothing else.
    const ylib_testing::ExportfsResult r = ylib_testing::exportAll();
    EXPECT_EQ(r.status, 0) << r.output;
    // A pair is the client, then the path. A second pair would mean that another path had reached
    // the file.
    EXPECT_EQ(r.exported, (std::vector<std::pair<std::string, std::string>>{
                              {"127.0.0.1", "/volume1/docs"}}))
        << r.output;
}

// A writer that cannot get the lock gives up with a timeout. The first block holds the lock to
// force that.
TEST_F(NfsRules, TheFilesChangeOnlyUnderTheExportsLock)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    const Rules rules("/volume1/docs", {{"new"}});
    {
        ylib_testing::LockHolder holder(YLIB_LOCK_EXPORTS | YLIB_LOCK_EX);
        ASSERT_TRUE(holder.held());
        // Drops earlier entries, so the total below counts only the two calls that follow.
        ylib_testing::clearTrace();
        {
            ylib_testing::TimedWaitsSkipped noWait;
            YLIBCErrorSetCode(0);
            EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), -1);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
            EXPECT_EQ(ZELKNFSRuleRemove(ZELK_NFS_EXPORTS, "/volume1/Docs"), -1);
        }
        // The set and the remove are each expected to wait ten seconds before giving up, which
        // makes 2 * 10,000,000 microseconds in the trace.
        EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 2 * 10'000'000u);
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);
        EXPECT_FALSE(targetExists(ZELK_NFS_EXPORTS_MAP));
    }
    // The same record is accepted once the holder is gone, so the lock was the only obstacle.
    EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), 0);
    // A reader needs no lock.
    ylib_testing::LockHolder holder(YLIB_LOCK_EXPORTS | YLIB_LOCK_EX);
    EXPECT_EQ(rulesOf(ZELK_NFS_EXPORTS, "/volume1/docs"), (std::vector<Rule>{{"new"}}));
}

// Both files change or neither does. The first half makes the replacing fail, the second half the
// reading.
TEST_F(NfsRules, AFileThatCannotBeReplacedLeavesBoth)
{
    writeFile(ZELK_NFS_EXPORTS, kExports);
    writeFile(ZELK_NFS_EXPORTS_MAP, kExports);
    // A bind mount over the map: readable, but no rename replaces it.
    writeFile("/tmp/map", kExports);
    // A rename onto a mount point fails with EBUSY, so the call gets as far as replacing and must
    // still leave the exports file with its old text.
    ASSERT_EQ(run({"mount", "--bind", "/tmp/map", ZELK_NFS_EXPORTS_MAP}).status, 0);
    SyslogCapture log;
    const Rules rules("/volume1/docs", {{"new"}});
    EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), -1);
    EXPECT_TRUE(log.waitFor("failed to rename"));
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS_MAP), kExports);
    // The mount has to go first, since the unlink below would fail on a mount point too.
    ASSERT_EQ(run({"umount", ZELK_NFS_EXPORTS_MAP}).status, 0);

    // A second file that cannot be read stops the call before any rename.
    ::unlink(ZELK_NFS_EXPORTS_MAP);
    // A folder in the map's place makes reading fail. A missing map would not do: that counts as
    // an empty one.
    ylib_testing::makeDir(ZELK_NFS_EXPORTS_MAP);
    EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), -1);
    EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);
    // No temporary file is left beside either.
    EXPECT_EQ(run({"sh", "-c", "ls -a /etc | grep -E '^exports(_map)?[.]'"}).out, "");
}

TEST_F(NfsRules, WithoutTheLibraryOrOneOfItsFunctionsNothingIsReadOrWritten)
{
    struct Row {
        bool installed;
        ylib_testing::LayerLib lib;
        const char *logged;
    };
    // The rows fail at different stages: the first when the library is loaded, the second when a
    // function is looked up in it.
    const Row rows[] = {
        {false, ylib_testing::LayerLib::Exportent, "dlopen failed. error = ("},
        {true, ylib_testing::LayerLib::ExportentWithoutGet, "dlsym failed. error=("},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.logged);
        ::unlink(ZELK_NFS_EXPORT_LIB);
        if (row.installed)
            ylib_testing::installLayerLib(row.lib);
        writeFile(ZELK_NFS_EXPORTS, kExports);
        SyslogCapture log;
        // A marker: these failures return -1 without setting a code, so the marker must still be
        // there after the three calls.
        YLIBCErrorSetCode(0x7700);
        PZELKNFSRULES got = nullptr;
        EXPECT_EQ(ZELKNFSRuleGet(ZELK_NFS_EXPORTS, "/volume1/Docs", &got), -1);
        // A failed read leaves the pointer null, so the caller has nothing to free.
        EXPECT_EQ(got, nullptr);
        const Rules rules("/volume1/docs", {{"new"}});
        EXPECT_EQ(ZELKNFSRuleSet("/volume1/docs", rules.get()), -1);
        EXPECT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/Docs", "/volume1/x"), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x7700);
        EXPECT_TRUE(log.waitFor(row.logged));
        EXPECT_EQ(readFile(ZELK_NFS_EXPORTS), kExports);
        EXPECT_FALSE(targetExists(ZELK_NFS_EXPORTS_MAP));
    }
}

// Checks the format by what exportfs makes of it, not by expected text. The steps cover a path
// with a blank, networks, a wildcard, the squash values 0 to 2, a move and a removal from one
// file.
TEST_F(NfsRules, TheNfsServersOwnParserReadsBothFilesAsWritten)
{
    for (const char *dir : {"/volume1/my docs", "/volume1/b", "/volume2/papers", "/volume1/x"})
        ylib_testing::makeDir(dir);
    const Rules docs("/volume1/my docs", {{"127.0.0.0/8"}, {"*.lan", 0, 1, 0}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/my docs", docs.get()), 0);
    const Rules b("/volume1/b", {{"127.0.0.1", 1, 2, 1}, {"127.0.0.2", 0, 0, 0}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/b", b.get()), 0);
    const Rules x("/volume1/x", {{"10.1.2.0/24"}});
    ASSERT_EQ(ZELKNFSRuleSet("/volume1/x", x.get()), 0);
    ASSERT_EQ(ZELKNFSRuleChangePath(ZELK_NFS_EXPORTS, "/volume1/b", "/volume2/papers"), 0);
    // Only the map loses /volume1/x, so the files now differ by one line and a mix-up between them
    // would show.
    ASSERT_EQ(ZELKNFSRuleRemove(ZELK_NFS_EXPORTS_MAP, "/volume1/x"), 0);

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A status of 0 is not enough, so the output is also searched for the parser's complaints. The
    // pairs are sorted because their order is not part of the check.
    const auto exported = [] {
        const ylib_testing::ExportfsResult r = ylib_testing::exportAll();
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("unknown keyword"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("syntax error"), std::string::npos) << r.output;
        Pairs pairs = r.exported;
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    // Written in sorted order, since the map's result is compared with it as it stands. /volume1/b
    // is absent because its rules moved to /volume2/papers.
    const Pairs both = {{"*.lan", "/volume1/my docs"},
                        {"127.0.0.0/8", "/volume1/my docs"},
                        {"127.0.0.1", "/volume2/papers"},
                        {"127.0.0.2", "/volume2/papers"}};
    Pairs withX = both;
    withX.emplace_back("10.1.2.0/24", "/volume1/x");
    std::sort(withX.begin(), withX.end());
    EXPECT_EQ(exported(), withX);
    // The map, read the same way.
    ylib_testing::writeFile(ZELK_NFS_EXPORTS, readFile(ZELK_NFS_EXPORTS_MAP));
    // The map's text now stands in the exports file, and without /volume1/x the four pairs remain.
    EXPECT_EQ(exported(), both);
}

} // namespace
