/*
 * Runs the common push account check for the Skype service and returns its result unchanged.
 */
#include "services/internal/push.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceSkypeAccountCheck(const char *szCategory)
{
    return ylib::push::AccountCheck(ylib::push::kSkype, szCategory);
}
