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

constexpr const char *kHeader = "#pending user renames";
// A batch renames at most a few thousand users; anything larger is no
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

std::optional<std::string> PendingRenameText(const std::vector<PendingRename> &renames)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto &r : renames) {
        if (!fits_line(r.from) || !fits_line(r.to))
            return std::nullopt;
        text += std::to_string(r.uid) + ":" + r.from + ":" + r.to + "\n";
    }
    return text;
}

std::optional<std::vector<PendingRename>> ParsePendingRenames(const std::string &text)
{
    const std::string header = std::string(kHeader) + "\n";
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::vector<PendingRename> renames;
    size_t at = header.size();
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            return std::nullopt;  // a record is written whole, last newline included
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const size_t c1 = line.find(':');
        const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos || line.find(':', c2 + 1) != std::string::npos || c1 == 0)
            return std::nullopt;
        const std::string uid = line.substr(0, c1);
        if (uid.find_first_not_of("0123456789") != std::string::npos || uid.size() > 10)
            return std::nullopt;
        const unsigned long value = std::strtoul(uid.c_str(), nullptr, 10);
        if (value > UINT32_MAX)
            return std::nullopt;
        PendingRename r{static_cast<uint32_t>(value), line.substr(c1 + 1, c2 - c1 - 1),
                        line.substr(c2 + 1)};
        if (r.from.empty() || r.to.empty())
            return std::nullopt;
        renames.push_back(std::move(r));
    }
    return renames;
}

int WritePendingRenames(const std::vector<PendingRename> &renames)
{
    const auto text = PendingRenameText(renames);
    if (!text) {
        YLOG_ERR("A renamed user's name cannot be recorded in %s.", kPendingRenameFile);
        return -1;
    }
    ylib::UniqueFd dir = open_folder(true);
    if (!dir.Valid())
        return -1;
    // A folder made by a writer with another mask, or left open by hand.
    struct stat st {};
    if (fstat(dir.Get(), &st) == 0 && (st.st_mode & 07777) != 0700)
        (void)fchmod(dir.Get(), 0700);
    const int rc = ylib::ReplaceFileContent(kPendingRenameFile, *text, 0, 0, 0600);
    if (rc != 0) {
        YLOG_ERR("%s not written. zelkerr=0x%04X", kPendingRenameFile, rc);
        return -1;
    }
    return 0;
}

std::vector<PendingRename> ReadPendingRenames()
{
    ylib::UniqueFd dir = open_folder(false);
    if (!dir.Valid())
        return {};
    ylib::UniqueFd fd(
        openat(dir.Get(), "pending_rename", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT)
            YLOG_ERR("open(%s) failed, errno=%m", kPendingRenameFile);
        return {};
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !trusted(st, false) ||
        static_cast<size_t>(st.st_size) > kMaxRecordBytes) {
        YLOG_ERR("%s is not a record of root's, not used.", kPendingRenameFile);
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
    auto renames = ParsePendingRenames(text);
    if (!renames) {
        YLOG_ERR("%s is no record of renames, not used.", kPendingRenameFile);
        return {};
    }
    return *renames;
}

void RemovePendingRenames()
{
    ylib::UniqueFd dir = open_folder(false);
    if (!dir.Valid())
        return;
    if (unlinkat(dir.Get(), "pending_rename", 0) != 0) {
        if (errno != ENOENT)
            YLOG_ERR("unlink(%s) failed, errno=%m", kPendingRenameFile);
        return;
    }
    if (fsync(dir.Get()) != 0)
        YLOG_ERR("fsync(%s) failed, errno=%m", kPendingRenameDir);
}

}  // namespace zelk::user
