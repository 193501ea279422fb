#include "services/internal/netbkp.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "zelk_netbkp.h"

namespace ylib::netbkp {

const char *LineUser(const char *szUser)
{
    return std::strcmp(szUser, "admin") == 0 ? "root" : szUser;
}

std::string SecretKey(const char *szUser) { return std::string(LineUser(szUser)) + ":"; }

bool UserFitsLine(const char *szUser)
{
    return szUser != nullptr && *szUser != '\0' && std::strpbrk(szUser, ":\r\n") == nullptr;
}

bool FixSecretsRights()
{
    const bool owned = ::chown(ZELK_RSYNCD_SECRETS, 0, ZELK_RSYNCD_SECRETS_GID) == 0;
    const bool mode = ::chmod(ZELK_RSYNCD_SECRETS, ZELK_RSYNCD_SECRETS_MODE) == 0;
    return owned && mode;
}

} // namespace ylib::netbkp
