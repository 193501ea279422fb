#include "accounts/internal/join_steps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/domain_tools.h"
#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "ylib_proc.h"

namespace zelk::wins {

namespace {

bool join_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool join_all_of(std::string_view text, std::string_view extra)
{
    for (const char c : text)
        if (!join_alnum(c) && extra.find(c) == std::string_view::npos)
            return false;
    return true;
}

}  // namespace

bool JoinTextClean(std::string_view text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

bool JoinRealmValid(std::string_view realm)
{
    return !realm.empty() && join_all_of(realm, ".-");
}

bool JoinControllerValid(std::string_view text) { return join_all_of(text, ".-:,*"); }

bool JoinWorkgroupValid(std::string_view name)
{
    return !name.empty() && JoinTextClean(name) &&
           name.find_first_of(";=\"><*+:\\|?,[]/") == std::string_view::npos;
}

bool JoinContextValid(const ZELKWINJOIN &ctx)
{
    const char *what = nullptr;
    // A leave names the workgroup to serve, a join the domain.
    if (ctx.szDomain == nullptr ||
        !(ctx.mode == 0 ? JoinWorkgroupValid(ctx.szDomain) : JoinRealmValid(ctx.szDomain)))
        what = "domain";
    else if (ctx.szUser == nullptr || !JoinTextClean(ctx.szUser))
        what = "user";
    else if (ctx.szPasswd == nullptr || !JoinTextClean(ctx.szPasswd))
        what = "password";
    else if (!JoinControllerValid(ctx.szDCAddr))
        what = "controller";
    else if (ctx.szRealm[0] != '\0' && !JoinRealmValid(ctx.szRealm))
        what = "realm";
    else if (ctx.szWorkgroup[0] != '\0' && !JoinWorkgroupValid(ctx.szWorkgroup))
        what = "workgroup";
    if (what == nullptr)
        return true;
    YLOG_ERR("join refused: bad %s", what);
    YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    return false;
}

bool JoinContextReady(const ZELKWINJOIN *ctx, const char *badParameter)
{
    if (ctx == nullptr || ctx->szDomain == nullptr || ctx->szUser == nullptr ||
        ctx->szPasswd == nullptr) {
        syslog(LOG_ERR, "%s:%d %s", __FILE_NAME__, __LINE__, badParameter);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return JoinContextValid(*ctx);
}

JoinSecret::JoinSecret(const char *password)
{
    text_.reserve(std::strlen(password) + 2);
    text_ = password;
    text_ += '\n';
}

JoinSecret::~JoinSecret() { explicit_bzero(text_.data(), text_.size()); }

int JoinWriteFile(const char *path, std::string_view text, mode_t mode)
{
    const int code = ylib::ReplaceFileContent(path, text, 0, 0, mode);
    if (code != 0) {
        YLOG_ERR("write(%s) failed [%X]", path, static_cast<unsigned>(code));
        YLIB_SET_ERR(code);
        return -1;
    }
    return 0;
}

int JoinRunNet(const char *const argv[], const char *password)
{
    ylib::UniqueFd out(open(ZELK_LAST_JOIN_INFO,
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An older file may have been readable by others: the output can name
    // the account.
    if (!out.Valid() || fchmod(out.Get(), 0600) != 0) {
        YLOG_ERR("open(%s) failed. errno=%m", ZELK_LAST_JOIN_INFO);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const ToolEnvironment env(password != nullptr);
    const JoinSecret secret(password != nullptr ? password : "");
    const int status = YLIBCProcExecWithSecret(argv[0], argv, env.Get(),
                                               password != nullptr ? secret.Get() : nullptr,
                                               out.Get(), out.Get());
    fsync(out.Get());
    return status;
}

bool AdsInfoAsk(const char *option, const char *target)
{
    const char *const argv[] = {ZELK_NET_TOOL, "ads", "info", option, target, nullptr};
    const ToolEnvironment env(false);
    return RunIntoFile(argv, env.Get(), nullptr, ZELK_ADSINFO_FILE) == 0;
}

}  // namespace zelk::wins
