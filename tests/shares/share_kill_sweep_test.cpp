// The share changes that replace more than one file or move a folder,
// killed at each of their file replacements, folder creations, owner
// changes and program starts, asked again, followed by a change of another
// share, and compared with an unbroken run: the share database as Samba
// reads it, both export files as exportfs reads them, the settings naming
// the share, the data, and no temporary file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "shares/internal/pending_change.h"
#include "testing/preload/control.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/ecryptfs_tools.h"
#include "testing/support/standins/nfs_tools.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "ylib_mresult.h"
#include "zelk_nfs.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

// The stand-in's store of archive bits: set back with the folders, so
// every run finds the bits of the set-up and no bit a run before left on a
// reused inode.
constexpr const char *kArchiveBits = ZELK_STANDIN_DOS;

// What a change's success is as a child's status: Plain() for a kill
// sweep, ylib_testing::reported for a fault sweep (which reads the error
// state too: each change starts with none).
using AsStatus = int (*)(bool);
int Plain(bool ok) { return ok ? 0 : 1; }

int Set(AsStatus as, const char *oldName, const ShareSpec &spec)
{
    YLIBCErrorSetCode(0);
    return as(setShare(oldName, spec) == 0);
}

// The change as a child's status: 0, or 1 when it failed.
int SetStatus(const char *oldName, const ShareSpec &spec) { return Set(Plain, oldName, spec); }

// docs' key file in the plain form of the pass phrase "s3cret"; false
// when it could not be saved.
bool SaveDocsKey()
{
    ZELKSHAREENC save{};
    std::snprintf(save.szName, sizeof save.szName, "docs");
    std::snprintf(save.szPassphrase, sizeof save.szPassphrase, "s3cret");
    save.keyAction = ZELK_SHARE_KEY_PLAIN;
    return ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save) == 0;
}

int Encrypt() { return SetStatus("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs", .flags = 2}); }

// The stand-in mount is a bind of the lower folder: undone after each run,
// so every run starts from the folders as they were set up.
int UnrelatedUnmounted()
{
    const int rc = changePublicComment();
    umount2("/volume1/docs", MNT_DETACH);
    return rc;
}

// docs encrypted with that key (the key file left in the form that checks
// a typed pass phrase) and stored unlocked; the stand-in's mount undone.
bool EncryptDocs()
{
    if (!SaveDocsKey() || Encrypt() != 0) return false;
    umount2("/volume1/docs", MNT_DETACH);
    return true;
}

// What may differ between two sound runs: key backup names, the share database in /tmp is a
// cache rebuilt from the Samba configuration, lock files are made on
// demand, and the system log and the stand-ins' records grow with every
// call.
ylib_testing::State comparable(ylib_testing::State st)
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
            const ylib_testing::ExportfsResult r = ylib_testing::exportAll(file);
            std::string out = std::string(file) + " " + std::to_string(r.status) + ":";
            for (const auto &[client, path] : r.exported) out += " " + client + ":" + path;
            return out;
        };
    };
    return {exported(ZELK_NFS_EXPORTS), exported(ZELK_NFS_EXPORTS_MAP)};
}

ylib_testing::Sweep sweepOf(std::function<int()> operation)
{
    ylib_testing::Sweep s;
    s.folders = {"/etc", "/usr/zelk/etc", "/volume1", "/volume2", "/tmp", kArchiveBits};
    s.operation = std::move(operation);
    s.followUp = changePublicComment;
    s.comparable = comparable;
    s.maxPoints = ylib_testing::defaultMaxPoints();
    return s;
}

// A helper killed alone, as one that crashed (umount, cp, a key tool, a
// script's own programs): at every program start, whoever starts it, and
// at the helpers' own renames and owner changes. The change goes on.
ylib_testing::Sweep helpersAlone(ylib_testing::Sweep s)
{
    s.kill = ylib_testing::Kill::helperAlone;
    s.kinds = {{.call = "rename"}, {.call = "chown"}, {.call = "start"}};
    return s;
}

