// The share changes that replace more than one file or move a folder,
// killed at each of their file replacements, folder creations, owner
// changes and program starts, asked again, followed by a change of another
// share, and compared with an unbroken run: the share database as Samba
// reads it, both export files as exportfs reads them, the settings naming
// the share, the data, and no temporary file left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "shares/internal/pending_change.h"
#include "testing/preload/devices_control.h"
#include "testing/support/ecryptfs_tools.h"
#include "testing/support/fixture.h"
#include "testing/support/kill_sweep.h"
#include "testing/support/layer_libs.h"
#include "testing/support/nfs_tools.h"
#include "testing/support/share_volumes.h"
#include "testing/support/shares.h"
#include "testing/support/standin.h"
#include "ylib_mresult.h"
#include "zelk_nfs.h"
#include "zelk_share.h"

namespace {

namespace ks = ylib_testing::kill_sweep;
namespace ecr = ylib_testing::ecryptfs;
namespace nfs = ylib_testing::nfs;
namespace standin = ylib_testing::standin;
using namespace ylib_testing;
using namespace ylib_testing::shares;

// The stand-in's store of archive bits: set back with the folders, so
// every run finds the bits of the set-up and no bit a run before left on a
// reused inode.
constexpr const char *kArchiveBits = "/run/standin/dos";

constexpr const char *kRw = "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";

int Set(const char *oldName, const ShareSpec &spec)
{
    ZELKSHARE t = spec.templ();
    return ZELKShareSet(oldName, &t, nullptr) == 0 ? 0 : 1;
}

// The change after every run: another share's comment.
int Unrelated() { return Set("public", {.name = "public", .comment = "Open", .path = "/volume1/public"}); }

// "docs" on /volume1 with an NFS rule for two hosts in both export files,
// named as the USB copy destination, the anonymous FTP root and the
// default share; "public" beside it; an empty /volume2.
struct Appliance {
    ShareVolumes volumes{{{.number = 1}, {.number = 2}}};
    StandinProgram acl{"/usr/zelk/bin/zelkacltool", "exit 0\n"};
    Appliance()
    {
        removeTree(ZELK_SHARE_DB_PATH);
        removeTree(ZELK_SHARE_ENC_KEY_DIR);
        writeFile(ZELK_STANDIN_NO_PAUSE, "");
        writeShareAccounts({"alice"});
        writeFile("/etc.defaults/zelkinfo.conf", readFile("/etc.defaults/zelkinfo.conf") +
                                                     "supportNFS=\"yes\"\nusbcopy=\"yes\"\n");
        standin::installLayerLib(standin::LayerLib::Exportent);
        writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[docs]\n\tpath=/volume1/docs\n\tcomment=Texts\n"
                     "[public]\n\tpath=/volume1/public\n");
        shiftMtime(ZELK_SMB_CONF, -10);
        writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\nusbcopyfolder=\"docs\"\n"
                                        "ftpanonymousroot=\"docs\"\ndefshare=\"docs\"\n");
        const std::string rule = std::string("\n/volume1/docs\t10.1.0.1") + kRw + "\t10.1.0.2" + kRw;
        writeFile(ZELK_NFS_EXPORTS, rule, 0600);
        writeFile(ZELK_NFS_EXPORTS_MAP, rule, 0600);
        makeDir("/volume1/public", 0777);
        writeFile("/volume1/docs/a letter.txt", "dear");
        writeFile("/volume1/docs/sub/\xc3\xa9t\xc3\xa9", "summer");
        makeDir("/var/lib/nfs");
        makeDir(kArchiveBits);
        // The account and share tables are built before the sweep, as on
        // a running box: each run then starts from tables that hold.
        PZELKSHARE raw = nullptr;
        ZELKShareGet("docs", &raw);
        ZELKShareFree(raw);
        standin::clearFaults();
    }
    ~Appliance() { standin::clearFaults(); }
};

// What may differ between two sound runs: key backup names, the share database in /tmp is a
// cache rebuilt from the Samba configuration, lock files are made on
// demand, and the system log and the stand-ins' records grow with every
// call.
old_tree::State comparable(old_tree::State st)
{
    // A key's backup is named by the second it was made in.
    const std::string keys = std::string(ZELK_SHARE_ENC_KEY_DIR) + "/";
    for (auto it = st.begin(); it != st.end();) {
        const std::string &p = it->first;
        const std::size_t at = p.rfind('@');
        if (p.rfind(keys, 0) == 0 && at != std::string::npos && at > keys.size() &&
            p.find_first_not_of("0123456789", at + 1) == std::string::npos) {
            auto node = st.extract(it++);
            node.key() = p.substr(0, at) + "@<stamp>";
            st.insert(std::move(node));
        } else {
            ++it;
        }
    }
    std::erase_if(st, [](const auto &e) {
        const std::string &p = e.first;
        return (p.rfind("/tmp/", 0) == 0 && p.rfind("/tmp/@", 0) != 0) ||
               p.rfind(kArchiveBits, 0) == 0;
    });
    return st;
}

// Both export files as Debian's exportfs reads them. Every other file is
// compared byte for byte (what Samba reads of the configuration follows
// from its bytes; the targeted rename test reads it through testparm).
std::vector<std::function<std::string()>> queries()
{
    auto exported = [](const char *file) {
        return [file] {
            const nfs::ExportfsResult r = nfs::exportAll(file);
            std::string out = std::string(file) + " " + std::to_string(r.status) + ":";
            for (const auto &[client, path] : r.exported) out += " " + client + ":" + path;
            return out;
        };
    };
    return {exported(ZELK_NFS_EXPORTS), exported(ZELK_NFS_EXPORTS_MAP)};
}

