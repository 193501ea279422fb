/*
 * Copies the text between a reply's first ':' and the next '}', at most three characters; a reply
 * without them leaves szInterval unchanged.
 */
#include <algorithm>
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_pushservice.h"

extern "C" void GetSendingInterval(const char *szReply, char *szInterval, int cbInterval)
{
    if (szReply == nullptr || szInterval == nullptr || cbInterval < 1)
        return;
    const char *colon = std::strchr(szReply, ':');
    const char *brace = colon ? std::strchr(colon + 1, '}') : nullptr;
    if (brace == nullptr) {
        syslog(LOG_ERR, "%s(%d): parse error: %s", "GetSendingInterval", __LINE__, szReply);
        return;
    }
    std::size_t n = static_cast<std::size_t>(brace - (colon + 1));
    // For ":1200}" n is 4 and is cut to 3, giving "120"; blanks count too.
    n = std::min({n, static_cast<std::size_t>(3), static_cast<std::size_t>(cbInterval - 1)});
    std::memcpy(szInterval, colon + 1, n);
    szInterval[n] = '\0';
}
