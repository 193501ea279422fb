/*
 * Logs the join user in to Kerberos with kinit, after writing the configuration and syncing the
 * clock for each try. When addresses are in use, a failed first try is repeated once with the
 * configuration narrowed to them. A final failure is stored as the step's state, with kinit's own
 * first error line where it is usable.
 */
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/fd.h"
#include "core/internal/kernel_calls.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "ylib_proc.h"
#include "zelk_wins.h"

namespace {

const char kKrb5Step[] = "WINIDoKrb5Login";

// One kinit run: its exit status (-1 when it could not run) and the first
// line of its error output.
int krb5_kinit_run(const ZELKWINJOIN &ctx, std::string &firstError)
{
    const std::string principal = std::string(ctx.szUser) + "@" + ctx.szRealm;
    ylib::UniqueFd err = ylib::MemoryFile("kinit-err");
    if (!err.Valid())
        return -1;
    // A user name may begin with "-": after "--" it is never an option.
    const char *const argv[] = {ZELK_KINIT_TOOL, "--", principal.c_str(), nullptr};
    const zelk::wins::ToolEnvironment env(false);
    const zelk::wins::JoinSecret secret(ctx.szPasswd);
    // The password travels apart from argv, and the error output lands in the memory file.
    const int status =
        YLIBCProcExecWithSecret(ZELK_KINIT_TOOL, argv, env.Get(), secret.Get(), -1, err.Get());
    std::string text;
    // The tool's writes moved the offset that this descriptor shares, so reading without the
    // rewind would start at the end and find nothing.
    if (lseek(err.Get(), 0, SEEK_SET) == 0)
        ylib::ReadAll(err.Get(), text);
    // Either line ending cuts the text, so "a\r\nb" gives "a"; with no line break the whole text
    // is kept.
    firstError = text.substr(0, text.find_first_of("\r\n"));
    return status;
}

}  // namespace

extern "C" int WINIDoKrb5Login(PZELKWINJOIN pCtx, int blWithAddr)
{
    if (pCtx == nullptr || pCtx->szUser == nullptr || pCtx->szPasswd == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // At most two passes: the continue below is reached only while firstTry is 1, and the loop
    // step then sets it to 0.
    for (int firstTry = 1;; firstTry = 0) {
        // Rewritten on each pass because firstTry changes its content; 1 is the success value.
        if (WINICreateKrb5Conf(pCtx, blWithAddr, firstTry) != 1) {
            YLOG_ERR("can't create krb5 conf");
            WINIStateSet(kKrb5Step, ZELK_WIN_STATE_ERROR);
            return -1;
        }
        // The ticket needs the domain's time; a failure here shows in kinit.
        const char *const syncArgv[] = {ZELK_SYNCDCTIME_TOOL, pCtx->szRealm, nullptr};
        const zelk::wins::ToolEnvironment env(false);
        YLIBCProcExecWithSecret(ZELK_SYNCDCTIME_TOOL, syncArgv, env.Get(), nullptr, -1, -1);

        std::string firstError;
        const int status = krb5_kinit_run(*pCtx, firstError);
        if (status == 0) {
            YLOG_ERR("kinit success");
            return 0;
        }
        // A tool that could not run, or that ended with 255, is not retried.
        if (status < 0 || status == 255) {
            YLOG_ERR("%s fail", ZELK_KINIT_TOOL);
            WINIStateSet(kKrb5Step, ZELK_WIN_STATE_ERROR);
            return -1;
        }
        // Only a login with addresses has a second, different configuration to try.
        if (blWithAddr != 0 && firstTry != 0)
            continue;
        // The tool's text becomes the state only if it is present and passes the check; otherwise
        // the general error state stands in.
        if (firstError.empty() || !zelk::wins::JoinTextClean(firstError))
            firstError = ZELK_WIN_STATE_ERROR;
        YLOG_ERR("kinit failed %s", firstError.c_str());
        WINIStateSet(kKrb5Step, firstError.c_str());
        return -1;
    }
}