// Runs the sweep and says how long it took.
ylib_testing::Result timed(const ylib_testing::Sweep &s, const char *what)
{
    const auto start = std::chrono::steady_clock::now();
    const ylib_testing::Result r = ylib_testing::runSweep(s);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%s: %u of %u points killed at, %lld ms\n", what, r.points, r.counted,
                static_cast<long long>(ms));
    return r;
}

// A fault sweep of a change, swept at the first, middle and last point of each
// kind (or fewer): every point is a whole change, its retry and the next
// change, some seconds each.
ylib_testing::Result faultTimed(ylib_testing::Sweep s, const char *what, unsigned points = 3)
{
    s.maxPoints = std::min(s.maxPoints == 0 ? points : s.maxPoints, points);
    std::printf("%s:\n", what);
    return ylib_testing::runFaultSweepTimed(s);
}

// Asked again, a creation that got as far as the record finds its share.
int CreateMusicUnlessThere()
{
    PZELKSHARE raw = nullptr;
    const bool there = ZELKShareGet("music", &raw) == 0;
    ZELKShareFree(raw);
    return there ? 0 : SetStatus(nullptr, {.name = "music", .path = "/volume2/music"});
}

TEST(ShareSetKillSweep, ACreationKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] { return SetStatus(nullptr, {.name = "music", .path = "/volume2/music"}); });
    s.retry = CreateMusicUnlessThere;
    const ylib_testing::Result r = timed(s, "creation");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// docs decrypted: its plain view (the stand-in's bind of the lower
// folder) mounted as an unlock leaves it, then the change to plain.
int MountDocs()
{
    return mount("/volume1/@docs@", "/volume1/docs", nullptr, MS_BIND, nullptr) == 0 ? 0 : 1;
}
int Decrypt() { return SetStatus("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs"}); }
int Unmounted(int rc)
{
    umount2("/volume1/docs", MNT_DETACH);
    return rc;
}

int LockDocs(AsStatus as)
{
    ZELKSHAREENC req{};
    std::snprintf(req.szName, sizeof req.szName, "docs");
    YLIBCErrorSetCode(0);
    return as(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &req) == 0);
}

int UnlockDocs(AsStatus as)
{
    ZELKSHAREENC req{};
    std::snprintf(req.szName, sizeof req.szName, "docs");
    std::snprintf(req.szPassphrase, sizeof req.szPassphrase, "s3cret");
    req.keyAction = ZELK_SHARE_KEY_HASHED;
    YLIBCErrorSetCode(0);
    return as(ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &req) == 0);
}

// What docs is before a change: as set up, with its key file saved,
// encrypted (and unlocked), or encrypted and locked.
enum class Docs { plain, keySaved, encrypted, locked };

// A share change as both sweeps run it: killed anywhere (the retry, or
// the next change, finishes it) and with any write, sync or rename of its
// own failing (it fails with its error or is whole; the retry and the
// next change end as an unbroken run).
struct SweptChange {
    const char *name;
    Docs start;
    // The sweep, its operation reporting through `as`; the retry and the
    // follow-up report plainly.
    ylib_testing::Sweep (*sweep)(AsStatus as);
    // How the kill sweep runs it otherwise (the decryption: its retry
    // alone must end it whole); may be empty.
    void (*killed)(ylib_testing::Sweep &s) = nullptr;
    // The kill sweep runs again with each helper killed alone.
    bool helpersAlone = false;
    unsigned faultPoints = 3;
};

void PrintTo(const SweptChange &c, std::ostream *out) { *out << c.name; }

// The plain view of decrypted docs: every file of the encrypted folder's
// data whole at the share path alone, nothing in "@tmp", the share stored
// plain.
std::function<std::string()> decryptedWhole()
{
    const FileTree data = fileTree("/volume1/@docs@");
    EXPECT_EQ(data.size(), 3u);
    return [data] {
        EXPECT_EQ(fileTree("/volume1/docs"), data);
        EXPECT_NE(access("/volume1/@docs@", F_OK), 0);
        EXPECT_EQ(fileTree("/volume1/@tmp"), FileTree{});
        EXPECT_EQ(flagsOf("docs") & 0xF, 0u);
        return std::string();
    };
}

