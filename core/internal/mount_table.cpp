/*
 * Serves mount lines and statfs answers either straight from /proc/mounts or from a copy of it
 * held in memory. A MountTableSnapshot parses the whole table, indexes the lines by mount point
 * and, only if all of that worked, publishes itself through a thread-local pointer. A MountTable
 * picks that pointer up once, when constructed, and otherwise opens its own stream; StatFs looks
 * at it on each call. A table keeps the bare pointer, so it must not be used after the snapshot it
 * started with is gone.
 */
#include "core/internal/mount_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "ylib_fs.h"

namespace ylib::fs {

namespace {

constexpr const char *kMountsPath = "/proc/mounts";

// Per thread, so readers take no lock; in return a snapshot has to be destroyed on the thread that
// made it, or this pointer would be left dangling.
thread_local const MountTableSnapshot *tCurrentSnapshot = nullptr;

// The kernel's table whole; empty when it cannot be read to its end.
std::string ReadKernelTable()
{
    std::string text;
    FILE *fp = std::fopen(kMountsPath, "re");
    if (fp == nullptr)
        return text;
    bool whole = true;
    try {
        char chunk[8192];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
            text.append(chunk, got);
        // fread gives 0 both at the end and on a failure; only ferror tells them apart, and a
        // table cut short would hide mounts.
        whole = std::ferror(fp) == 0;
    } catch (const std::bad_alloc &) {
        whole = false;
    }
    std::fclose(fp);
    if (!whole)
        text.clear();
    return text;
}

} // namespace

MountTableSnapshot::MountTableSnapshot()
{
    // inCharge_ stays false here, so the end of the inner snapshot does not take the outer one's
    // pointer away.
    if (tCurrentSnapshot != nullptr)
        return;
    std::string text = ReadKernelTable();
    // Without the whole table each reader goes to the kernel's itself.
    if (text.empty())
        return;
    // Read only: the stream never writes into the text.
    FILE *fp = fmemopen(text.data(), text.size(), "r");
    if (fp == nullptr)
        return;
    bool parsed = true;
    try {
        struct mntent ent {};
        char buf[MountTable::kLineBytes];
        // The strings of ent lie in buf, which the next pass overwrites, so each line is copied
        // out.
        while (getmntent_r(fp, &ent, buf, sizeof buf) != nullptr) {
            Line line;
            const std::size_t fsname = std::strlen(ent.mnt_fsname);
            const std::size_t dir = std::strlen(ent.mnt_dir);
            const std::size_t type = std::strlen(ent.mnt_type);
            // One block for the four strings and their NULs.
            line.strings.reserve(fsname + dir + type + std::strlen(ent.mnt_opts) + 4);
            line.strings.append(ent.mnt_fsname, fsname).push_back('\0');
            // Offsets, not pointers: moving a Line as lines_ grows can move a short string's
            // bytes. For "/dev/sda1", "/", "ext4", "rw" they are dir 10, type 12 and opts 17, in a
            // block of 20 bytes.
            line.dir = line.strings.size();
            line.strings.append(ent.mnt_dir, dir).push_back('\0');
            line.type = line.strings.size();
            line.strings.append(ent.mnt_type, type).push_back('\0');
            line.opts = line.strings.size();
            line.strings.append(ent.mnt_opts).push_back('\0');
            line.freq = ent.mnt_freq;
            line.passno = ent.mnt_passno;
            lines_.push_back(std::move(line));
        }
    } catch (const std::bad_alloc &) {
        parsed = false;
    }
    std::fclose(fp);
    try {
        // Made once the lines stay where they are: the views point into them.
        if (parsed) {
            byDir_.reserve(lines_.size());
            for (std::size_t i = 0; i < lines_.size(); ++i)
                byDir_.emplace_back(lines_[i].strings.c_str() + lines_[i].dir, i);
            // Pairs compare by mount point, then by place, so several mounts on one point stay in
            // table order.
            std::sort(byDir_.begin(), byDir_.end());
        }
    } catch (const std::bad_alloc &) {
        parsed = false;
    }
    if (!parsed) {
        lines_.clear();
        byDir_.clear();
        return;
    }
    // Published last, so no reader meets a half-built snapshot.
    tCurrentSnapshot = this;
    inCharge_ = true;
}

MountTableSnapshot::~MountTableSnapshot()
{
    if (inCharge_)
        tCurrentSnapshot = nullptr;
}

const MountTableSnapshot *MountTableSnapshot::Current()
{
    return tCurrentSnapshot;
}

MountTable::MountTable() : snapshot_(MountTableSnapshot::Current())
{
    if (snapshot_ == nullptr)
        fp_ = setmntent(kMountsPath, "r");
}

MountTable::~MountTable()
{
    if (fp_)
        endmntent(fp_);
}

bool MountTable::PlacesOf(std::string_view dir, std::vector<std::size_t> &places) const
{
    if (snapshot_ == nullptr)
        return false;
    const auto &byDir = snapshot_->byDir_;
    // Place 0 makes the smallest pair possible for dir, so the search lands on its first line:
    // with "/mnt" at places 3 and 7, it stops at 3 and the loop adds both.
    for (auto it = std::lower_bound(byDir.begin(), byDir.end(), std::make_pair(dir, std::size_t{0}));
         it != byDir.end() && it->first == dir; ++it)
        places.push_back(it->second);
    return true;
}

// Fills the same ent_ and buf_ as Next, so an entry obtained from either is overwritten by a
// successful call of the other.
struct mntent *MountTable::LineAt(std::size_t place)
{
    if (snapshot_ == nullptr || place >= snapshot_->lines_.size())
        return nullptr;
    const MountTableSnapshot::Line &line = snapshot_->lines_[place];
    // Each line came out of a buffer of this size, so it fits again.
    if (line.strings.size() > sizeof buf_ || strcmp(line.strings.c_str() + line.type, "aufs") == 0)
        return nullptr;
    std::memcpy(buf_, line.strings.data(), line.strings.size());
    ent_.mnt_fsname = buf_;
    ent_.mnt_dir = buf_ + line.dir;
    ent_.mnt_type = buf_ + line.type;
    ent_.mnt_opts = buf_ + line.opts;
    ent_.mnt_freq = line.freq;
    ent_.mnt_passno = line.passno;
    return &ent_;
}

struct mntent *MountTable::Next()
{
    if (snapshot_ != nullptr) {
        // at_ moves on before the line is judged, so a skipped line is not tried again.
        while (at_ < snapshot_->lines_.size()) {
            if (struct mntent *m = LineAt(at_++))
                return m;
        }
        return nullptr;
    }
    if (!fp_)
        return nullptr;
    while (struct mntent *m = getmntent_r(fp_, &ent_, buf_, sizeof buf_)) {
        if (strcmp(m->mnt_type, "aufs") != 0)
            return m;
    }
    return nullptr;
}

int StatFs(const char *szPoint, struct statfs &st)
{
    const MountTableSnapshot *snapshot = MountTableSnapshot::Current();
    if (snapshot != nullptr) {
        const auto known = snapshot->statfs_.find(std::string_view(szPoint));
        if (known != snapshot->statfs_.end()) {
            st = known->second;
            return 0;
        }
    }
    if (::statfs(szPoint, &st) != 0)
        return -1;
    if (snapshot != nullptr) {
        try {
            // Only answers that worked get here; statfs_ is mutable because readers hold the
            // snapshot as const.
            snapshot->statfs_.emplace(szPoint, st);
        } catch (const std::bad_alloc &) {
            // Kept or not, this answer stands; the next one asks again.
        }
    }
    return 0;
}

bool OptionsBeginWith(const struct mntent *m, const char *two)
{
    // Looks at the first two characters alone: "ro,noatime" matches "ro", "rw,noatime" does not.
    return strncmp(m->mnt_opts, two, 2) == 0;
}

unsigned long long BlockSize(const struct statfs &st)
{
    // A file system may leave f_frsize at 0; f_bsize then stands in.
    return st.f_frsize ? static_cast<unsigned long long>(st.f_frsize)
                       : static_cast<unsigned long long>(st.f_bsize);
}

int FsIdOfMagic(unsigned long magic)
{
    // Where long has 64 bits, a magic with its top bit set may arrive sign-extended:
    // 0xFFFFFFFFFF534D42 is cut back to 0xFF534D42 and finds its case.
    switch (magic & 0xFFFFFFFFul) {
    case 0x25521814: return ZELK_FS_REISERFS;
    case 0x4D44: return ZELK_FS_VFAT;
    case 0xEF53: // ext2, ext3 and ext4 alike
    case 0x6969: // NFS
    case 0x01021994: return ZELK_FS_EXT3; // tmpfs
    case 0x5346544E:
    case 0x65735546: return ZELK_FS_NTFS; // also FUSE
    case 0xFF534D42: return ZELK_FS_CIFS;
    case 0x482B: return ZELK_FS_HFSPLUS;
    case 0x9660: return ZELK_FS_ISO9660;
    case 0x15013346: return ZELK_FS_UDF;
    default: return -1;
    }
}

} // namespace ylib::fs
