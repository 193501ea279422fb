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

// The change as a child's status: 0, or 1 when it failed.
int SetStatus(const char *oldName, const ShareSpec &spec) { return setShare(oldName, spec) == 0 ? 0 : 1; }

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

TEST(ShareSetKillSweep, ASameVolumeRenameKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] {
        return SetStatus("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"});
    });
    s.queries = queries();
    const ylib_testing::Result r = timed(s, "same-volume rename");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetKillSweep, AMoveToAnotherVolumeKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = timed(sweepOf([] {
        return SetStatus("docs", {.name = "docs", .comment = "Texts", .path = "/volume2/docs"});
    }), "move to another volume");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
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

TEST(ShareSetKillSweep, AnEncryptionKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(SaveDocsKey());
    ylib_testing::Sweep s = sweepOf(Encrypt);
    s.followUp = UnrelatedUnmounted;
    const ylib_testing::Result r = timed(s, "encryption");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
    // A key tool or the key's copy killed alone fails the change: the key
    // file and its dated copy end in the form that checks a typed pass
    // phrase, as after an unbroken run.
    const ylib_testing::Result alone = timed(helpersAlone(s), "encryption, helpers alone");
    EXPECT_EQ(alone.differences, "");
    EXPECT_GT(alone.points, 0u);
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

// The decryption copies the plain view into "@tmp", stores the share plain
// and puts the copy in the encrypted folder's place. Wherever it is cut, the
// retry, or the next change of any share, ends it with every file whole
// at the share path alone, nothing in "@tmp" and the share stored plain.
// Cut before its record is in place it has changed nothing and left
// nothing to finish: there the user asks again before the other change.
TEST(ShareSetKillSweep, ADecryptionKilledAnywhereIsFinishedByItsRetryOrTheNextChange)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    const FileTree data = fileTree("/volume1/@docs@");
    ASSERT_EQ(data.size(), 3u);
    const auto whole = [&data] {
        EXPECT_EQ(fileTree("/volume1/docs"), data);
        EXPECT_NE(access("/volume1/@docs@", F_OK), 0);
        EXPECT_EQ(fileTree("/volume1/@tmp"), FileTree{});
        EXPECT_EQ(flagsOf("docs") & 0xF, 0u);
        return std::string();
    };
    // The retry finishes the killed decryption as the first step of a share
    // change, the step another share's change starts with too: that one is
    // swept at four points of each kind (the first and the last among them),
    // which keeps the suite's time.
    // A helper killed alone (umount, its tool, a copy) fails the
    // decryption, which keeps its record: the retry puts the copy in place.
    struct Case {
        const char *what;
        std::function<int()> retry;
        unsigned maxPoints;
        bool helpersAlone = false;
    } cases[] = {
        {"decryption", [] { return Unmounted(Decrypt()); }, 0},
        {"decryption finished by another change",
         [] {
             if (access(zelk::share::set::kPendingChangeFile, F_OK) != 0 && Decrypt() != 0) return 1;
             return Unmounted(changePublicComment());
         },
         4},
        {"decryption, helpers killed alone", [] { return Unmounted(Decrypt()); }, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ylib_testing::Sweep s = sweepOf([] { return MountDocs() != 0 ? 1 : Decrypt(); });
        if (c.helpersAlone) s = helpersAlone(std::move(s));
        s.retry = c.retry;
        if (c.maxPoints != 0) s.maxPoints = c.maxPoints;  // the build may lower it
        s.followUp = nullptr;
        s.queries = {whole};
        const ylib_testing::Result r = timed(s, c.what);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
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

// What a change's success is as a child's status: Plain() for a kill
// sweep, ylib_testing::reported for a fault sweep (which reads the error
// state too: each change starts with none).
using AsStatus = int (*)(bool);
int Plain(bool ok) { return ok ? 0 : 1; }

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

TEST(ShareKillSweep, ALockKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    const ylib_testing::Result r = timed(sweepOf([] { return LockDocs(Plain); }), "encryption lock");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The unlock makes the mount point, mounts and stores the share unlocked.
TEST(ShareKillSweep, AnUnlockKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    ZELKSHAREENC lock{};
    std::snprintf(lock.szName, sizeof lock.szName, "docs");
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &lock), 0);
    ylib_testing::Sweep s = sweepOf([] { return UnlockDocs(Plain); });
    s.followUp = UnrelatedUnmounted;
    const ylib_testing::Result r = timed(s, "encryption unlock");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The deletion of docs with its data, as both sweeps run it. Asked again,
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

TEST(NfsRuleKillSweep, ASetKilledAnywhereIsFinishedByItsRetry)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] {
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
    const ylib_testing::Result r = timed(s, "NFS rule set");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}


// ---- The same changes with one write, sync or rename of their own failing ----

// The change's result as the fault sweep reads it: 0, 1 with the error
// state set, or the sweep's mark of a failure without it.
int Reported(const char *oldName, const ShareSpec &spec)
{
    YLIBCErrorSetCode(0);
    return ylib_testing::reported(setShare(oldName, spec) == 0);
}

// The kill sweep's set-up of each change, its operation reporting as the
// fault sweep reads it, swept at the first, middle and last point of each
// kind (or fewer): every point is a whole change, its retry and the next
// change, some seconds each.
ylib_testing::Result faultTimed(ylib_testing::Sweep s, const char *what, unsigned points = 3)
{
    s.maxPoints = std::min(s.maxPoints == 0 ? points : s.maxPoints, points);
    std::printf("%s:\n", what);
    return ylib_testing::runFaultSweepTimed(s);
}

TEST(ShareSetFaultSweep, ASameVolumeRenameWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] {
        return Reported("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/papers"});
    });
    s.queries = queries();
    const ylib_testing::Result r = faultTimed(s, "same-volume rename");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetFaultSweep, AMoveToAnotherVolumeWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = faultTimed(sweepOf([] {
        return Reported("docs", {.name = "docs", .comment = "Texts", .path = "/volume2/docs"});
    }), "move to another volume");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetFaultSweep, ACreationWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    ylib_testing::Sweep s = sweepOf([] { return Reported(nullptr, {.name = "music", .path = "/volume2/music"}); });
    s.retry = CreateMusicUnlessThere;
    const ylib_testing::Result r = faultTimed(s, "creation", 2);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareSetFaultSweep, AnEncryptionWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(SaveDocsKey());
    ylib_testing::Sweep s = sweepOf([] {
        return Reported("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
    });
    s.retry = Encrypt;
    s.followUp = UnrelatedUnmounted;
    const ylib_testing::Result r = faultTimed(s, "encryption");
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
        return Reported("docs", {.name = "papers", .comment = "Texts", .path = "/volume1/docs", .flags = 2});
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

TEST(ShareSetFaultSweep, ADecryptionWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    ylib_testing::Sweep s = sweepOf([] {
        if (MountDocs() != 0) return 1;
        return Reported("docs", {.name = "docs", .comment = "Texts", .path = "/volume1/docs"});
    });
    s.retry = [] { return Unmounted(Decrypt()); };
    s.followUp = [] { return Unmounted(changePublicComment()); };
    const ylib_testing::Result r = faultTimed(s, "decryption");
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(ShareFaultSweep, ALockOrUnlockWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    ASSERT_TRUE(EncryptDocs());
    ylib_testing::Sweep lock = sweepOf([] { return LockDocs(ylib_testing::reported); });
    lock.retry = [] { return LockDocs(Plain); };
    const ylib_testing::Result locked = faultTimed(lock, "encryption lock", 2);
    EXPECT_EQ(locked.differences, "");
    EXPECT_GT(locked.points, 0u);

    ASSERT_EQ(LockDocs(Plain), 0);
    ylib_testing::Sweep unlock = sweepOf([] { return UnlockDocs(ylib_testing::reported); });
    unlock.retry = [] { return UnlockDocs(Plain); };
    unlock.followUp = UnrelatedUnmounted;
    const ylib_testing::Result unlocked = faultTimed(unlock, "encryption unlock", 2);
    EXPECT_EQ(unlocked.differences, "");
    EXPECT_GT(unlocked.points, 0u);
}

TEST(ShareFaultSweep, ADeletionWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    ASSERT_TRUE(ylib_testing::loaded());
    DocsAppliance fx;
    const ylib_testing::Result r = faultTimed(deletionSweep(ylib_testing::reported), "deletion", 2);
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
    } cases[] = {
        {"rename, the share folder's own rename", false,
         {.call = "rename", .device = "/volume1/docs", .error = EIO}},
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
        }
        EXPECT_NE(access(zelk::share::set::kPendingChangeFile, F_OK), 0);
    }
}

}  // namespace
