/*
 * Checks the texts of a domain join or leave, runs the join tool with the password on its standard
 * input, and copies or restores small configuration files. The checks build on one another:
 * JoinContextReady rules out missing pointers and then hands over to JoinContextValid, which picks
 * a character rule for each field. The file steps read their sources whole before they replace the
 * target, so a source that cannot be read leaves the target as it was.
 */
#include "accounts/internal/join_steps.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/domain_tools.h"
#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_proc.h"

namespace zelk::wins {

namespace {

bool join_alnum(char c)
{
    // The ASCII ranges are spelled out so that the locale has no say; a byte above 0x7F fails
    // whether char is signed or not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An empty text passes, as no character fails; a caller that needs content tests for it, as
// JoinRealmValid does.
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
        // Without the cast, a platform with signed char would see a UTF-8 byte such as 0xC3 as
        // negative, hence below 0x20, and refuse it.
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
    // A leading "-" would read as an option to the tools that take it.
    return !name.empty() && name.front() != '-' && JoinTextClean(name) &&
           name.find_first_of(";=\"><*+:\\|?,[]/") == std::string_view::npos;
}

bool JoinContextValid(const ZELKWINJOIN &ctx)
{
    // Holds the name of the first field that fails; each null test stands before the check that
    // reads the text. The mode decides the domain's rule: "my_lab" passes with mode 0, as a
    // workgroup may hold "_", but fails with another mode, as a realm may not.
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
    // These tests must come first, because JoinContextValid takes a reference and ctx is
    // dereferenced to call it.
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
    // Room for the newline is reserved before the password is copied in. Otherwise the append
    // could move the text to a larger block and free the old one with the password still in it.
    text_.reserve(std::strlen(password) + 2);
    text_ = password;
    text_ += '\n';
}

// A plain memset just before the memory is freed could be optimized away; explicit_bzero is not.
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
    // O_TRUNC drops the previous run's output, and O_NOFOLLOW makes the open fail when the last
    // path component is a symbolic link. The mode argument counts only when the file is created.
    ylib::UniqueFd out(open(ZELK_LAST_JOIN_INFO,
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An older file may have been readable by others: the output can name
    // the account.
    if (!out.Valid() || fchmod(out.Get(), 0600) != 0) {
        YLOG_ERR("open(%s) failed. errno=%m", ZELK_LAST_JOIN_INFO);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // A null password and an empty one differ: null passes no secret to the tool, while "" passes
    // a lone newline.
    const ToolEnvironment env(password != nullptr);
    const JoinSecret secret(password != nullptr ? password : "");
    const int status = YLIBCProcExecWithSecret(argv[0], argv, env.Get(),
                                               password != nullptr ? secret.Get() : nullptr,
                                               out.Get(), out.Get());
    fsync(out.Get());
    return status;
}

namespace {

bool join_read_file(const char *path, std::string &text, struct stat &st)
{
    ylib::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // fstat asks the open descriptor, not the path, so the owner and mode the callers reuse belong
    // to the very file that is read.
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !ylib::ReadAll(fd.Get(), text)) {
        YLOG_ERR("read(%s) failed. errno=%m", path);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return false;
    }
    return true;
}

// [begin, end) of the [global] block: its header line up to the next
// section header; npos when there is none.
std::pair<size_t, size_t> join_global_block(const std::string &text)
{
    // For "[a]\nx\n[global]\ny\n[b]\n" the result is {6, 17}: the header at 6 opens the block and
    // the one at 17 closes it. The closing test runs before the opening one, so a second [global]
    // header also ends the block.
    size_t begin = std::string::npos;
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find('\n', pos);
        // One past the newline, or the end of the text for a last line without one; pos therefore
        // moves on in every round.
        eol = eol == std::string::npos ? text.size() : eol + 1;
        std::string_view line(text.data() + pos, eol - pos);
        const size_t lead = line.find_first_not_of(" \t");
        const bool header = lead != std::string_view::npos && line[lead] == '[';
        if (header && begin != std::string::npos)
            return {begin, pos};
        if (header && YLIBCFileMatchSection(line.data(), static_cast<int>(line.size()),
                                            "global") == 1)
            begin = pos;
        pos = eol;
    }
    return {begin, text.size()};
}

}  // namespace

int JoinCopyFile(const char *from, const char *to)
{
    std::string text;
    struct stat st {};
    if (!join_read_file(from, text, st))
        return -1;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    const int code = ylib::ReplaceFileContent(to, text, st.st_uid, st.st_gid, st.st_mode & 07777);
    if (code != 0) {
        YLOG_ERR("copy %s to %s failed [%X]", from, to, static_cast<unsigned>(code));
        YLIB_SET_ERR(code);
        return -1;
    }
    return 0;
}

int JoinRestoreGlobal(const char *conf, const char *backup)
{
    std::string now;
    std::string old;
    struct stat st {};
    struct stat oldSt {};
    if (!join_read_file(backup, old, oldSt) || !join_read_file(conf, now, st))
        return -1;
    const auto [oldBegin, oldEnd] = join_global_block(old);
    // A backup without the block leaves conf untouched and counts as success.
    if (oldBegin == std::string::npos)
        return 0;
    std::string block = old.substr(oldBegin, oldEnd - oldBegin);
    // A block at the very end of the backup may lack its newline; the next section header of conf
    // would then be glued to its last line.
    if (!block.empty() && block.back() != '\n')
        block += '\n';
    const auto [begin, end] = join_global_block(now);
    // The missing block needs its own case: substr(0, npos) would take the whole text and put the
    // block last instead of first.
    const std::string restored = begin == std::string::npos
                                     ? block + now
                                     : now.substr(0, begin) + block + now.substr(end);
    // Owner and mode come from conf itself, not from the backup.
    const int code = ylib::ReplaceFileContent(conf, restored, st.st_uid, st.st_gid,
                                              st.st_mode & 07777);
    if (code != 0) {
        YLOG_ERR("restore %s failed [%X]", conf, static_cast<unsigned>(code));
        YLIB_SET_ERR(code);
        return -1;
    }
    return 0;
}

bool AdsInfoAsk(const char *option, const char *target)
{
    const char *const argv[] = {ZELK_NET_TOOL, "ads", "info", option, target, nullptr};
    const ToolEnvironment env(false);
    // Any result but 0 counts as no answer, so the caller cannot tell one kind of failure from
    // another.
    return RunIntoFile(argv, env.Get(), nullptr, ZELK_ADSINFO_FILE) == 0;
}

}  // namespace zelk::wins
