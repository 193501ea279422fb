#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/temp_file.h"
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceCurlRun(const ZELKPNQREQUEST *pRequest, char *szReply, int cbReply)
{
    if (pRequest == nullptr || pRequest->szUrl == nullptr || pRequest->szForm == nullptr || szReply == nullptr ||
        cbReply < 1) {
        syslog(LOG_ERR, "Parameter error.");
        return -1;
    }
    ylib::push::LastStatus() = -1;
    // A header file of this request alone: concurrent requests of detached
    // senders never read each other's status.
    ylib::ScopedTempFile header;
    if (!header.Make("/tmp/pushservice_header.").Valid()) {
        YLOG_ERR("Fail to make a header file, errno=[%d/%m]", errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The form is the whole standard input: no field value reaches the
    // command line, and the device token never shows in the process list.
    // -q first: no configuration file of curl's own adds options. No -k:
    // server certificates are verified.
    const std::vector<std::string> args = {
        "-q", "-s", "--proto", "=http,https", "--max-time", "60", "-X", "POST",
        "-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", "@-",
        "-D", header.Path(), "--", pRequest->szUrl};
    std::string body;
    const int status = ylib::push::RunWithInput(ZELK_PUSH_CURL, args, pRequest->szForm, body);
    if (status < 0 || status == 255) {
        syslog(LOG_ERR, "Failed to pipe %s", pRequest->szUrl);
        return -1;
    }
    std::string line;
    for (std::size_t pos = 0; pos < body.size();) {
        const std::size_t eol = body.find('\n', pos);
        const std::size_t end = eol == std::string::npos ? body.size() : eol + 1;
        std::string candidate = body.substr(pos, end - pos);
        pos = end;
        if (candidate != "\n") {
            line = std::move(candidate);
            break;
        }
    }
    if (line.empty()) {
        syslog(LOG_ERR, "fgets failed.");
        return -1;
    }
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(cbReply - 1));
    std::memcpy(szReply, line.data(), n);
    szReply[n] = '\0';
    const int http = ylib::push::StatusOfHeaderFile(header.Path().c_str());
    ylib::push::LastStatus() = http;
    return http == 200 ? 0 : -1;
}
