/*
 * Runs the shared AccountCheck with kMsn for the given category.
 */
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceMsnAccountCheck(const char *szCategory)
{
    return ylib::push::AccountCheck(ylib::push::kMsn, szCategory);
}
