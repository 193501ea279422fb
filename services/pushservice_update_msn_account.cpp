/*
 * Passes the caller's account, category and reply buffer to the common account update, with MSN as
 * the service.
 */
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory, char *szReply,
                                               int cbReply)
{
    return ylib::push::UpdateAccount(ylib::push::kMsn, szAccount, szCategory, szReply, cbReply);
}
