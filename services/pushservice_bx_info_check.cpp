/*
 * Calls ZELKPushserviceUpdateBxInfo unless the kBxInfoUpdated state already says yes; the reply
 * text is dropped.
 */
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceBxInfoCheck(void)
{
    if (ylib::push::StateIsYes(ylib::push::kBxInfoUpdated))
        return 0;
    char reply[4096] = {};
    return ZELKPushserviceUpdateBxInfo(reply, sizeof reply);
}
