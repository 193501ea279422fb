/*
 * Fills the caller's record with the PPPoE interface, user and password. Interface and user are
 * read by key from the settings file; the password comes from the first line of the secrets file
 * whose client is that user. A missing interface is an error, while a missing user, or one with no
 * secrets line, still gives 0 with the password left empty.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "shares/internal/pppoe.h"
#include "ylib_file.h"
#include "zelk_service.h"

namespace {

const char *PppoeErrFile()
{
    // The result goes to a "%s" in the log call, which must not get a null pointer.
    const char *sz = YLIBCErrorGetFile();
    return sz ? sz : "";
}

template <size_t N> void PppoeCopyCut(char (&field)[N], const std::string &text)
{
    // Room is kept for the closing zero: 70 characters for a 64-byte field are cut to 63.
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

int ZELKServicePPPoEConfGet(ZELKPPPOECONF *pConf)
{
    if (pConf == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter PPPoEConf", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Cleared first, so that fields a later return never reaches read as empty.
    std::memset(pConf, 0, sizeof(*pConf));
    if (YLIBCFileGetKeyValue(ZELK_PPPOE_CONF, "ETH", pConf->szEth, sizeof(pConf->szEth), 0) <=
        0) {
        YLOG_ERR("Failed to get PPPoE ETH setting.[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 PppoeErrFile(), YLIBCErrorGetLine());
        return -1;
    }
    // The file holds the user escaped; the caller gets the name itself, and
    // the secrets line is matched on the same unescaped form.
    char szEscaped[512] = "";
    if (YLIBCFileGetKeyValue(ZELK_PPPOE_CONF, "USER", szEscaped, sizeof(szEscaped), 0) <= 0 ||
        szEscaped[0] == '\0')
        return 0;
    const std::string user = ylib::pppoe::UnescapeUser(szEscaped);
    PppoeCopyCut(pConf->szUser, user);

    ylib::UniqueFd fd(::open(ZELK_PPPOE_SECRETS, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text)) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s", __func__, __LINE__, ZELK_PPPOE_SECRETS);
        return -1;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + at, end - at);
        // Moved on before the checks below, since a continue would otherwise read the same line
        // forever.
        at = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        const size_t star = line.find('*');
        if (star == std::string_view::npos)
            continue;
        const std::string client =
            ylib::pppoe::UnescapeUser(ylib::pppoe::Trim(line.substr(0, star)));
        // Compared with the full name, not with szUser, which may have been cut to fit.
        if (client != user)
            continue;
        std::string secret = ylib::pppoe::SecretField(line.substr(star + 1));
        PppoeCopyCut(pConf->szPass, secret);
        explicit_bzero(secret.data(), secret.size());
        break;
    }
    // The text holds the secrets of all clients. It is wiped only after the loop because each line
    // is a view into it.
    explicit_bzero(text.data(), text.size());
    return 0;
}
