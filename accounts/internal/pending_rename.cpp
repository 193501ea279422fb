#include "accounts/internal/pending_rename.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"

namespace zelk::user {

namespace {

struct KindInfo {
    const char *name;    // in the record folder
    const char *path;
    const char *header;  // the first line
    bool twoNames;       // "<id>:<from>:<to>", else "<id>:<name>"
};

KindInfo info_of(PendingKind kind)
{
    switch (kind) {
    case PendingKind::GroupRenames:
        return {"pending_group_rename", "/usr/zelk/etc/user_set/pending_group_rename",
                "#pending group renames", true};
    case PendingKind::UserHomes:
        return {"pending_homes", "/usr/zelk/etc/user_set/pending_homes", "#pending user homes",
                false};
    case PendingKind::UserRenames:
        break;
    }
    return {"pending_rename", kPendingRenameFile, "#pending user renames", true};
}

// A change touches at most a few thousand accounts; anything larger is no
// record of ours.
constexpr size_t kMaxRecordBytes = 1 << 20;

bool fits_line(const std::string &name)
{
    return !name.empty() && name.find_first_of(":\r\n", 0, 3) == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Root's (or this process's owner's) and closed to group and others for
// writing; a folder closed to them altogether.
bool trusted(const struct stat &st, bool folder)
{
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0
                  : S_ISREG(st.st_mode) && (st.st_mode & 022) == 0;
}

// The record's folder, made when missing, checked through its descriptor;
// an invalid descriptor (logged) when it cannot be trusted.
ylib::UniqueFd open_folder(bool create)
{
    if (create && mkdir(kPendingRenameDir, 0700) != 0 && errno != EEXIST) {
        YLOG_ERR("mkdir(%s) failed, errno=%m", kPendingRenameDir);
        return ylib::UniqueFd();
    }
    ylib::UniqueFd dir(open(kPendingRenameDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) {
        if (errno != ENOENT)
            YLOG_ERR("open(%s) failed, errno=%m", kPendingRenameDir);
        return dir;
    }
    struct stat st {};
    if (fstat(dir.Get(), &st) != 0 || !trusted(st, true)) {
        YLOG_ERR("%s is not a folder of root's closed to others, not used.", kPendingRenameDir);
        return ylib::UniqueFd();
    }
    return dir;
}

}  // namespace

std::optional<std::string> PendingText(PendingKind kind, const std::vector<PendingRename> &items)
{
    const KindInfo k = info_of(kind);
    std::string text = std::string(k.header) + "\n";
    for (const auto &r : items) {
        if (!fits_line(r.from) || (k.twoNames && !fits_line(r.to)))
            return std::nullopt;
        text += std::to_string(r.uid) + ":" + r.from;
        if (k.twoNames)
            text += ":" + r.to;
        text += "\n";
    }
    return text;
}

std::optional<std::vector<PendingRename>> ParsePending(PendingKind kind, const std::string &text)
{
    const KindInfo k = info_of(kind);
    const std::string header = std::string(k.header) + "\n";
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::vector<PendingRename> items;
    size_t at = header.size();
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return std::nullopt;  // a record is written whole, last newline included
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const size_t c1 = line.find(':');
        if (c1 == std::string::npos || c1 == 0)
            return std::nullopt;
        const size_t c2 = line.find(':', c1 + 1);
        if (k.twoNames ? c2 == std::string::npos || line.find(':', c2 + 1) != std::string::npos
                       : c2 != std::string::npos)
            return std::nullopt;
        const std::string id = line.substr(0, c1);
        if (id.find_first_not_of("0123456789") != std::string::npos || id.size() > 10)
            return std::nullopt;
        const unsigned long value = std::strtoul(id.c_str(), nullptr, 10);
        if (value > UINT32_MAX)
            return std::nullopt;
        PendingRename r{static_cast<uint32_t>(value), line.substr(c1 + 1, c2 - c1 - 1),
                        k.twoNames ? line.substr(c2 + 1) : line.substr(c1 + 1)};
        if (r.from.empty() || r.to.empty())
            return std::nullopt;
        items.push_back(std::move(r));
    }
    return items;
}

int WritePending(PendingKind kind, const std::vector<PendingRename> &items)
{
    const KindInfo k = info_of(kind);
    const auto text = PendingText(kind, items);
    if (!text) {
        YLOG_ERR("A changed account's name cannot be recorded in %s.", k.path);
        return -1;
    }
    ylib::UniqueFd dir = open_folder(true);
    if (!dir.Valid())
        return -1;
    // A folder made by a writer with another mask, or left open by hand.
    struct stat st {};
    if (fstat(dir.Get(), &st) == 0 && (st.st_mode & 07777) != 0700)
        (void)fchmod(dir.Get(), 0700);
    const int rc = ylib::ReplaceFileContent(k.path, *text, 0, 0, 0600);
    if (rc != 0) {
        YLOG_ERR("%s not written. zelkerr=0x%04X", k.path, rc);
        return -1;
    }
    return 0;
}

std::vector<PendingRename> ReadPending(PendingKind kind)
{
    const KindInfo k = info_of(kind);
    ylib::UniqueFd dir = open_folder(false);
    if (!dir.Valid())
        return {};
    ylib::UniqueFd fd(openat(dir.Get(), k.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT)
            YLOG_ERR("open(%s) failed, errno=%m", k.path);
        return {};
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !trusted(st, false) ||
        static_cast<size_t>(st.st_size) > kMaxRecordBytes) {
        YLOG_ERR("%s is not a record of root's, not used.", k.path);
        return {};
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    auto items = ParsePending(kind, text);
    if (!items) {
        YLOG_ERR("%s is no record of pending account changes, not used.", k.path);
        return {};
    }
    return *items;
}

void RemovePending(PendingKind kind)
{
    const KindInfo k = info_of(kind);
    ylib::UniqueFd dir = open_folder(false);
    if (!dir.Valid())
        return;
    // A writer killed before its rename left its temporary beside the record.
    ylib::RemoveDeadTemporaries(k.path);
    if (unlinkat(dir.Get(), k.name, 0) != 0) {
        if (errno != ENOENT)
            YLOG_ERR("unlink(%s) failed, errno=%m", k.path);
        return;
    }
    if (fsync(dir.Get()) != 0)
        YLOG_ERR("fsync(%s) failed, errno=%m", kPendingRenameDir);
}

}  // namespace zelk::user
