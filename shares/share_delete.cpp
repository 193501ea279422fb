#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/error_keep.h"
#include "core/internal/first_failure.h"
#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "core/internal/plugin_run.h"
#include "core/internal/spawn.h"
#include "shares/internal/pending_change.h"
#include "shares/internal/share_delete_plugin.h"
#include "shares/internal/share_set_steps.h"
#include "shares/internal/share_set_batch.h"
#include "shares/internal/time_machine_target.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_mresult.h"
#include "ylib_unicode.h"
#include "zelk_afputil.h"
#include "zelk_backup.h"
#include "zelk_external_disk.h"
#include "zelk_index.h"
#include "zelk_nfs.h"
#include "zelk_service.h"
#include "zelk_share.h"
#include "zelk_usbcopy.h"

// Problems that leave the batch going are logged at warning level.
#define SHARE_DELETE_WARN(fmt, ...) \
    syslog(LOG_WARNING, "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

using zelk::share::ShareBlock;
using zelk::share::del::SHARE_DELETE_PLUGIN_DATA;
using zelk::share::set::PendingDeletion;

constexpr int kPending = YLIB_ERR_COMMAND;  // 0x2A00: not done (yet)
constexpr int kDestFolderSize = 492;
// The file-system kinds of the mounts a share may hold that are undone
// before it goes: CIFS, ISO 9660 and UDF.
constexpr unsigned kIsoRemoteMask = 0x1A0;

// One name of the batch: its record, or a substitute of that name with an
// empty path for a name that is no share (the plug-ins still see it).
struct Item {
    ShareBlock found;
    std::string name;
    ZELKSHARE substitute{};
    const ZELKSHARE *record = nullptr;  // found, substitute, or nullptr for a missing name
};

// A share of a killed batch that the batch now running finishes: still
// stored (it is deleted as recorded), or gone from the configuration (what
// came after the configuration was written is left: the copy destinations
// and the removal of its data).
struct Left {
    ShareBlock found;
    zelk::share::set::ShareFields recorded;
    bool cleanData = false;
};

// The copy-button destinations of the kinds this board has ("" without).
struct Destinations {
    std::string usb, sd;
    bool usbDeleted = false, sdDeleted = false;

    void Deleted(const char *szName)
    {
        if (!sd.empty() && sd == szName)
            sdDeleted = true;
        if (!usb.empty() && usb == szName)
            usbDeleted = true;
    }
};

// The data that the deleted shares left in "@tmp": one run of rm removes it
// all once the batch is done.
struct Removal {
    std::vector<std::string> argv{"/bin/rm", "-rf"};

    void Add(std::string path) { argv.push_back(std::move(path)); }
    bool Any() const { return argv.size() > 2; }
};

// The settings of "/etc/zelkinfo.conf" that may name a deleted share, read
// once for the batch (a batch of 100 read the file twice per share): each
// deleted share is compared with them, and what the batch clears is known
// cleared.
struct NamedSettings {
    static constexpr int kUnread = -2;
    // Only a share they may name is followed in the Time Machine settings.
    zelk::share::TimeMachineTarget timeMachine;
    int ftpRoot = kUnread;  // else as YLIBCFileGetKeyValue
    std::string ftpRootShare;

    bool FtpRootNames(const char *szName)
    {
        if (ftpRoot == kUnread) {
            char root[kDestFolderSize] = "";
            ftpRoot = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "ftpanonymousroot", root, sizeof root, 0);
            ftpRootShare = ftpRoot > 0 ? root : "";
        }
        return ftpRoot > 0 && YLIBCUnicodeUTF8StrCaseCmp(ftpRootShare.c_str(), szName) == 0;
    }
};

// One deletion run under the lock, as its steps see it: the names it
// deletes, one result each, and what the deletions gather on the way for
// the steps after them. Finishing a killed batch alone is a run without
// names of its own.
struct Run {
    // results: the batch's codes, as many as items.
    Run(std::vector<Item> &items, std::span<int> results, bool cleanData)
        : items(items), results(results), cleanData(cleanData)
    {
    }

    std::vector<Item> &items;
    const std::span<int> results;  // one per item
    const bool cleanData;
    bool nfs = false;
    bool mapExists = false;
    Destinations dest;
    NamedSettings named;
    Removal removal;
    bool dump = false;  // a record went: the configuration is written anew
    int deleted = 0;
    // A follow-up of the deletions failed (its error kept), which the
    // caller reports as a plug-in's failure; the record stays for the
    // retry to do it again.
    ylib::FirstFailure followUp;
};

