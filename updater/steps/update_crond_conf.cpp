#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex.h>
#include <string>
#include <sys/stat.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_schedule.h"

namespace {

// The two basic regular expressions of the jobs older firmwares put in
// the crontab.
struct CrondPatterns {
    regex_t vacuum{}, logs{};
    bool haveVacuum = false, haveLogs = false, ok = false;
    CrondPatterns()
    {
        haveVacuum = regcomp(&vacuum, "vacuumdb", REG_NOSUB) == 0;
        haveLogs = regcomp(&logs, "/bin/rm -f /var/log/\\*.html", REG_NOSUB) == 0;
        ok = haveVacuum && haveLogs;
    }
    ~CrondPatterns()
    {
        if (haveVacuum) regfree(&vacuum);
        if (haveLogs) regfree(&logs);
    }
    CrondPatterns(const CrondPatterns &) = delete;
    CrondPatterns &operator=(const CrondPatterns &) = delete;
    bool Drops(const std::string &line) const
    {
        return regexec(&vacuum, line.c_str(), 0, nullptr, 0) == 0 ||
               regexec(&logs, line.c_str(), 0, nullptr, 0) == 0;
    }
};

}  // namespace

// The crontab is edited here in one atomic rewrite: a shell pipe into a
// file in /tmp and a move over the crontab could empty it (a failed grep
// still moves its empty output) or cut it.
extern "C" int UpdateCrondConf(void)
{
    CrondPatterns patterns;
    updt::steps::FilePtr in(fopen(ZELK_CRONTAB, "re"));
    struct stat st {};
    if (!patterns.ok || !in || fstat(fileno(in.get()), &st) != 0) {
        if (in || errno != ENOENT) STEP_LOG("Failed to remove vacuumdb from crontab.");
        STEP_LOG("%s", "UpdateCrondConf");
        return 0;
    }
    std::string kept;
    bool dropped = false;
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    while ((n = getline(&buf, &cb, in.get())) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (patterns.Drops(text))
            dropped = true;
        else
            kept += line;
    }
    free(buf);
    const bool readFailed = ferror(in.get()) != 0;
    in.reset();
    // A crontab that cannot be rewritten stays whole as it was; the step
    // fails so that the update says so and its next run drops the jobs.
    int result = 0;
    if (readFailed) {
        STEP_LOG("Failed to remove vacuumdb from crontab.");
    } else if (dropped) {
        if (const int rc = ylib::ReplaceFileContent(ZELK_CRONTAB, kept, st.st_uid, st.st_gid,
                                                    st.st_mode & 07777);
            rc != 0) {
            STEP_LOG("Failed to remove \"rm -f /var/log/*.html\" from crontab.");
            result = updt::steps::FailedWrite(rc, __LINE__);
        }
    }
    STEP_LOG("%s", "UpdateCrondConf");
    return result;
}
