#include "core/internal/mount_table.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ylib_fs.h"

namespace ylib::fs {

namespace {

constexpr const char *kMountsPath = "/proc/mounts";

thread_local const std::string *tCurrentSnapshot = nullptr;

// The snapshot's text as a stream of its own, or the kernel's table.
FILE *OpenTable()
{
    const std::string *text = MountTableSnapshot::Current();
    if (text != nullptr && !text->empty()) {
        // Read only: the stream never writes into the text.
        if (FILE *fp = fmemopen(const_cast<char *>(text->data()), text->size(), "r"))
            return fp;
    }
    return setmntent(kMountsPath, "r");
}

} // namespace

MountTableSnapshot::MountTableSnapshot()
{
    if (tCurrentSnapshot != nullptr)
        return;
    FILE *fp = std::fopen(kMountsPath, "re");
    if (fp == nullptr)
        return;
    bool whole = true;
    try {
        char chunk[8192];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
            text_.append(chunk, got);
        whole = std::ferror(fp) == 0;
    } catch (const std::bad_alloc &) {
        whole = false;
    }
    std::fclose(fp);
    // Without the whole table each reader goes to the kernel's itself.
    if (!whole || text_.empty())
        return;
    tCurrentSnapshot = &text_;
    inCharge_ = true;
}

MountTableSnapshot::~MountTableSnapshot()
{
    if (inCharge_)
        tCurrentSnapshot = nullptr;
}

const std::string *MountTableSnapshot::Current()
{
    return tCurrentSnapshot;
}

MountTable::MountTable() : fp_(OpenTable()) {}

MountTable::~MountTable()
{
    if (fp_)
        endmntent(fp_);
}

struct mntent *MountTable::Next()
{
    if (!fp_)
        return nullptr;
    while (struct mntent *m = getmntent_r(fp_, &ent_, buf_, sizeof buf_)) {
        if (strcmp(m->mnt_type, "aufs") != 0)
            return m;
    }
    return nullptr;
}

bool OptionsBeginWith(const struct mntent *m, const char *two)
{
    return strncmp(m->mnt_opts, two, 2) == 0;
}

unsigned long long BlockSize(const struct statfs &st)
{
    return st.f_frsize ? static_cast<unsigned long long>(st.f_frsize)
                       : static_cast<unsigned long long>(st.f_bsize);
}

int FsIdOfMagic(unsigned long magic)
{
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