bool Plain(const ZELKSHARE &share) { return (share.flags & ZELKSHARE_FLAG_ENC_MASK) == 0; }

bool StartsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The plug-ins around the batch; their failures never change what the
// deletion reports.
class Plugins {
public:
    bool Init(const int *results, const std::vector<const ZELKSHARE *> &records, int cleanData)
    {
        if (results == nullptr || records.empty()) {
            const ylib::ErrorStateKeeper keep;
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return false;
        }
        batch_ = SHARE_DELETE_PLUGIN_DATA{results, 0, static_cast<int>(records.size()),
                                          records.data(), cleanData};
        if (!run_.Init("share", "share_delete")) {
            YLOG_ERR("Fail to do plugin init[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return false;
        }
        return true;
    }
    void Pre()
    {
        if (!Run(ZELK_PLUGIN_ACTION_PRE))
            YLOG_ERR("Fail to execute share plugin (PRE)");
    }
    void Post(int result)
    {
        batch_.result = result;
        if (!Run(ZELK_PLUGIN_ACTION_POST))
            YLOG_ERR("Fail to execute share plugin (POST)");
        if (!run_.Exit())
            YLOG_ERR("Fail to do plugin exit[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }

private:
    bool Run(int type)
    {
        return run_.Action(type, [this](PLUGIN_COMMON_DATA *ctx) {
            return zelk::share::del::ShareDeletePluginArgsSet(ctx, batch_);
        });
    }

    SHARE_DELETE_PLUGIN_DATA batch_{};
    ylib::plugin::ScopedRun run_;
};

// "smb" held exclusive while it lives; the release's failure is reported
// by Release(), which the normal path calls.
class SmbExclusive {
public:
    bool Take() { return held_ = YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) == 0; }
    bool Release()
    {
        if (!held_)
            return true;
        held_ = false;
        return YLIBCFileUnlock(YLIB_LOCK_SMB) == 0;
    }
    ~SmbExclusive()
    {
        const ylib::ErrorStateKeeper keep;
        Release();
    }

private:
    bool held_ = false;
};

// Starts a program that nobody waits for: streams on /dev/null, its own
// session, none of our descriptors (so no lock file), PATH only. false
// with errno set when it could not be started.
bool StartDetached(std::vector<std::string> argv)
{
    const ylib::spawn::Result r = ylib::spawn::RunDetached(std::move(argv));
    errno = r.error;
    return r.Started();
}

// Every name looked up under "smb" shared. -1 when the database
// could not be read at all; else the number of shares found.
int LookUp(const char *const *rgszName, std::vector<Item> &items, int *results)
{
    int found = 0, named = 0;
    const int rc = zelk::share::WithSharedShareDb([&](PZELKSHAREDB db) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            Item &item = items[i];
            const char *name = rgszName[i];
            if (name == nullptr || *name == '\0') {
                results[i] = YLIB_ERR_BAD_PARAM;
                continue;
            }
            ++named;
            item.name = name;
            PZELKSHARE raw = nullptr;
            if (ZELKShareDBGet(db, name, &raw) != 0) {
                ZELKShareFree(raw);
                YLOG_ERR("Fail to get share info");
                results[i] = YLIBCErrorGetCode();
                item.substitute.szName = item.name.data();
                item.substitute.szPath = const_cast<char *>("");
                item.record = &item.substitute;
                continue;
            }
            item.found.reset(raw);
            item.record = raw;
            ++found;
        }
        return 0;
    });
    if (rc != 0)
        return -1;
    // Only missing names: the batch fails with their code.
    if (found == 0 && named == 0)
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    return found;
}