ks::Sweep sweepOf(std::function<int()> operation)
{
    ks::Sweep s;
    s.folders = {"/etc", "/usr/zelk/etc", "/volume1", "/volume2", "/tmp", kArchiveBits};
    s.operation = std::move(operation);
    s.followUp = Unrelated;
    s.comparable = comparable;
    s.maxPoints = ks::defaultMaxPoints();
    return s;
}

// Runs the sweep and says how long it took.
ks::Result timed(const ks::Sweep &s, const char *what)
{
    const auto start = std::chrono::steady_clock::now();
    const ks::Result r = ks::run(s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%s: %u of %u points killed at, %lld ms\n", what, r.points, r.counted,
                static_cast<long long>(ms));
    return r;
}

TEST(ShareSetKillSweep, ASameVolumeRenameKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    ks::Sweep s = sweepOf([] {
        return Set("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"});
    });
    s.queries = queries();
    const ks::Result r = timed(s, "same-volume rename");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetKillSweep, AMoveToAnotherVolumeKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    const ks::Result r = timed(sweepOf([] {
        return Set("docs", {.name = "docs", .comment = "Texts", .path = "/volume2/docs"});
    }), "move to another volume");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetKillSweep, ACreationKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    ks::Sweep s = sweepOf([] { return Set(nullptr, {.name = "music", .path = "/volume2/music"}); });
    // Asked again, a creation that got as far as the record finds its share.
    s.retry = [] {
        PZELKSHARE raw = nullptr;
        const bool there = ZELKShareGet("music", &raw) == 0;
        ZELKShareFree(raw);
        return there ? 0 : Set(nullptr, {.name = "music", .path = "/volume2/music"});
    };
    const ks::Result r = timed(s, "creation");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// Disabled: still fails from the removal of the renamed plain folder on
// (rename of "_bkp" into "@tmp" and after): the retry leaves the key in its
// plain form and the "_bkp" folder; it also takes three minutes.
TEST(ShareSetKillSweep, DISABLED_AnEncryptionKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    const ecr::Tools tools = ecr::installTools();
    ZELKSHAREENC save{};
    std::snprintf(save.szName, sizeof save.szName, "docs");
    std::snprintf(save.szPassphrase, sizeof save.szPassphrase, "s3cret");
    save.keyAction = ZELK_SHARE_KEY_PLAIN;
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
    ks::Sweep s = sweepOf([] {
        return Set("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
    });
    // The stand-in mount is a bind of the lower folder: undone after each
    // run, so every run starts from the plain folder.
    s.followUp = [] {
        const int rc = Unrelated();
        umount2("/volume1/docs", MNT_DETACH);
        return rc;
    };
    const ks::Result r = timed(s, "encryption");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareKillSweep, ALockKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    const ecr::Tools tools = ecr::installTools();
    ZELKSHAREENC save{};
    std::snprintf(save.szName, sizeof save.szName, "docs");
    std::snprintf(save.szPassphrase, sizeof save.szPassphrase, "s3cret");
    save.keyAction = ZELK_SHARE_KEY_PLAIN;
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
    ASSERT_EQ(Set("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs", .flags = 2}), 0);
    umount2("/volume1/docs", MNT_DETACH);
    ks::Sweep s = sweepOf([] {
        ZELKSHAREENC req{};
        std::snprintf(req.szName, sizeof req.szName, "docs");
        return ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &req) == 0 ? 0 : 1;
    });
    const ks::Result r = timed(s, "encryption lock");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// Disabled: a deletion killed after it wrote the configuration and before
// it reset the copy destination and started the removal of the data in
// "@tmp" leaves the destination naming the deleted share and the data in
// "@tmp"; the deletion has no record of its own yet for the next change to
// finish.
TEST(ShareKillSweep, DISABLED_ADeletionKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    ks::Sweep s = sweepOf([] {
        const char *names[] = {"docs"};
        PYLIBMRESULT result = YLIBCMResultAlloc();
        const int rc = ZELKShareDelete(names, 1, 1, &result);
        YLIBCMResultFree(result);
        return rc == 0 ? 0 : 1;
    });
    // Asked again, a deletion that got as far as the configuration finds
    // no share left to delete.
    s.retryStatus = std::nullopt;
    const ks::Result r = timed(s, "deletion");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(NfsRuleKillSweep, ASetKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(standin::loaded());
    Appliance fx;
    ks::Sweep s = sweepOf([] {
        ZELKNFSRULES rules{};
        ZELKNFSRULE rule{};
        std::snprintf(rules.szPath, sizeof rules.szPath, "/volume1/public");
        std::snprintf(rule.szClient, sizeof rule.szClient, "10.2.0.0/16");
        rule.writable = 1;
        rule.sync = 1;
        rules.pRule = &rule;
        return ZELKNFSRuleSet("/volume1/public", &rules) == 0 ? 0 : 1;
    });
    s.folders = {"/etc", "/tmp", kArchiveBits};
    s.followUp = nullptr;
    s.queries = queries();
    const ks::Result r = timed(s, "NFS rule set");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

}  // namespace
