/*
 * Makes a token from a serial number by chained MD5 digests. The serial's digest picks how many
 * rounds follow, and each round hashes the value joined with its own digest. szToken is written
 * after the last round, so a failure leaves it as it was.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_pushservice.h"

namespace {

bool Digest(const std::string &text, std::string &digest)
{
    char buf[ZELK_BXTOKEN_SIZE] = {};
    if (GetMd5String(text.c_str(), buf, sizeof buf) != 0 || std::strlen(buf) != 32) {
        syslog(LOG_ERR, "Failed to get md5 string from \"%s\".", text.c_str());
        return false;
    }
    digest = buf;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

// The rule is written down in the header; change it and every registered
// appliance becomes a new device for the service.
extern "C" int ZELKBxtokenGenerateToken(const char *szSerial, char *szToken, int cbToken)
{
    if (szSerial == nullptr) {
        syslog(LOG_ERR, "Parameter error");
        return -1;
    }
    if (szToken == nullptr || cbToken < 1) {
        syslog(LOG_ERR, "Parameter error");
        return -1;
    }
    std::string value;
    if (!Digest(szSerial, value))
        return -1;
    // One to three rounds run: a first digit 'b' is 11, 11 % 3 is 2, so three.
    const int rounds = 1 + HexValue(value[0]) % 3;
    for (int i = 0; i < rounds; ++i) {
        std::string inner;
        if (!Digest(value, inner) || !Digest(value + ":" + inner, value))
            return -1;
    }
    // All 32 digits need cbToken 33; a smaller buffer gets a cut token and still 0.
    const std::size_t n = std::min(value.size(), static_cast<std::size_t>(cbToken - 1));
    std::memcpy(szToken, value.data(), n);
    szToken[n] = '\0';
    return 0;
}