const SweptChange kShareChanges[] = {
    {"SameVolumeRename", Docs::plain,
     [](AsStatus as) {
         ylib_testing::Sweep s = sweepOf([as] {
             return Set(as, "docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"});
         });
         s.queries = queries();
         return s;
     }},
    {"MoveToAnotherVolume", Docs::plain,
     [](AsStatus as) {
         return sweepOf([as] {
             return Set(as, "docs", {.name = "docs", .comment = "Texts", .path = "/volume2/docs"});
         });
     }},
    // A key tool or the key's copy killed alone fails the change: the key
    // file and its dated copy end in the form that checks a typed pass
    // phrase, as after an unbroken run.
    {"Encryption", Docs::keySaved,
     [](AsStatus as) {
         ylib_testing::Sweep s = sweepOf([as] {
             return Set(as, "docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
         });
         s.retry = Encrypt;
         s.followUp = UnrelatedUnmounted;
         return s;
     },
     nullptr, true},
    // The decryption copies the plain view into "@tmp", stores the share
    // plain and puts the copy in the encrypted folder's place. Killed, its
    // retry alone ends it whole (no follow-up finishes it for the retry).
    // A helper killed alone (umount, its tool, a copy) fails the
    // decryption, which keeps its record: the retry puts the copy in place.
    {"Decryption", Docs::encrypted,
     [](AsStatus as) {
         ylib_testing::Sweep s = sweepOf([as] {
             if (MountDocs() != 0) return 1;
             return Set(as, "docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs"});
         });
         s.retry = [] { return Unmounted(Decrypt()); };
         s.followUp = [] { return Unmounted(changePublicComment()); };
         return s;
     },
     [](ylib_testing::Sweep &s) {
         s.followUp = nullptr;
         s.queries = {decryptedWhole()};
     },
     true},
    {"EncryptionLock", Docs::encrypted,
     [](AsStatus as) {
         ylib_testing::Sweep s = sweepOf([as] { return LockDocs(as); });
         s.retry = [] { return LockDocs(Plain); };
         return s;
     },
     nullptr, false, 2},
    // The unlock makes the mount point, mounts and stores the share unlocked.
    {"EncryptionUnlock", Docs::locked,
     [](AsStatus as) {
         ylib_testing::Sweep s = sweepOf([as] { return UnlockDocs(as); });
         s.retry = [] { return UnlockDocs(Plain); };
         s.followUp = UnrelatedUnmounted;
         return s;
     },
     nullptr, false, 2},
};

// docs as the change starts from it, in an appliance of its own, with the
// encryption's tools where it needs them.
class ShareChangeSweep : public testing::TestWithParam<SweptChange> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ylib_testing::loaded());
        const Docs start = GetParam().start;
        if (start == Docs::plain) return;
        tools_.emplace(ylib_testing::installEcryptfsTools());
        if (start == Docs::keySaved) {
            ASSERT_TRUE(SaveDocsKey());
            return;
        }
        ASSERT_TRUE(EncryptDocs());
        if (start == Docs::locked) {
            ASSERT_EQ(LockDocs(Plain), 0);
        }
    }

private:
    DocsAppliance fx_;
    std::optional<ylib_testing::Tools> tools_;
};

TEST_P(ShareChangeSweep, KilledAnywhereIsFinishedByItsRetry)
{
    const SweptChange &c = GetParam();
    ylib_testing::Sweep s = c.sweep(Plain);
    if (c.killed != nullptr) c.killed(s);
    const ylib_testing::Result r = timed(s, c.name);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
    if (!c.helpersAlone) return;
    const ylib_testing::Result alone = timed(helpersAlone(s), "helpers killed alone");
    EXPECT_EQ(alone.differences, "");
    EXPECT_GT(alone.points, 0u);
}

