/*
 * Turns on the PostgreSQL PDO driver by rewriting the PHP extension list line by line. The rewrite
 * reports where it stopped, and the switch turns that into a log line and a result of 0 or -1,
 * which the step logs and returns.
 */
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/internal/line_rewrite.h"
#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"

namespace {

using namespace updt::steps;

// Rewrites the list with the commented-out PostgreSQL line switched on;
// the web server reads it, so it keeps its owner and mode.
int SwitchOnPdoPgsql()
{
    // The match may sit anywhere in a line, and the whole line is then replaced, so text around it
    // goes too; the replacement therefore brings its own line end.
    const ylib::LineRewrite r = ylib::RewriteLines(kPhpExtensions, [](std::string_view text) {
        return text.find(";extension = pdo_pgsql.so") != std::string_view::npos
                   ? std::string_view("extension = pdo_pgsql.so\n")
                   : text;
    });
    using Stop = ylib::LineRewrite::Stop;
    switch (r.stop) {
    case Stop::kDone:
        return 0;
    case Stop::kOpen:
        // A missing list means there is nothing to switch on, so it counts as success; other open
        // errors fail the step.
        if (r.error == ENOENT) {
            STEP_LOG("Not found %s ", kPhpExtensions);
            return 0;
        }
        STEP_LOG("open %s failed (%s)", kPhpExtensions, strerror(r.error));
        return -1;
    case Stop::kTemp:
        STEP_LOG("mkstemp %s failed (%s)", kPhpExtensions, strerror(r.error));
        return -1;
    case Stop::kWrite:
        STEP_LOG("write file fail! (%s)", strerror(r.error));
        return -1;
    case Stop::kRead:
        STEP_LOG("parse error! (%s)", strerror(r.error));
        return -1;
    case Stop::kCommit:
        STEP_LOG("%s error! (%s)", r.code == YLIB_ERR_RENAME ? "rename" : "write", strerror(r.error));
        return -1;
    }
    return -1;
}

}  // namespace

extern "C" int UpdateForceEnablePdoPgsql(void)
{
    const int result = SwitchOnPdoPgsql();
    STEP_LOG_ERR_COLON("UpdateForceEnablePdoPgsql", result);
    return result;
}
