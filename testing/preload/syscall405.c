/* System call 405 of the appliance's kernel reserves (1) or releases (0) the
 * MTD driver's buffer; this machine's kernel has no such call. The stand-in
 * answers success and traces the argument; a fault rule on "syscall * 405"
 * gives ENOSYS (a kernel without the call) or any other error. */
#include <stdio.h>

#include "standin.h"

static int claims(const struct standin_request *request) { return request->request == 405; }

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    snprintf(detail, size, "arg=%ld", request->args[0]);
    return 0;
}

static const struct standin_emulation mtd_buffer_call = {
    .name = "MTD buffer", .call = STANDIN_SYSCALL, .claims = claims, .answer = answer};
STANDIN_REGISTER(mtd_buffer_call)
