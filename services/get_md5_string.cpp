/*
 * Has the openssl program hash a text and hands back the digest it prints. The text goes in as the
 * child's input, the run's status is sorted into separately logged failures, and the digest is cut
 * from the first output line. szDigest is written on success only.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int GetMd5String(const char *szText, char *szDigest, int cbDigest)
{
    if (szText == nullptr || szDigest == nullptr || cbDigest < 1) {
        syslog(LOG_ERR, "%s (%d) Invalid input.", __FILE_NAME__, __LINE__);
        return -1;
    }
    std::string out;
    const int status = ylib::push::RunWithInput(ZELK_PUSH_OPENSSL, {"md5"}, szText, out);
    if (status == ylib::push::kRunNoStreams) {
        syslog(LOG_ERR, "Failed to hold %zu bytes for %s, errno=[%d/%m]", std::strlen(szText), ZELK_PUSH_OPENSSL,
               errno);
        return -1;
    }
    if (status == ylib::push::kRunNoProcess || status == 255) {
        syslog(LOG_ERR, "Failed to pipe %s", ZELK_PUSH_OPENSSL);
        return -1;
    }
    if (status == ylib::push::kRunKilled) {
        syslog(LOG_ERR, "%s md5 did not end normally", ZELK_PUSH_OPENSSL);
        return -1;
    }
    if (status != 0) {
        syslog(LOG_ERR, "%s md5 exited with status %d", ZELK_PUSH_OPENSSL, status);
        return -1;
    }
    // "MD5(stdin)= <hex>": the digest is the line's last word.
    const std::size_t eol = out.find('\n');
    // Without a newline eol is npos and the whole output is the line. Trailing blanks must go
    // first, or the last word would come out empty.
    std::string line = out.substr(0, eol);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    // In "MD5(stdin)= 9e10" the last blank is at 11, so substr(12) gives "9e10".
    const std::size_t blank = line.rfind(' ');
    const std::string digest = blank == std::string::npos ? line : line.substr(blank + 1);
    if (digest.empty()) {
        syslog(LOG_ERR, "GetMd5String Failed.");
        return -1;
    }
    // A buffer under 33 bytes cuts a 32-digit digest and still gives 0.
    const std::size_t n = std::min(digest.size(), static_cast<std::size_t>(cbDigest - 1));
    std::memcpy(szDigest, digest.data(), n);
    szDigest[n] = '\0';
    return 0;
}
