#include "core/internal/pending_record.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"

namespace ylib::pending {

namespace {

// Root's (or this process's owner's) and closed to group and others for
// writing; a folder closed to them altogether.
bool Trusted(const struct stat &st, bool folder)
{
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0
                  : S_ISREG(st.st_mode) && (st.st_mode & 022) == 0;
}

// The record's folder, made when missing, checked through its descriptor;
// an invalid descriptor (logged) when it cannot be trusted.
UniqueFd OpenFolder(const char *folder, bool create)
{
    if (create && mkdir(folder, 0700) != 0 && errno != EEXIST) {
        YLOG_ERR("mkdir(%s) failed, errno=%m", folder);
        return UniqueFd();
    }
    UniqueFd dir(open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) {
        if (errno != ENOENT)
            YLOG_ERR("open(%s) failed, errno=%m", folder);
        return dir;
    }
    struct stat st {};
    if (fstat(dir.Get(), &st) != 0 || !Trusted(st, true)) {
        YLOG_ERR("%s is not a folder of root's closed to others, not used.", folder);
        return UniqueFd();
    }
    return dir;
}

std::string PathOf(const Place &place) { return std::string(place.folder) + "/" + place.name; }

}  // namespace

int Write(const Place &place, std::string_view text)
{
    UniqueFd dir = OpenFolder(place.folder, true);
    if (!dir.Valid())
        return -1;
    // A folder made by a writer with another mask, or left open by hand.
    struct stat st {};
    if (fstat(dir.Get(), &st) == 0 && (st.st_mode & 07777) != 0700)
        (void)fchmod(dir.Get(), 0700);
    const std::string path = PathOf(place);
    const int rc = ReplaceFileContent(path.c_str(), text, 0, 0, 0600);
    if (rc != 0) {
        YLOG_ERR("%s not written. zelkerr=0x%04X", path.c_str(), rc);
        return -1;
    }
    return 0;
}

std::optional<std::string> Read(const Place &place, std::size_t maxBytes)
{
    UniqueFd dir = OpenFolder(place.folder, false);
    if (!dir.Valid())
        return std::nullopt;
    const std::string path = PathOf(place);
    // A writer killed before its rename left its temporary file: the
    // record it was writing never counted.
    RemoveDeadTemporaries(path);
    UniqueFd fd(openat(dir.Get(), place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT)
            YLOG_ERR("open(%s) failed, errno=%m", path.c_str());
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !Trusted(st, false) ||
        static_cast<std::size_t>(st.st_size) > maxBytes) {
        YLOG_ERR("%s is not a record of root's, not used.", path.c_str());
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

bool Remove(const Place &place)
{
    UniqueFd dir = OpenFolder(place.folder, false);
    if (!dir.Valid())
        return true;
    if (unlinkat(dir.Get(), place.name, 0) != 0) {
        if (errno == ENOENT)
            return true;
        YLOG_ERR("unlink(%s) failed, errno=%m", PathOf(place).c_str());
        return false;
    }
    if (fsync(dir.Get()) != 0) {
        YLOG_ERR("fsync(%s) failed, errno=%m", place.folder);
        return false;
    }
    return true;
}

}  // namespace ylib::pending