// The settings and links that name a deleted share. Done again for a
// share its killed or failed batch deleted, each finds what is done and
// leaves it. A failed rewrite of the export rules or the settings file is
// the run's failure; the rest is only logged.
void FollowUps(const ZELKSHARE &share, bool nfs, NamedSettings &named, ylib::FirstFailure &failed)
{
    const ylib::ErrorStateKeeper keep;
    if (named.timeMachine.MayName(share.szName)) {
        if (ZELKAFPTimeMachineDel(share.szName) != 0)
            YLOG_ERR("Failed to remove time machine share: %s", share.szName);
        else
            named.timeMachine.Forget();
    }
    if (nfs && ZELKNFSRuleRemove(ZELK_NFS_EXPORTS, share.szPath) != 0) {
        SHARE_DELETE_WARN("Failed to remove the rule of path: %s", share.szPath);
        failed.Fail();
    }
    if (ZELKBackupS2SWatchedShareDelete(&share) != 0)
        YLOG_ERR("Failed to delete S2S watched-share. shareName:[%s]", share.szName);

    // Share names are the same in any case, as the share change compares
    // them when the share is renamed.
    if (named.FtpRootNames(share.szName)) {
        named.ftpRoot = NamedSettings::kUnread;
        if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "ftpanonymousroot", "", "%s=\"%s\"\n") != 1) {
            SHARE_DELETE_WARN("Failed to clean ftpanonymousroot of /etc/zelkinfo.conf");
            failed.Fail();
        }
        char chroot[8] = "";
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "ftpanonymouschroot", chroot, sizeof chroot, 0) >
                0 &&
            std::strcmp(chroot, "yes") == 0 &&
            YLIBCFileSetKeyValue(YLIB_INFO_CONF, "ftpanonymouschroot", "no", "%s=\"%s\"\n") != 1) {
            SHARE_DELETE_WARN("Failed to set ftpanonymouschroot of /etc/zelkinfo.conf");
            failed.Fail();
        }
    }

    const int id = ZELKServiceIdGet(share.szName);
    if (id > 0) {
        YLOG_ERR("Start to del %s with id %d", share.szName, id);
        if (ZELKServiceLinkRemove(id) != 0)
            YLOG_ERR("Failed to delete %s with service id: %d", share.szName, id);
        if (id == ZELK_SERVICE_ID_SURVEILLANCE) {
            // The surveillance event entries go in the background, as the
            // shell's "kwevent -b &" did, without a shell.
            if (!StartDetached({ZELK_SHARE_KWEVENT, "-b"}))
                YLOG_ERR("Failed to delete Surveillance DB entries of event");
        }
    }
}

// What an earlier deletion moved into "@tmp" for a share whose path is
// gone; empty while the path is there.
std::vector<std::string> LeftInTmp(const char *path)
{
    struct stat st {};
    if (lstat(path, &st) == 0 || errno != ENOENT)
        return {};
    return zelk::share::del::MovedAside(path);
}

