/*
 * Supports building domain user and group lists with external tools and refreshing a database from
 * them. A builder checks BuilderRunning, takes the pid file with ClaimPidFile, and gives it back
 * with ReleasePidFile; the pid file is the state these three share between processes. RunIntoFile
 * captures a tool's output, with ToolEnvironment supplying its environment. DomainDbRefresh sits
 * on top: it renews the list, then decides whether the database is rebuilt from it.
 */
#include "accounts/internal/domain_tools.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_proc.h"
#include "zelk_wins.h"

namespace zelk::wins {

namespace {

// What a builder's pid file says. The files lie in /tmp: only a file of
// ours is believed; anything else there (another user's "1", a link, a
// FIFO) says nothing and is no builder's.
struct PidFile {
    pid_t pid = 0;           // 0 when it holds none
    bool present = false;    // something is at the path
    bool ours = false;       // and it is a file of ours
};

// Tells three cases apart for the callers: nothing at the path, something that is not ours, and a
// file of ours with or without a usable pid.
PidFile read_pid_file(const char *pidFile)
{
    PidFile out;
    ylib::UniqueFd fd = ylib::shared::OpenOwn(pidFile, O_RDONLY);
    if (!fd.Valid()) {
        struct stat st {};
        // The open's errno is tested before lstat can change it. lstat does not follow links, so a
        // link with a missing target still counts as present.
        out.present = errno != ENOENT || lstat(pidFile, &st) == 0;
        return out;
    }
    out.present = out.ours = true;
    // One byte is held back from the read, so the text stays zero-terminated for strtol.
    char text[32] = {};
    const ssize_t n = read(fd.Get(), text, sizeof text - 1);
    if (n <= 0)
        return out;
    char *end = nullptr;
    errno = 0;
    const long pid = std::strtol(text, &end, 10);
    // Zero and negative numbers are refused because kill would take them as process groups, not as
    // one process. "4321\n" gives 4321; the line end is left unparsed.
    if (errno != 0 || end == text || pid <= 0 || pid > 0x3FFFFFFF)
        return out;
    out.pid = static_cast<pid_t>(pid);
    return out;
}

// Moves a pid file that is not ours out of the way, so that it stops no
// build.
void set_aside_untrusted(const char *pidFile)
{
    YLOG_ERR("%s is not a pid file of ours; set aside.", pidFile);
    if (!ylib::shared::SetAside(pidFile))
        YLOG_ERR("rename(%s) failed. errno=%m", pidFile);
}

}  // namespace

// "dc1:389,*,,dc2\n" gives "dc1" and "dc2": the port and line end are cut, the "*" entry and the
// empty one dropped.
std::vector<std::string> ServerEntries(std::string_view list)
{
    std::vector<std::string> entries;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (entry.find('*') != std::string_view::npos)
            continue;
        entry = entry.substr(0, entry.find_first_of(":\r\n"));
        if (!entry.empty())
            entries.emplace_back(entry);
    }
    return entries;
}

ToolEnvironment::ToolEnvironment(bool passwordOnStdin)
{
    if (const char *path = getenv("PATH"))
        items_.push_back(std::string("PATH=") + path);
    if (passwordOnStdin)
        items_.emplace_back("PASSWD_FD=0");
    // The pointers are taken after the last push, since a growing items_ moves its strings and
    // would leave earlier pointers dangling. They stay good as long as items_ is unchanged.
    for (const std::string &item : items_)
        ptrs_.push_back(item.c_str());
    // The null pointer ends the array, as an envp needs.
    ptrs_.push_back(nullptr);
}

