// The one-section edits of the iSCSI files and the access-list sweep of a
// removed target.
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

#include "core/internal/conf_line.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "ylib_file.h"

namespace zelk::iscsi {

namespace {

enum class FileState { Missing, Ready, Unusable };

// Opens the file (creating it with the file's mode when asked) and narrows a
// mode that allows more than the file's own: an edit never leaves the
// secrets of the target file readable by others, whatever wrote it before.
// Never through a planted link; a file is never emptied.
FileState ReadyConfFile(const ConfFile &file, bool create)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    ylib::UniqueFd fd(open(file.path, flags, file.mode));
    if (!fd.Valid())
        return errno == ENOENT && !create ? FileState::Missing : FileState::Unusable;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileState::Unusable;
    const mode_t mode = st.st_mode & 07777;
    if ((mode & ~file.mode) != 0 && fchmod(fd.Get(), mode & file.mode) != 0) {
        YLOG_ERR("Failed to set the mode of %s, errno=%m", file.path);
        return FileState::Unusable;
    }
    return FileState::Ready;
}

int FailSection(const char *what, const std::string &section, const ConfFile &file)
{
    YLOG_ERR("Failed to %s section: %s from %s, errno=0x%X", what, section.c_str(), file.path,
             YLIBCErrorGetCode());
    YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
    return -1;
}

// "iSCSI_ACL_T%d_%s": the tid, then an IQN of at least one character up to
// the first blank. Blanks may stand before the number and before the IQN.
bool ScanAclSection(std::string_view name, int &tid)
{
    constexpr std::string_view prefix = "iSCSI_ACL_T";
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    name.remove_prefix(prefix.size());
    while (!name.empty() && ylib::conf::IsHeaderBlank(name.front()))
        name.remove_prefix(1);
    if (!name.empty() && name.front() == '+')
        name.remove_prefix(1);
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), tid);
    if (ec != std::errc() || end == name.data() + name.size() || *end != '_')
        return false;
    name.remove_prefix(static_cast<std::size_t>(end - name.data()) + 1);
    while (!name.empty() && ylib::conf::IsHeaderBlank(name.front()))
        name.remove_prefix(1);
    return !name.empty();
}

}  // namespace

bool TakeFileLock(ActionLock &lock, const ConfFile &file)
{
    if (lock.Take(file.lockId, kLockSeconds))
        return true;
    const char *where = YLIBCErrorGetFile();
    YLOG_ERR("failed to lock iscsi %s, zelkerr=[0x%04X %s:%d]", file.lockWhat, YLIBCErrorGetCode(),
             where != nullptr ? where : "", YLIBCErrorGetLine());
    return false;
}

int PutSection(const ConfFile &file, const std::string &section, const SectionPairs &pairs)
{
    ActionLock lock;
    if (!TakeFileLock(lock, file))
        return -1;
    SectionHash hash(YLIBCSzHashAlloc(kSectionHashBytes));
    if (!hash) {
        YLOG_ERR("Failed to alloc pshHash");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // Keys that the record does not set keep their stored values.
    int stored = 0;
    if (YLIBCFileExist(file.path) == 1) {
        YLIBSZHASH *raw = hash.release();
        stored = YLIBCFileGetSection(file.path, section.c_str(), &raw);
        hash.reset(raw);
        if (stored < 0)
            return FailSection("get", section, file);
    }
    if (!pairs.StoreInto(hash)) {
        YLOG_ERR("Failed to alloc pshHash");
        return -1;
    }
    if (ReadyConfFile(file, true) != FileState::Ready) {
        YLOG_ERR("Failed to touch %s", file.path);
        YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
        return -1;
    }
    if (stored == 0) {
        const int added = YLIBCFileAddSection(file.path, section.c_str(), hash.get(), kPairFormat);
        if (added < 0)
            return FailSection("add", section, file);
        if (added == 1)
            return 0;
        // 0: the header stands in the file without pairs. Appending another
        // would leave two sections of one name; it is rewritten instead.
    }
    if (YLIBCFileSetSection(file.path, section.c_str(), section.c_str(), hash.get(), kPairFormat) <=
        0)
        return FailSection("set", section, file);
    return 0;
}

int RemoveSection(const ConfFile &file, const std::string &section)
{
    ActionLock lock;
    if (!TakeFileLock(lock, file))
        return -1;
    switch (ReadyConfFile(file, false)) {
    case FileState::Missing:
        return 0;
    case FileState::Unusable:
        YLOG_ERR("Failed to remove section: %s from %s, errno=0x%X", section.c_str(), file.path,
                 YLIBCErrorGetCode());
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    case FileState::Ready:
        break;
    }
    if (YLIBCFileRemoveSection(file.path, section.c_str()) < 0) {
        YLOG_ERR("Failed to remove section: %s from %s, errno=0x%X", section.c_str(), file.path,
                 YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

int IscsiConfSectionEnum(const char *file, ylib::SzListPtr &list)
{
    if (YLIBCFileExist(file) != 1)
        return 0;
    list.reset(YLIBCSzListAlloc(1024));
    if (!list) {
        YLOG_ERR("Failed to YLIBCSzListAlloc, errno=0X%X", YLIBCErrorGetCode());
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const int n = ylib::WithBlockAddress(
        list, [&](YLIBSZLIST **raw) { return YLIBCFileEnumSection(file, raw); });
    if (n < 0) {
        YLOG_ERR("Failed to YLIBCFileEnumSection %s, errno=0X%X", file, YLIBCErrorGetCode());
        return -1;
    }
    return n;
}

int IscsiConfTargetACLsRemove(int tid)
{
    if (tid < 1 || tid > ZELK_ISCSI_TID_MAX) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    ActionLock lock;
    if (!TakeFileLock(lock, kAclFile))
        return -1;
    ylib::SzListPtr names;
    const int n = IscsiConfSectionEnum(kAclFile.path, names);
    if (n < 0) {
        YLOG_ERR("Failed to enum acls' sections, errno=0X%X", YLIBCErrorGetCode());
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const char *name = YLIBCSzListGet(names.get(), i);
        int sectionTid = 0;
        // Compared as numbers: target 1 never takes the lists of target 12.
        if (name == nullptr || !ScanAclSection(name, sectionTid)) {
            YLOG_ERR("Failed to get tid and InitiatorIQN form %s", name != nullptr ? name : "");
            YLIB_SET_ERR(ZELK_ISCSI_ERR_SECTION);
            return -1;
        }
        if (sectionTid != tid)
            continue;
        if (YLIBCFileRemoveSection(kAclFile.path, name) < 0) {
            YLOG_ERR("Failed to remove section: %s from %s, errno=0x%X", name, kAclFile.path,
                     YLIBCErrorGetCode());
            return -1;
        }
    }
    return 0;
}

}  // namespace zelk::iscsi
