#include "accounts/internal/nss_lookup.h"

#include <syslog.h>

#include "core/internal/log.h"

namespace zelk::nss {

bool AnsweredOrFail(Grown grown, const std::string &tooLargeLog)
{
    if (grown == Grown::Answered)
        return true;
    if (grown == Grown::TooLarge)
        syslog(LOG_ERR, "%s", tooLargeLog.c_str());
    YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    return false;
}

}  // namespace zelk::nss