// A plain share's mounts of other file systems are undone first (has:
// what ZELKFSHasMountPoint answered for its path). false with result set
// when they stay.
bool UndoMounts(const ZELKSHARE &share, int has, int &result)
{
    if (!Plain(share))
        return true;
    if (has < 0) {
        YLOG_ERR("Fail to check ZELKFSHasMountPoint(%s)[0x%04X %s:%d]", share.szPath,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    } else if (has == 1 &&
               ZELKFSIsoRemoteUnmount(share.szPath, kIsoRemoteMask, ZELK_UNMOUNT_TREE) != 0) {
        YLOG_ERR("Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                 share.szName, share.szPath);
        result = ZELK_ERR_SHARE_MOUNTED;
        return false;
    }
    return true;
}

// What runs on the share before its folder goes: its file index paused,
// its map section, copy destinations and media index let go, an open
// encrypted view closed. Only logged.
void LetGo(Run &run, const ZELKSHARE &share)
{
    const ylib::ErrorStateKeeper keep;
    if ((share.flags & ZELKSHARE_FLAG_FILEINDEX) != 0)
        ZELKFIndexNotify(share.szName, 1);
    if (run.mapExists &&
        (StartsWith(share.szPath, "/volumeUSB") || StartsWith(share.szPath, "/volumeSATA")))
        YLIBCFileRemoveSection(ZELK_SHARE_MAP_FILE, share.szName);
    run.dest.Deleted(share.szName);
    ZELKIndexAdd(share.szPath, 2);
    if ((share.flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        auto req = std::make_unique<ZELKSHAREENC>();
        std::strncpy(req->szName, share.szName, sizeof req->szName - 1);
        req->pShare = const_cast<PZELKSHARE>(&share);
        ZELKShareEncryptionAction(ZELK_SHARE_ENC_CLEANUP, req.get());
    }
}

// The share's folder leaves its path: with its data, moved into "@tmp" for
// the removal (or what a killed deletion moved there already); without,
// the folder goes when it is empty. false with result set when the data
// could not be moved.
bool FreePath(Run &run, const ZELKSHARE &share, bool cleanData, int &result)
{
    if (!cleanData) {
        if (SHAREIRemoveDir(share.szPath, 1) < 1)
            SHARE_DELETE_WARN("SHAREIRemoveDir() failed; szPath == [%s]", share.szPath);
        return true;
    }
    // A deletion killed after the move and before the record went left the
    // share's path free and its data in "@tmp": this one removes that.
    std::vector<std::string> aside = LeftInTmp(share.szPath);
    if (!aside.empty()) {
        for (std::string &path : aside)
            run.removal.Add(std::move(path));
        return true;
    }
    char moved[4096];
    if (ZELKShareMove2Tmp(share.szPath, moved, sizeof moved) != 0) {
        SHARE_DELETE_WARN("ZELKShareMove2Tmp() failed; szPath == [%s]", share.szPath);
        result = YLIBCErrorGetCode();
        return false;
    }
    run.removal.Add(moved);
    return true;
}

// One share still pending, under "smb" exclusive; has is what
// ZELKFSHasMountPoint answered for its path. true when it was deleted;
// result is its code either way.
bool DeleteOne(Run &run, PZELKSHAREDB db, const ZELKSHARE &share, int has, bool cleanData,
               int &result)
{
    if (!UndoMounts(share, has, result))
        return false;
    LetGo(run, share);
    if (!FreePath(run, share, cleanData, result))
        return false;
    run.dump = true;
    if (ZELKShareDBDelete(db, share.szName) != 0 && YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
        SHARE_DELETE_WARN("Failed to delete the share: %s", share.szName);
    result = 0;
    FollowUps(share, run.nfs, run.named, run.followUp);
    return true;
}

// A copy-button destination that was deleted falls back to the
// default. Run once the database is closed, so the default's look-up sees
// the batch's deletions (and never picks a "public" deleted with it).
// false when one could not be.
bool ResetDestinations(const Destinations &dest, ylib::FirstFailure &failed)
{
    bool reset = true;
    const ylib::ErrorStateKeeper keep;
    const struct {
        bool deleted;
        int kind;
        const std::string &folder;
    } kinds[] = {{dest.sdDeleted, ZELK_USBCOPY_SD, dest.sd},
                 {dest.usbDeleted, ZELK_USBCOPY_USB, dest.usb}};
    for (const auto &k : kinds) {
        if (k.deleted &&
            USBCopyResetShareFolder(k.kind, k.folder.c_str(), k.folder.c_str()) <= 0) {
            YLOG_ERR("Failed to reset share folder: %s", k.folder.c_str());
            failed.Fail();
            reset = false;
        }
    }
    return reset;
}

// The destination of a kind of medium, when the board has it.
bool ReadDestination(const char *supportKey, int kind, std::string &folder, const char *failure)
{
    if (YLIBCINFOIsDefaultYes(supportKey) != 1)
        return true;
    char buf[kDestFolderSize] = "";
    if (USBCopyGetDestFolder(kind, buf, sizeof buf) != 0) {
        YLOG_ERR("%s", failure);
        return false;
    }
    folder = buf;
    return true;
}

// The shares of the killed batch that this one does not delete itself, as
// the database now has them.
std::vector<Left> LeftOver(PZELKSHAREDB db, const PendingDeletion &pending,
                           const std::vector<Item> &items)
{
    const ylib::ErrorStateKeeper keep;
    std::vector<Left> left;
    for (const PendingDeletion::Share &s : pending.shares) {
        PZELKSHARE raw = nullptr;
        const bool stored = ZELKShareDBGet(db, s.share.name.c_str(), &raw) == 0;
        ShareBlock found(raw);
        const bool named = std::any_of(items.begin(), items.end(), [&](const Item &item) {
            return item.found &&
                   YLIBCUnicodeUTF8StrCaseCmp(item.name.c_str(), s.share.name.c_str()) == 0;
        });
        if (stored && named)
            continue;
        if (!stored && YLIBCErrorGetCode() != ZELK_ERR_SHARE_NOT_FOUND) {
            YLOG_ERR("Fail to get share info of %s", s.share.name.c_str());
            continue;
        }
        left.push_back(Left{stored ? std::move(found) : ShareBlock(), s.share, s.cleanData});
    }
    return left;
}

// The record of what this batch deletes, written before its first file
// changes.
PendingDeletion RecordOf(const std::vector<Item> &items, std::span<const int> results, bool cleanData,
                         const std::vector<Left> &left)
{
    using zelk::share::set::ShareFields;
    PendingDeletion p;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (results[i] == kPending && items[i].found)
            p.shares.push_back({ShareFields::Of(*items[i].found), cleanData});
    for (const Left &l : left)
        p.shares.push_back({l.found ? ShareFields::Of(*l.found) : l.recorded, l.cleanData});
    return p;
}

// A share of the killed batch gone from the configuration: its copy
// destinations, the settings naming it and its data left in "@tmp" are
// dealt with as its batch would have.
void FinishGone(Run &run, const ZELKSHARE &share, bool cleanData)
{
    run.dest.Deleted(share.szName);
    FollowUps(share, run.nfs, run.named, run.followUp);
    if (!cleanData)
        return;
    for (std::string &path : zelk::share::del::MovedAside(share.szPath))
        run.removal.Add(std::move(path));
}

// What the run reads before the lock: the settings file's leftovers gone
// (it may be left as it is below: what a writer of it killed before its
// rename left goes now), whether NFS is there, and the copy destinations.
bool Prepare(Run &run)
{
    ylib::RemoveDeadTemporaries(YLIB_INFO_CONF);
    run.nfs = YLIBCINFOIsDefaultYes("supportNFS") == 1;
    return ReadDestination("sdcopy", ZELK_USBCOPY_SD, run.dest.sd,
                           "Failed to get SDCopy destination folder") &&
           ReadDestination("usbcopy", ZELK_USBCOPY_USB, run.dest.usb,
                           "Failed to get USBCopy destination folder");
}

// A record seen before the lock may be that of a batch which ended
// meanwhile: only the one found under the lock is a killed batch's.
std::optional<PendingDeletion> PendingUnderLock()
{
    const ylib::ErrorStateKeeper keep;
    return zelk::share::set::ReadPendingDeletion();
}

// Whether each share holds a mount, from one reading of the mount table
// for the whole batch, before any is undone.
struct Mounts {
    std::vector<int> items, left;

    Mounts(const Run &run, const std::vector<Left> &leftOver)
        : items(run.items.size(), 0), left(leftOver.size(), 0)
    {
        const ylib::fs::MountTableSnapshot mounts;
        for (std::size_t i = 0; i < run.items.size(); ++i)
            if (run.results[i] == kPending && run.items[i].found && Plain(*run.items[i].found))
                items[i] = ZELKFSHasMountPoint(run.items[i].found->szPath);
        for (std::size_t i = 0; i < leftOver.size(); ++i)
            if (leftOver[i].found && Plain(*leftOver[i].found))
                left[i] = ZELKFSHasMountPoint(leftOver[i].found->szPath);
    }
};

// The run's own names still pending; the number deleted.
int DeleteNamed(Run &run, PZELKSHAREDB db, const Mounts &mounts)
{
    int own = 0;
    for (std::size_t i = 0; i < run.items.size(); ++i) {
        if (run.results[i] != kPending || !run.items[i].found)
            continue;
        if (DeleteOne(run, db, *run.items[i].found, mounts.items[i], run.cleanData,
                      run.results[i]))
            ++own;
    }
    return own;
}

// The killed batch's shares that the run does not name; the number
// finished.
int FinishLeft(Run &run, PZELKSHAREDB db, std::vector<Left> &left, const Mounts &mounts)
{
    int finished = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        Left &l = left[i];
        int result = kPending;
        if (!l.found) {
            ZELKSHARE gone = l.recorded.Record();
            FinishGone(run, gone, l.cleanData);
            ++finished;
        } else if (DeleteOne(run, db, *l.found, mounts.left[i], l.cleanData, result)) {
            ++finished;
        }
    }
    return finished;
}

// Steps under the lock with the database open: the batch recorded, its
// shares and what the killed batch left deleted, the configuration
// written. -1 or 0. A
// database that did not open or a failed write of the configuration
// leaves the record (the next change finishes the batch).
struct InDb {
    int rc = 0;
    bool done = false;  // the database opened and the configuration holds the run
};

// A record whose write failed may still have reached the disk (its folder
// sync failed after the rename): it goes back to what it was, the killed
// batch's record or none, so that nothing of the batch not begun is
// deleted by a later change.
void Unrecorded(const PendingDeletion *pending)
{
    if (YLIBCErrorGetCode() == 0)
        YLIB_SET_ERR(YLIB_ERR_WRITE);
    const ylib::ErrorStateKeeper keep;
    const std::optional<PendingDeletion> now = zelk::share::set::ReadPendingDeletion();
    if (pending != nullptr ? now == *pending : !now)
        return;
    if (pending != nullptr ? zelk::share::set::WritePendingDeletion(*pending) != 0
                           : !zelk::share::set::RemovePendingDeletion())
        YLOG_ERR("The record of a deletion not begun may still be there.");
}

InDb DeleteInDb(Run &run, const PendingDeletion *pending)
{
    InDb out;
    zelk::share::ShareDb db(ZELKShareDBOpen());
    if (!db) {
        YLOG_ERR("Connot open the database.");
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        out.rc = -1;
        return out;
    }
    std::vector<Left> left =
        pending != nullptr ? LeftOver(db.get(), *pending, run.items) : std::vector<Left>{};
    const PendingDeletion record = RecordOf(run.items, run.results, run.cleanData, left);
    // Killed anywhere from here to the start of the removal, the next share
    // change finishes the batch. A batch that cannot be recorded is not
    // begun: failing or killed later, it would leave nothing for the retry.
    if (!record.shares.empty() && zelk::share::set::WritePendingDeletion(record) != 0) {
        Unrecorded(pending);
        std::fill(run.results.begin(), run.results.end(), kPending);
        out.rc = -1;
        return out;
    }
    run.mapExists = YLIBCFileExist(ZELK_SHARE_MAP_FILE) == 1;
    YLIBCErrorSetCode(0);
    const Mounts mounts(run, left);
    const int own = DeleteNamed(run, db.get(), mounts);
    run.deleted = FinishLeft(run, db.get(), left, mounts) + own;
    if (own == 0 && !run.items.empty()) {
        if (YLIBCErrorGetCode() == 0)
            YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        out.rc = -1;
    }
    if (run.dump && ZELKShareDBDump(db.get()) != 0) {
        std::fill(run.results.begin(), run.results.end(), kPending);
        // The Samba configuration still holds the shares: the next open
        // rebuilds the database from it, so the two agree again, and the
        // record stays for the next change.
        const ylib::ErrorStateKeeper keep;
        YLIBCBdbConfSyncTimeSet(db->pBdb, 0);
        out.rc = -1;
        run.deleted = 0;
        return out;
    }
    out.done = true;
    if (out.rc == 0 && ZELKShareDBClose(db.release()) != 0)
        out.rc = -1;
    return out;
}

// Everything between the plug-ins' two runs: -1 or 0 (before the plug-in flag
// and the items decide the batch's result). A killed batch's record, as
// found under the lock, is finished on the way.
int DeleteUnderLock(Run &run)
{
    if (!Prepare(run))
        return -1;
    SmbExclusive lock;
    if (!lock.Take()) {
        YLOG_ERR("Cannot lock smb.conf.");
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    const std::optional<PendingDeletion> pending = PendingUnderLock();
    const InDb done = DeleteInDb(run, pending ? &*pending : nullptr);
    int rc = done.rc;
    if (run.deleted > 0)
        ResetDestinations(run.dest, run.followUp);
    // The folders already left their share paths; what remains of them in
    // "@tmp" goes in the background, and runs on after the lock is
    // released. The record goes while the lock is held: a change that takes
    // the lock after this batch never finds it.
    if (run.removal.Any() && run.deleted > 0 && !StartDetached(std::move(run.removal.argv))) {
        YLOG_ERR("Remove shares failed. errno=%d/%m", errno);
        YLIB_SET_ERR(ZELK_ERR_SHARE_CLEAN);
        run.followUp.Fail();
    }
    // A follow-up that failed keeps the record: the next deletion or share
    // change does it again.
    // A record whose write failed may still be there: it goes too.
    if (done.done && !run.followUp.Failed()) {
        const ylib::ErrorStateKeeper keep;
        // A removal that may not hold is finished by the next deletion.
        if (!zelk::share::set::RemovePendingDeletion()) {
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            run.followUp.Fail();
        }
    }
    if (!lock.Release()) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        rc = -1;
    }
    return run.followUp.Failed() ? -1 : rc;
}

// A killed batch may have written the configuration and died before its
// database was closed: the database is built afresh from the
// configuration, as its time may not tell the two apart. A batch of share
// changes keeps changes in the database that the configuration does not
// hold yet: its database stays.
void RebuildForPending()
{
    if (zelk::share::set::ShareSetBatch::Current() != nullptr)
        return;
    const ylib::ErrorStateKeeper keep;
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("Cannot lock smb.conf.");
        return;
    }
    ZELKShareDBRebuild();
    YLIBCFileUnlock(YLIB_LOCK_SMB);
}

// The killed batch finished on its own, without the plug-ins. false when
// it could not be.
bool FinishAlone()
{
    const ylib::ErrorStateKeeper keep;
    std::vector<Item> none;
    Run run(none, {}, false);
    return DeleteUnderLock(run) == 0;
}

// A name of this batch that a killed batch was deleting and that is no
// longer stored: asked again, its deletion is what that batch finishes.
void TakeOverFinished(const PendingDeletion &pending, const std::vector<Item> &items, int *results)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].found || results[i] != ZELK_ERR_SHARE_NOT_FOUND)
            continue;
        for (const PendingDeletion::Share &s : pending.shares)
            if (YLIBCUnicodeUTF8StrCaseCmp(items[i].name.c_str(), s.share.name.c_str()) == 0)
                results[i] = 0;
    }
}

