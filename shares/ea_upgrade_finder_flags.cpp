/*
 * Carries the read-only and hidden flags a Mac left in a resource side file over to the main file.
 * ReadMacFlags collects them from up to two entries of that file; EAUpgradeFinderFlags merges them
 * with the state the main file already has, then sets the mode and the hidden attribute. When the
 * flags cannot be read, hidden is cleared, the mode stays and the call returns -1.
 */
#include "zelk_ea.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_adouble.h"
#include "shares/internal/ea_side.h"

namespace {

// Both start clear because either entry may be absent from the file.
struct MacFlags {
    bool readOnly = false;
    bool hidden = false;
};

// Reads a big-endian 16-bit word at an offset of the resource file.
bool ReadWordAt(int fd, uint64_t at, uint16_t &out)
{
    unsigned char raw[2];
    if (lseek(fd, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at) ||
        ylib::ReadFull(fd, raw, sizeof raw) != static_cast<ssize_t>(sizeof raw))
        return false;
    out = zelk::ea::GetBe16(raw);
    return true;
}

// The flags the Mac left in the resource side file, or false with the error
// state set.
bool ReadMacFlags(const char *resource, MacFlags &flags)
{
    using namespace zelk::ea;
    ylib::UniqueFd fd = AdOpenSource(resource);
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    AdHeader header;
    if (!AdReadHeader(fd.Get(), header)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return false;
    }
    if (header.version != kAdVersion2) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return false;
    }
    std::vector<ZELKEASDESC> descs;
    if (!AdReadDescriptors(fd.Get(), header.count, descs)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return false;
    }
    const ZELKEASDESC *finder = nullptr, *afp = nullptr;
    for (const ZELKEASDESC &d : descs) {
        // The first entry of each kind wins. The pointers lead into descs, which must not change
        // while they are in use.
        if (d.id == kAdIdFinderInfo && !finder)
            finder = &d;
        else if (d.id == kAdIdAfpInfo && !afp)
            afp = &d;
    }
    if (!finder && !afp) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return false;
    }
    uint16_t word = 0;
    if (afp) {
        // The offset is widened before the addition so that it cannot wrap: in 32 bits, 0xFFFFFFFF
        // + 2 would come out as 1.
        if (!ReadWordAt(fd.Get(), uint64_t{afp->offset} + 2, word)) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            return false;
        }
        flags.readOnly = (word & 0x0020) != 0; // write inhibit
        flags.hidden = (word & 0x0001) != 0;   // invisible
    }
    if (finder) {
        if (!ReadWordAt(fd.Get(), uint64_t{finder->offset} + 8, word)) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            return false;
        }
        // This entry can add the hidden flag but not take back one set above, and it has no say in
        // readOnly.
        flags.hidden = flags.hidden || (word & 0x4000) != 0; // invisible
    }
    return true;
}

} // namespace

extern "C" int EAUpgradeFinderFlags(const char *szPath, const char *szResource)
{
    if (!szPath || !szResource) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    MacFlags flags;
    if (!ReadMacFlags(szResource, flags)) {
        zelk::ea::DosHiddenSet(szPath, false);
        return -1;
    }
    // The mode changes through a descriptor of the file itself: a link at
    // its name is not followed.
    ylib::UniqueFd file(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.Valid() && fstat(file.Get(), &st) == 0) {
        zelk::ea::DosStatus dos;
        // A file without a single write bit, such as 0444, stays read-only whatever the Mac
        // stored.
        const bool readOnly = flags.readOnly || (st.st_mode & 0222) == 0;
        flags.hidden = flags.hidden ||
                       (zelk::ea::DosStatusGet(szPath, dos) &&
                        (dos.attributes & zelk::ea::kDosHidden) != 0);
        // With readOnly 0644 becomes 0444, otherwise 0666.
        const mode_t mode = readOnly ? (st.st_mode & 07777 & ~mode_t{0222})
                                     : (st.st_mode & 07777) | 0222;
        (void)fchmod(file.Get(), mode);
    }
    // If the file could not be opened, this is the Mac's flag alone.
    zelk::ea::DosHiddenSet(szPath, flags.hidden);
    return 0;
}
