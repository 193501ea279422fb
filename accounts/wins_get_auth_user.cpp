#include <cstdio>
#include <cstring>
#include <string.h>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "zelk_wins.h"

namespace {

// One part of the credential line into its buffer; false when it does not
// fit.
bool copy_auth_part(const char *from, size_t len, char *to, int cbTo)
{
    if (len >= static_cast<size_t>(cbTo))
        return false;
    std::memcpy(to, from, len);
    to[len] = '\0';
    return true;
}

}  // namespace

extern "C" int WINIGetAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser,
                               char *szPass, int cbPass)
{
    if (szDomain == nullptr || cbDomain <= 0 || szUser == nullptr || cbUser <= 0 ||
        szPass == nullptr || cbPass <= 0) {
        YLOG_ERR("get auth user parameter fail");
        return -1;
    }
    szDomain[0] = szUser[0] = szPass[0] = '\0';
    ylib::child::ProgramReader tool({ZELK_NET_TOOL, "getauthuser"});
    if (tool.Stream() == nullptr) {
        YLOG_ERR("get auth user fail");
        return -1;
    }
    // Unbuffered: the line goes from the reader's output (which it wipes)
    // straight into our own buffer, so no stdio buffer keeps a copy of the
    // password after it is wiped.
    setvbuf(tool.Stream(), nullptr, _IONBF, 0);
    char line[2 * 1025 + 129 + 4];
    int result = -1;
    if (std::fgets(line, sizeof line, tool.Stream()) == nullptr) {
        YLOG_ERR("verify auth user fail");
    } else {
        // DOMAIN\user%password
        const size_t end = std::strcspn(line, "\n");
        // A line longer than the three buffers together cannot fit them.
        const bool whole = line[end] == '\n' || end + 1 < sizeof line;
        const char *domainEnd = static_cast<const char *>(std::memchr(line, '\\', end));
        const char *user = domainEnd ? domainEnd + 1 : line + end;
        const size_t domainLen = static_cast<size_t>((domainEnd ? domainEnd : line + end) - line);
        const size_t rest = static_cast<size_t>(line + end - user);
        const char *userEnd = static_cast<const char *>(std::memchr(user, '%', rest));
        const size_t userLen = static_cast<size_t>((userEnd ? userEnd : user + rest) - user);
        const char *pass = userEnd ? userEnd + 1 : user + rest;
        const size_t passLen = static_cast<size_t>(line + end - pass);
        if (!whole)
            YLOG_ERR("get auth user, pass buffer size not enough");
        else if (!copy_auth_part(line, domainLen, szDomain, cbDomain))
            YLOG_ERR("get auth user, domain buffer size not enough");
        else if (!copy_auth_part(user, userLen, szUser, cbUser))
            YLOG_ERR("get auth user, user buffer size not enough");
        else if (!copy_auth_part(pass, passLen, szPass, cbPass))
            YLOG_ERR("get auth user, pass buffer size not enough");
        else
            result = 0;
    }
    explicit_bzero(line, sizeof line);
    tool.Close();
    if (result != 0)
        explicit_bzero(szPass, static_cast<size_t>(cbPass));
    return result;
}