TEST_P(ShareChangeSweep, WithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    const SweptChange &c = GetParam();
    const ylib_testing::Result r = faultTimed(c.sweep(ylib_testing::reported), c.name, c.faultPoints);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ShareChangeSweep, testing::ValuesIn(kShareChanges),
                         [](const testing::TestParamInfo<SweptChange> &info) {
                             return std::string(info.param.name);
                         });

// A decryption killed anywhere is finished by the next change of any share
// too, as by its retry (the table's "Decryption"): it ends with every file
// whole at the share path alone, nothing in "@tmp" and the share stored
// plain. Cut before its record is in place it has changed nothing and left
// nothing to finish: there the user asks again before the other change.
// That change starts with the step the retry finishes it with: swept at
// four points of each kind (the first and the last among them), which
// keeps the suite's time.
TEST(ShareSetKillSweep, ADecryptionKilledAnywhereIsFinishedByTheNextChange)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    ylib_testing::Sweep s = sweepOf([] { return MountDocs() != 0 ? 1 : Decrypt(); });
    s.retry = [] {
        if (access(zelk::share::set::kPendingChangeFile, F_OK) != 0 && Decrypt() != 0) return 1;
        return Unmounted(changePublicComment());
    };
    s.maxPoints = 4;  // the build may lower it
    s.followUp = nullptr;
    s.queries = {decryptedWhole()};
    const ylib_testing::Result r = timed(s, "decryption finished by another change");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// After a power cut the plain view is gone and the share path an empty
// folder: a decryption asked then (or finishing one cut before its copy
// was whole) copies nothing, refuses, and the encrypted folder keeps the
// data.
TEST(ShareSetKillSweep, ADecryptionWithoutItsPlainViewMountedRefusesAndKeepsTheData)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    const FileTree data = fileTree("/volume1/@docs@");
    YLIBCErrorSetCode(0);
    EXPECT_EQ(Decrypt(), 1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_COPY);
    EXPECT_EQ(fileTree("/volume1/@docs@"), data);
    EXPECT_EQ(flagsOf("docs") & 0xF, 2u);
    ASSERT_EQ(MountDocs(), 0);
    EXPECT_EQ(Unmounted(Decrypt()), 0);
    EXPECT_EQ(fileTree("/volume1/docs"), data);
}