int Delete(const char *const *rgszName, int cName, bool cleanData, PYLIBMRESULT r)
{
    const std::optional<PendingDeletion> pending = zelk::share::set::ReadPendingDeletion();
    if (pending)
        RebuildForPending();
    std::vector<Item> items(static_cast<std::size_t>(cName));
    const int found = LookUp(rgszName, items, r->coreError);
    if (found <= 0) {
        // Nothing of this batch to delete: the killed one is finished all the
        // same, and the names it deleted are deleted.
        if (!pending)
            return -1;
        if (!FinishAlone() || found < 0)
            return -1;
        TakeOverFinished(*pending, items, r->coreError);
        for (int i = 0; i < cName; ++i)
            if (r->coreError[i] == 0)
                return 0;
        return -1;
    }
    if (pending)
        TakeOverFinished(*pending, items, r->coreError);
    std::vector<const ZELKSHARE *> records;
    records.reserve(items.size());
    for (const Item &item : items)
        records.push_back(item.record);

    Plugins plugins;
    if (!plugins.Init(r->coreError, records, cleanData ? 1 : 0))
        return -1;
    plugins.Pre();
    Run run(items, {r->coreError, items.size()}, cleanData);
    DeleteUnderLock(run);
    if (run.followUp.Failed())
        YLIBCMResultSetPluginError(r);
    int result = -1;
    if (YLIBCMResultPluginSuccess(r) == 1) {
        for (int i = 0; i < cName; ++i)
            if (r->coreError[i] == 0)
                result = 0;
    }
    plugins.Post(result);
    if (run.followUp.Failed()) {
        // What the caller reads is the follow-up's failure.
        run.followUp.Restore();
        if (YLIBCErrorGetCode() == 0)
            YLIB_SET_ERR(YLIB_ERR_WRITE);
    }
    return result;
}

}  // namespace

namespace zelk::share::del {

void FinishPendingDeletion()
{
    if (!zelk::share::set::ReadPendingDeletion())
        return;
    RebuildForPending();
    FinishAlone();
}

}  // namespace zelk::share::del

extern "C" int ZELKShareDelete(const char *const *rgszName, int cName, int blCleanData,
                               PYLIBMRESULT *ppMResult)
{
    if (rgszName == nullptr || cName < 0 || ppMResult == nullptr || *ppMResult == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (cName == 0)
        return 0;
    PYLIBMRESULT r = YLIBCMResultInit(*ppMResult, static_cast<unsigned>(cName), kPending);
    *ppMResult = r;
    if (r == nullptr)
        return -1;
    try {
        // A share change killed part-way is finished first: the shares
        // deleted are the shares as that change left them.
        zelk::share::set::FinishPendingChange(nullptr, nullptr);
        return Delete(rgszName, cName, blCleanData == 1, r);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
