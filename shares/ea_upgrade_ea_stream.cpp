#include "zelk_ea.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/ea_side.h"

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct StreamCloser {
    void operator()(ZELKEASTREAM *stream) const { (void)ZELKEASClose(stream); }
};

// An attribute of the older firmware: one plain file per attribute, named
// after it; the system's own side files began with "ZELK" or held a colon.
bool IsLegacyAttribute(const char *name)
{
    return std::strncmp(name, "ZELK", 4) != 0 && std::strchr(name, ':') == nullptr;
}

// The newest access time of the legacy attribute files, 0 when none.
time_t NewestLegacyAccess(DIR *dir)
{
    time_t newest = 0;
    while (const char *name = EAReadDirName(dir)) {
        struct stat st {};
        if (IsLegacyAttribute(name) &&
            fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_atime > newest)
            newest = st.st_atime;
    }
    return newest;
}

// The access time of a companion the file services would take as the
// stream (AppleDouble, main file present, a file of its own), else 0.
time_t CompanionAccess(const char *companion)
{
    struct stat st {};
    if (lstat(companion, &st) != 0 || !S_ISREG(st.st_mode) || EACheckADFile(companion) != 0)
        return 0;
    return st.st_atime;
}

// Stores every legacy attribute file of the folder in the stream and
// deletes the files that were stored.
void StoreLegacyAttributes(const char *path, DIR *dir, PZELKEASTREAM stream)
{
    rewinddir(dir);
    std::vector<unsigned char> value;
    while (const char *name = EAReadDirName(dir)) {
        if (!IsLegacyAttribute(name))
            continue;
        char legacy[4096];
        if (EAPath(0, path, name, legacy, sizeof legacy) != 0) {
            YLOG_ERR("cannot EAPath[%s][%s] ZelkErr=[0x%04X %s:%d]", path, name,
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            continue;
        }
        // Through the folder's descriptor: the folder was opened without
        // following a link, and its files are read and deleted inside it.
        ylib::UniqueFd fd(openat(dirfd(dir), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid()) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            continue;
        }
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        try {
            if (value.size() < size)
                value.resize(size);
        } catch (const std::bad_alloc &) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            continue;
        }
        if (ylib::ReadFull(fd.Get(), value.data(), size) != static_cast<ssize_t>(size)) {
            YLIB_SET_ERR(YLIB_ERR_READ);
            continue;
        }
        if (ZELKEASWrite(stream, name, value.data(), size, 0, ZELK_EAS_REPLACE) < 0) {
            YLOG_ERR("ZELKEASWrite error, ZelkErr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            continue;
        }
        // Stored and synced: the legacy copy can go.
        (void)unlinkat(dirfd(dir), name, 0);
    }
}

int ConvertStream(const char *path, const char *streamPath, DIR *dir)
{
    const time_t legacy = dir ? NewestLegacyAccess(dir) : 0;
    char companion[4096];
    if (EAADPath(path, companion, sizeof companion) != 0)
        return YLIBCErrorGetCode() == ZELK_EA_ERR_NAME_TOO_LONG ? 0 : -1;
    const time_t adouble = CompanionAccess(companion);
    if (legacy == 0 && adouble == 0)
        return 2;
    if (adouble >= legacy) {
        // A Mac wrote the companion in the stream format: it becomes the
        // stream as it is.
        char eaDir[4096];
        if (EADirPath(1, path, eaDir, sizeof eaDir) != 0 || EAMkdir(0, eaDir) != 0)
            return -1;
        if (std::rename(companion, streamPath) != 0) {
            YLIB_SET_ERR(YLIB_ERR_RENAME);
            return -1;
        }
        return 0;
    }
    ylib::UniqueFd fd(open(streamPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0777));
    if (!fd.Valid()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::unique_ptr<ZELKEASTREAM, StreamCloser> stream(ZELKEASOpen(fd.Get(), ZELK_EAS_LOCK_WRITE));
    if (!stream)
        return -1;
    StoreLegacyAttributes(path, dir, stream.get());
    return 0;
}

} // namespace

extern "C" int EAUpgradeEAStream(const char *szPath)
{
    if (!szPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char streamPath[4096], folder[4096];
    if (EAPath(1, szPath, ZELK_EA_SUFFIX_STREAM, streamPath, sizeof streamPath) != 0 ||
        EADirPath(0, szPath, folder, sizeof folder) != 0)
        return -1;
    if (zelk::ea::PathExists(streamPath))
        return 1;
    int result;
    bool folderMissing;
    {
        // A link planted at the side folder's name in the world-writable
        // "@eaDir" is not followed: the files it leads to are not ours.
        const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        folderMissing = fd < 0 && errno == ENOENT;
        UniqueDir dir(fd >= 0 ? fdopendir(fd) : nullptr);
        if (fd >= 0 && !dir)
            close(fd);
        result = ConvertStream(szPath, streamPath, dir.get());
    }
    // Only an empty side folder goes (most files never had one: the check
    // runs before every copy and rename, so no removal is tried for them).
    if (!folderMissing && rmdir(folder) != 0 && errno != ENOTEMPTY && errno != EEXIST &&
        errno != ENOENT) {
        YLIB_SET_ERR(ZELK_EA_ERR_REMOVE);
        return -1;
    }
    return result;
}
