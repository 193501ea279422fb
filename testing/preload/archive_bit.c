/* fcntl commands 15 to 18 are the appliance's archive-bit commands. On this
 * kernel the same numbers mean F_SETOWN_EX, F_GETOWN_EX and F_GETOWNER_UIDS,
 * which would take the product's arguments for something else entirely, so
 * they never reach it: the stand-in answers success and traces the argument. */
#include <stdio.h>

#include "standin.h"

static int claims(const struct standin_request *request)
{
    return request->request >= 15 && request->request <= 18;
}

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    snprintf(detail, size, "arg=0x%lx", (unsigned long)request->args[0]);
    return 0;
}

static const struct standin_emulation archive_bit = {
    .name = "archive bit", .call = STANDIN_FCNTL, .claims = claims, .answer = answer};
STANDIN_REGISTER(archive_bit)
