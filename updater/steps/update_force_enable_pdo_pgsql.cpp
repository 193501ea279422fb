#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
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
    // Named after this writer beside the list: one a killed run left is
    // removed here. The web server reads the list: it keeps its owner and
    // mode.
    ylib::AtomicFile file;
    if (file.Create(kPhpExtensions) != 0) {
        STEP_LOG("mkstemp %s failed (%s)", kPhpExtensions, strerror(errno));
        return -1;
    }
    bool ok = true;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while (ok && (len = getline(&line, &cap, in.get())) >= 0) {
        std::string_view text(line, static_cast<std::size_t>(len));
        if (text.find(";extension = pdo_pgsql.so") != std::string_view::npos)
            text = "extension = pdo_pgsql.so\n";
        if (!ylib::WriteAll(file.Stream(), text)) {
            STEP_LOG("write file fail! (%s)", strerror(errno));
            ok = false;
        }
    }
    free(line);
    if (ok && ferror(in.get())) {
        STEP_LOG("parse error! (%s)", strerror(errno));
        ok = false;
    }
    if (!ok)
        return -1;
    if (file.Commit(st.st_uid, st.st_gid, st.st_mode & 07777) != 0) {
        STEP_LOG("rename error! (%s)", strerror(errno));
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
