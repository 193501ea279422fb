#include "services/internal/push.h"
#include "zelk_pushservice.h"

// Each request has a header file of its own, read and removed within the
// request: what remains for a later look is the status it gave.
extern "C" int get_curl_status(void)
{
    return ylib::push::LastStatus();
}