int RunIntoFile(const char *const argv[], const char *const envp[], const char *secret,
                const char *path, off_t *pcbOut)
{
    // The old content is gone before the tool starts, so a failed run leaves whatever it wrote up
    // to then.
    ylib::UniqueFd out(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.Valid()) {
        YLOG_ERR("open(%s) failed. errno=%m", path);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const int status = YLIBCProcExecWithSecret(argv[0], argv, envp, secret, out.Get(), -1);
    struct stat st {};
    // An output that cannot be synced, measured or closed gives -1 even when the tool itself
    // exited with 0.
    if (fsync(out.Get()) != 0 || fstat(out.Get(), &st) != 0 || !out.Close()) {
        YLOG_ERR("write(%s) failed. errno=%m", path);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    // The size is given for a non-zero exit status too; the caller has to check both.
    if (pcbOut != nullptr)
        *pcbOut = st.st_size;
    return status;
}

// Any kind other than ZELK_DOMAIN_LIST_GROUP is taken as the user list, here and in
// DomainListPidFile.
const char *DomainListPath(int kind)
{
    return kind == ZELK_DOMAIN_LIST_GROUP ? ZELK_DOMAIN_GROUP : ZELK_DOMAIN_USER;
}

const char *DomainListPidFile(int kind)
{
    return kind == ZELK_DOMAIN_LIST_GROUP ? ZELK_DOMAIN_GROUP_PID : ZELK_DOMAIN_USER_PID;
}

// The name lies in the list's own directory, and the pid keeps builders in different processes
// from writing to the same file.
std::string DomainListTemp(int kind, pid_t pid)
{
    return std::string(DomainListPath(kind)) + ".tmp." + std::to_string(static_cast<unsigned>(pid));
}

bool BuilderRunning(const char *pidFile)
{
    const PidFile file = read_pid_file(pidFile);
    if (!file.present)
        return false;
    if (!file.ours) {
        set_aside_untrusted(pidFile);
        return false;
    }
    // Signal 0 delivers nothing and just tests for the process. EPERM means it exists under
    // another user, so it counts as running.
    if (file.pid > 0 && (kill(file.pid, 0) == 0 || errno == EPERM))
        return true;
    // A builder that died leaves its file behind; it must not stop every
    // later build.
    syslog(LOG_INFO, "%s:%d stale %s removed", __FILE_NAME__, __LINE__, pidFile);
    if (unlink(pidFile) != 0 && errno != ENOENT)
        YLOG_ERR("unlink(%s) failed. errno=%m", pidFile);
    return false;
}

// O_EXCL makes creation the claim itself: of several processes trying at once, one succeeds. The
// second attempt is for a name freed by setting a foreign file aside.
PidClaim ClaimPidFile(const char *pidFile)
{
    ylib::UniqueFd fd;
    int err = 0;
    for (int attempt = 0; attempt < 2 && !fd.Valid(); ++attempt) {
        fd.Reset(open(pidFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        // Kept apart because the calls below overwrite errno.
        err = errno;
        if (fd.Valid() || err != EEXIST)
            break;
        // Only a builder of ours holds the name; whatever else was put there
        // since the look before is moved away and the claim made again.
        const PidFile file = read_pid_file(pidFile);
        // A file that vanished since the open means another builder held the name a moment ago, so
        // this also counts as Taken.
        if (file.ours || !file.present)
            return PidClaim::Taken;
        set_aside_untrusted(pidFile);
    }
    if (!fd.Valid()) {
        errno = err;
        return err == EEXIST ? PidClaim::Taken : PidClaim::Failed;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%u\n", static_cast<unsigned>(getpid()));
    // A short write counts as a failure, and the file is removed so that an incomplete pid does
    // not hold the name.
    if (write(fd.Get(), text, static_cast<size_t>(n)) != n || !fd.Close()) {
        unlink(pidFile);
        return PidClaim::Failed;
    }
    return PidClaim::Claimed;
}

void ReleasePidFile(const char *pidFile)
{
    const PidFile file = read_pid_file(pidFile);
    // The pid is compared so that a forked child or a late caller does not remove a file claimed
    // by another process.
    if (file.ours && file.pid == getpid())
        unlink(pidFile);
}

int DomainDbRefresh(int force, int kind, const std::function<int()> &listChanged,
                    int (*rebuild)(), const RefreshLogs &logs)
{
    const char *list = DomainListPath(kind);
    struct stat st {};
    // The tests run in order: force skips the freshness check, and ZELKWinGetDomainUG runs just
    // when one of the two asks for it. If it fails while a list of, say, 2048 bytes exists, the
    // result is 0 with no rebuild, even when forced.
    if ((force != 0 || BlWINIFileIsFresh(list) != 0) && ZELKWinGetDomainUG(kind) != 0) {
        if (stat(list, &st) == 0 && st.st_size > 0) {
            syslog(LOG_ERR, logs.oldKept, __FILE_NAME__, __LINE__);
            return 0;
        }
        syslog(LOG_ERR, logs.failed, __FILE_NAME__, __LINE__);
        return -1;
    }
    if (stat(list, &st) != 0) {
        syslog(LOG_INFO, logs.notReady, __FILE_NAME__, __LINE__, list);
        return 0;
    }
    // A forced refresh rebuilds without asking listChanged.
    if (force == 0) {
        const int changed = listChanged();
        if (changed < 0)
            return -1;
        if (changed == 0)
            return 0;
    }
    if (rebuild() != 0) {
        syslog(LOG_ERR, logs.rebuildFailed, __FILE_NAME__, __LINE__, YLIBCErrorGetCode(),
               YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    syslog(LOG_ERR, logs.done, __FILE_NAME__, __LINE__);
    return 1;
}

}  // namespace zelk::wins
