#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {

using namespace updt::steps;

// Copies the list with the commented-out PostgreSQL line switched on.
int SwitchOnPdoPgsql()
{
    FilePtr in(fopen(kPhpExtensions, "r"));
    struct stat st {};
    if (!in) {
        if (errno == ENOENT) {
            STEP_LOG("Not found %s ", kPhpExtensions);
            return 0;
        }
        STEP_LOG("open %s failed (%s)", kPhpExtensions, strerror(errno));
        return -1;
    }
    if (fstat(fileno(in.get()), &st) != 0) {
        STEP_LOG("open %s failed (%s)", kPhpExtensions, strerror(errno));
        return -1;
    }
    std::string temp = std::string(kPhpExtensions) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        STEP_LOG("mkstemp %s failed (%s)", temp.c_str(), strerror(errno));
        return -1;
    }
    FilePtr out(fdopen(fd, "w"));
    if (!out) {
        STEP_LOG("fdopen failed (%s)", strerror(errno));
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    // The web server reads the list: it keeps its owner and mode.
    bool ok = fchown(fd, st.st_uid, st.st_gid) == 0 && fchmod(fd, st.st_mode & 07777) == 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while (ok && (len = getline(&line, &cap, in.get())) >= 0) {
        std::string_view text(line, static_cast<std::size_t>(len));
        if (text.find(";extension = pdo_pgsql.so") != std::string_view::npos)
            text = "extension = pdo_pgsql.so\n";
        if (fwrite(text.data(), 1, text.size(), out.get()) != text.size()) {
            STEP_LOG("write file fail! (%s)", strerror(errno));
            ok = false;
        }
    }
    free(line);
    if (ok && ferror(in.get())) {
        STEP_LOG("parse error! (%s)", strerror(errno));
        ok = false;
    }
    ok = ok && fflush(out.get()) == 0 && fsync(fd) == 0;
    if (fclose(out.release()) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), kPhpExtensions) != 0) {
        STEP_LOG("rename error! (%s)", strerror(errno));
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UpdateForceEnablePdoPgsql(void)
{
    const int result = SwitchOnPdoPgsql();
    STEP_LOG_ERR_COLON("UpdateForceEnablePdoPgsql", result);
    return result;
}
