#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/spawn.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "updater/steps/internal/volume_paths.h"

namespace {

// Runs pg_dump with separate arguments and its output in the open file,
// and waits for it: the file is synced only once the dump is whole. The
// run's guard keeps the child ours to collect when the caller ignores
// SIGCHLD.
void DumpInto(int outFd, const char *db)
{
    ylib::spawn::Command cmd;
    cmd.argv = {"/usr/zelk/pgsql/bin/pg_dump", "-C", "-o", "-U", "admin", db};
    cmd.setup.out = outFd;
    cmd.setup.err = ylib::spawn::kInherit;
    cmd.env = {"PATH=/bin:/sbin:/usr/bin:/usr/sbin"};
    (void)ylib::spawn::Run(cmd);
}

// "<volume>/.@pgsql_upgrade", made 0700 by mkdir(2) and reached without
// following a link; -1 when it cannot be had.
int OpenDumpFolder(const std::string &volume)
{
    const std::string dir = volume + "/.@pgsql_upgrade";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        STEP_LOG("Failed to make %s, errno=%d", dir.c_str(), errno);
        return -1;
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) STEP_LOG("Failed to open %s, errno=%d", dir.c_str(), errno);
    return fd;
}

}  // namespace

extern "C" int UPDTDumpPgSqlDB(void)
{
    std::vector<std::string> vols;
    if (!updt::steps::VolumePaths(vols)) return -1;
    if (vols.empty()) return 0;
    const std::string &volume = vols.front();
    ylib::UniqueFd dir(OpenDumpFolder(volume));
    if (dir.Valid()) {
        for (const char *db : {"photo", "download", "surveillance", "roundcubemail"}) {
            const std::string file = std::string(db) + ".sql";
            ylib::UniqueFd out(openat(dir.Get(), file.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out.Valid()) {
                STEP_LOG("Failed to open %s/.@pgsql_upgrade/%s, errno=%d", volume.c_str(),
                         file.c_str(), errno);
                continue;
            }
            fchmod(out.Get(), 0600);
            DumpInto(out.Get(), db);
            fsync(out.Get());
        }
    }
    (void)ylib::spawn::RunAndWait({"/usr/zelk/bin/zelkindex", "-R", "all"});
    return 0;
}
