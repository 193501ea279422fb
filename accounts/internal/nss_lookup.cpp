/*
 * Turns the outcome of a growing-buffer look-up into a log line and the error state.
 */
#include "accounts/internal/nss_lookup.h"

#include "core/internal/log.h"

namespace zelk::nss {

void LogTooLarge(const char *call, std::string_view subject)
{
    // The length is passed along because a string_view need not end in a zero.
    YLOG_ERR("%s failed. [%.*s]. Too many buffer needed.", call, static_cast<int>(subject.size()),
             subject.data());
}

bool AnsweredOrFail(Grown grown, const char *call, std::string_view subject)
{
    if (grown == Grown::Answered)
        return true;
    if (grown == Grown::TooLarge)
        LogTooLarge(call, subject);
    YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    return false;
}

}  // namespace zelk::nss