// A decryption whose copy cannot be put in place once the encrypted folder
// is cleaned up and the share path touched keeps that copy, its only one,
// whole in "@tmp" and its record; asked again, or at the next share change,
// it ends with every file whole at the share path and nothing in "@tmp".
TEST(ShareSetKillSweep, ADecryptionWhosePutInPlaceFailsKeepsItsCopyForTheRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    struct Case {
        const char *what;
        ylib_testing::Fault fault;
        std::function<int()> retry;
    } cases[] = {
        {"move into place fails, asked again",
         {.call = "rename", .device = "docs", .error = EIO},
         [] { return Unmounted(Decrypt()); }},
        {"share path's removal cut half-way, another change",
         {.call = "unlink", .device = "a letter.txt", .error = EACCES},
         [] { return Unmounted(changePublicComment()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocsAppliance fx;
        const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
        ASSERT_TRUE(EncryptDocs());
        const FileTree data = fileTree("/volume1/@docs@");
        ASSERT_EQ(MountDocs(), 0);
        ylib_testing::addFault(c.fault);
        EXPECT_EQ(Unmounted(Decrypt()), 1);
        EXPECT_GE(ylib_testing::faultCalls(0), 1u);
        ylib_testing::clearFaults();
        EXPECT_EQ(fileTree("/volume1/@tmp/docs/docs"), data);
        EXPECT_EQ(access(zelk::share::set::kPendingChangeFile, F_OK), 0);

        EXPECT_EQ(c.retry(), 0);
        EXPECT_EQ(fileTree("/volume1/docs"), data);
        EXPECT_NE(access("/volume1/@docs@", F_OK), 0);
        EXPECT_EQ(fileTree("/volume1/@tmp"), FileTree{});
        EXPECT_EQ(flagsOf("docs") & 0xF, 0u);
        EXPECT_NE(access(zelk::share::set::kPendingChangeFile, F_OK), 0);
    }
}
int DeleteDocs(AsStatus as)
{
    const char *names[] = {"docs"};
    PYLIBMRESULT result = YLIBCMResultAlloc();
    YLIBCErrorSetCode(0);
    const int rc = ZELKShareDelete(names, 1, 1, &result);
    YLIBCMResultFree(result);
    return as(rc == 0);
}

// The removal goes on in the background after the deletion returned,
// and a run's programs are stopped when its own process ends: each run
// waits for the removal it started, if any, so what is compared is what
// the removal leaves.
std::function<int()> removed(std::function<int()> change)
{
    return [change] {
        const int rc = change();
        return ylib_testing::runProgramsEnded(std::chrono::seconds(20)) ? rc : 125;
    };
}

// a deletion that got as far as the configuration finds the share gone and
// finishes the deletion recorded: it succeeds, at every point (the default
// retry status).
ylib_testing::Sweep deletionSweep(AsStatus as)
{
    ylib_testing::Sweep s = sweepOf(removed([as] { return DeleteDocs(as); }));
    s.retry = removed([] { return DeleteDocs(Plain); });
    s.followUp = removed(changePublicComment);
    return s;
}

// The deletion moves the data into "@tmp", writes the configuration,
// resets the copy destination and starts the removal of the data.
TEST(ShareKillSweep, ADeletionKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = deletionSweep(Plain);
    // Its one program start is that removal: cut there (or later, inside
    // it), the data stays in "@tmp" under its time suffix, as a background
    // removal stopped by a power cut leaves it, until the volume's "@tmp" is
    // next cleared. Every point before it ends as the unbroken run.
    s.kinds = {{.call = "rename"}, {.call = "mkdir"}, {.call = "chown"}};
    const ylib_testing::Result r = timed(s, "deletion");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The rules of "/volume1/public" set: the export rules and their map.
int setNfsRule(AsStatus as)
{
    ZELKNFSRULES rules{};
    ZELKNFSRULE rule{};
    std::snprintf(rules.szPath, sizeof rules.szPath, "/volume1/public");
    std::snprintf(rule.szClient, sizeof rule.szClient, "10.2.0.0/16");
    rule.writable = 1;
    rule.sync = 1;
    rules.pRule = &rule;
    YLIBCErrorSetCode(0);
    return as(ZELKNFSRuleSet("/volume1/public", &rules) == 0);
}

ylib_testing::Sweep nfsRuleSweep(AsStatus as)
{
    ylib_testing::Sweep s = sweepOf([as] { return setNfsRule(as); });
    s.retry = [] { return setNfsRule(Plain); };
    s.folders = {"/etc", "/tmp", kArchiveBits};
    s.followUp = nullptr;
    s.queries = queries();
    return s;
}

TEST(NfsRuleKillSweep, ASetKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = timed(nfsRuleSweep(Plain), "NFS rule set");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetFaultSweep, ACreationWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] { return Set(ylib_testing::reported, nullptr, {.name = "music", .path = "/volume2/music"}); });
    s.retry = CreateMusicUnlessThere;
    const ylib_testing::Result r = faultTimed(s, "creation", 2);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// An unlocked encrypted share renamed where its folder stays: its key is
// rewrapped under the new name's pass phrase and takes the new name.
TEST(ShareSetFaultSweep, AnEncryptedShareRenamedWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    ylib_testing::Sweep s = sweepOf([] {
        return Set(ylib_testing::reported, "docs", {.name = "papers", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
    });
    s.retry = [] {
        return SetStatus("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
    };
    s.followUp = UnrelatedUnmounted;
    const ylib_testing::Result r = faultTimed(s, "encrypted share rename", 2);
    EXPECT_FALSE(tools.rewrap.calls().empty());
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareFaultSweep, ADeletionWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = faultTimed(deletionSweep(ylib_testing::reported), "deletion", 2);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// A write, sync or rename of either export file failing: the rules are set
// in both, or the set fails with its error and its retry sets them.
TEST(NfsRuleFaultSweep, ASetWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = faultTimed(nfsRuleSweep(ylib_testing::reported), "NFS rule set", 2);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The faults that were once reported as success or kept for good, each
// at its own call: the change fails with its error, and the retry ends it
// whole (a rename: data, configuration, both export files and the
// settings naming papers; a decryption: the data plain at the share path,
// nothing in "@tmp", the share stored plain) with no record left.
TEST(ShareSetFaults, ANamedFaultFailsTheChangeAndTheRetryEndsItWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    const auto renamed = [] {
        EXPECT_FALSE(access("/volume1/docs", F_OK) == 0);
        EXPECT_EQ(fileTree("/volume1/papers").size(), 3u);
        EXPECT_EQ(sambaPaths()["papers"], "/volume1/papers");
        for (const char *file : {ZELK_NFS_EXPORTS, ZELK_NFS_EXPORTS_MAP})
            for (const auto &[client, path] : ylib_testing::exportAll(file).exported)
                EXPECT_EQ(path, "/volume1/papers") << file;
        EXPECT_EQ(infoOrAbsent("defshare"), "papers");
        EXPECT_EQ(infoOrAbsent("ftpanonymousroot"), "papers");
    };
    const auto decrypted = [] {
        EXPECT_EQ(fileTree("/volume1/docs").size(), 3u);
        EXPECT_NE(access("/volume1/@docs@", F_OK), 0);
        EXPECT_EQ(fileTree("/volume1/@tmp"), FileTree{});
        EXPECT_EQ(flagsOf("docs") & 0xF, 0u);
    };
    const auto rename = [] {
        return SetStatus("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"});
    };
    struct Case {
        const char *what;
        bool decryption;
        ylib_testing::Fault fault;
        bool mapped = false;  // the board keeps every share in the share map
    } cases[] = {
        {"rename, the share folder's own rename", false,
         {.call = "rename", .device = "/volume1/docs", .error = EIO}},
        {"rename, the new name's section added to the share map", false,
         {.call = "write", .device = ZELK_SHARE_MAP_FILE, .error = ENOSPC}, true},
        {"rename, the second sync of \"/etc\"", false,
         {.call = "fsync", .device = "/etc", .nth = 2, .error = EIO}},
        {"decryption, the lower folder back at the share path", true,
         {.call = "rename", .device = "/volume1/@docs@", .error = EIO}},
        {"decryption, its record's sync", true,
         {.call = "fsync", .device = zelk::share::set::kPendingChangeDir, .error = EIO}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocsAppliance fx;
        const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
        if (c.decryption) {
            ASSERT_TRUE(EncryptDocs());
            ASSERT_EQ(MountDocs(), 0);
        }
        if (c.mapped) {
            ylib_testing::addBiosDevice();
            ylib_testing::setBiosShareMap(1);
        }
        ylib_testing::addFault(c.fault);
        YLIBCErrorSetCode(0);
        // A decryption that failed before it changed anything leaves the
        // plain view mounted, as it found it.
        const int failed = c.decryption ? Decrypt() : rename();
        EXPECT_NE(YLIBCErrorGetCode(), 0);
        EXPECT_GE(ylib_testing::faultCalls(0), 1u);
        ylib_testing::clearFaults();
        EXPECT_EQ(failed, 1);
        if (c.decryption) {
            EXPECT_EQ(Unmounted(Decrypt()), 0);
            decrypted();
        } else {
            EXPECT_EQ(rename(), 0);
            renamed();
            if (c.mapped) {
                const std::string map = readFile(ZELK_SHARE_MAP_FILE);
                EXPECT_NE(map.find("[papers]\n"), std::string::npos) << map;
                EXPECT_EQ(map.find("[docs]"), std::string::npos) << map;
            }
        }
        EXPECT_NE(access(zelk::share::set::kPendingChangeFile, F_OK), 0);
    }
}

}  // namespace